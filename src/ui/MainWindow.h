#pragma once

// The main window: a client of a main copy's run host (a worker copy has no window: the log is
// its client) that shows its settings, the run buttons, the wait panel and the page the browser
// shows. Its controls mirror the host's settings (a change goes
// to the host; settings loaded or set elsewhere come back to the controls); it shows the state
// of a run and forwards the user's actions to the host, which owns the run.

#include "core/SettingsFile.h"
#include "host/HostWizard.h"
#include "host/RunClient.h"
#include "host/RunHost.h"
#include "ui/ProgressBarSink.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWebEngineView;

namespace quorrel {

class LabeledEdit;
class MessageWindow;
class SpinEdit;
class WebEngineBrowser;
class WizardDialog;
class WorkerCountDialog;

inline constexpr char kApplicationTitle[] = "Quorrel";

class MainWindow : public QWidget, public RunClient {
    Q_OBJECT
public:
    // The window as the client of host, which outlives it.
    explicit MainWindow(RunHost &host, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The dialogs created after this window; it opens them when asked to. The wizard works on
    // the host (see HostWizard); the window shows what it sets.
    void setDialogs(WorkerCountDialog *workerCount, MessageWindow *messages, WizardDialog *wizard);
    WorkerCountDialog *workerCountDialog() const { return workerCount_; }
    WizardDialog *wizardDialog() const { return wizard_; }

    RunHost &host() { return host_; }
    // The window has been activated once (and so has started its work).
    bool activated() const { return firstActivationDone_; }

    // A request to end from outside the window (SIGTERM): the copy closes as through its close
    // box, so its workers are told to stop.
    void requestEnd();

    // The host's settings, with what the controls show now (a typed delay settled) taken first.
    MainSettings settings();
    // The settings file (see RunHost): the host's settings, the controls' taken first.
    void saveSettings();
    // The settings of the host, and the controls from them.
    void showSettings(const MainSettings &settings) override;
    // What the controls show to the host, a typed delay settled.
    void settleSettings() override { takeControls(true); }
    // Applies the proxy settings (see RunHost::applyProxy), the controls' taken first.
    bool applyProxy();

    // RunClient: the look of a run.
    void showRunning() override; // the wait panel over the settings; run and wizard buttons off
    void restoreIdle() override; // the wait panel hidden; buttons and settings enabled
    ProgressSink *stageGauge() override { return stageProgress_.get(); }
    ProgressSink *itemGauge() override { return itemProgress_.get(); }
    void fillItemGauge() override { itemProgress_->fill(); }
    void setElapsedText(const QString &text) override;
    void setCaption(const QString &caption) override { setWindowTitle(caption); }
    void bringToFront() override;
    // RunClient: the questions of a run, in dialogs.
    bool pickFolder(QString &folder) override;
    int askWorkerCount() override;
    bool askResume() override;
    void showMessage(const std::string &text) override;
    void openFolder(const QString &folder) override;
    void showListed(bool albums, const CatalogueList &listed) override;
    void wizardListsDone() override;
    void quitApplication() override { emit terminateRequested(); }
    // RunClient: the worker hosts serving a run on a shared store, under the run's progress.
    void showHosts(const std::vector<HostBeat> &hosts) override;

    // The view of the page the browser works on and its address line.
    QWebEngineView *pageView() const { return pageView_; }
    QLineEdit *addressEdit() const { return addressEdit_; }

    // A line in log.txt, then a message box that waits for the user (Windows-1251); a notice
    // shown in the message window in diagnostic mode only.
    void reportFailure(const std::string &message) override;
    void showNotice(const std::string &heading, const std::string &detail) override;
    // A wait of the run: a line in log.txt and a notice.
    void tellWait(const std::string &line) override;
    // The API's captcha: its picture in a dialog that takes the text.
    QString answerCaptcha(const QByteArray &picture, const QString &address) override;

signals:
    // The copy should end once control is back in its message loop (the run asks it to end, or
    // a request to end from outside). The program entry connects it to the application's quit.
    void terminateRequested();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    // The browser's page view among the controls, and its page address in the address box.
    void showBrowser(WebEngineBrowser &browser);
    void connectControls();
    void onActivated();
    // The settings as the controls hold them; settle: a typed delay settled in its field.
    MainSettings settingsFromControls(bool settle) const;
    // The controls' settings to the host (not while the host's are being shown).
    void takeControls(bool settle = false);

    // Handlers of the controls.
    void updateAlbumsText();
    void updateTopicsText();
    void updateProxyFields();
    void collect();
    void collectAskingWorkers();
    void checkSite();
    // The source of a run (pages or API) and the API's token and rate, in their dialog.
    void editApiSettings();
    // The shared store's address, its password and this machine's name, in their dialog.
    void editStoreSettings();
    // The settings a dialog changed, to the host and the settings file.
    void keepDialogSettings(const MainSettings &settings);
    void showAbout();
    void openWizard();

    RunHost &host_;
    HostWizard wizardHost_;
    std::unique_ptr<ProgressBarSink> stageProgress_;
    std::unique_ptr<ProgressBarSink> itemProgress_;
    // The host's settings are being shown: the controls' changes are not taken back.
    bool showingSettings_ = false;
    WorkerCountDialog *workerCount_ = nullptr;
    MessageWindow *messages_ = nullptr;
    WizardDialog *wizard_ = nullptr;
    bool firstActivationDone_ = false;
    bool firstShowSeen_ = false;

    QFrame *settingsPanel_;
    QGroupBox *signInGroup_;
    LabeledEdit *loginEdit_;
    LabeledEdit *passwordEdit_;
    QGroupBox *proxyGroup_;
    QCheckBox *proxyBox_;
    LabeledEdit *proxyUserEdit_;
    LabeledEdit *proxyPasswordEdit_;
    LabeledEdit *proxyServerEdit_;
    LabeledEdit *proxyPortEdit_;
    QGroupBox *collectGroup_;
    LabeledEdit *communityEdit_;
    QLabel *delayLabel_;
    SpinEdit *delaySpin_;
    QCheckBox *citiesBox_;
    QLabel *encodingLabel_;
    QComboBox *encodingBox_; // the items in the order of OutputEncoding
    QLabel *excludedLabel_;
    QPlainTextEdit *excludedText_;
    QCheckBox *albumsBox_;
    QPlainTextEdit *albumsText_;
    QCheckBox *topicsBox_;
    QPlainTextEdit *topicsText_;
    QProgressBar *stageBar_;
    QProgressBar *itemBar_;
    QLabel *hostsLabel_;
    QPushButton *wizardButton_;
    QToolButton *collectButton_;
    QMenu *collectMenu_;
    QAction *severalWorkersAction_;
    QAction *checkSiteAction_;
    QAction *apiSettingsAction_;
    QAction *storeSettingsAction_;
    QPushButton *aboutButton_;
    QFrame *waitPanel_;
    QLabel *waitLabel_;
    QLabel *elapsedLabel_;
    QGroupBox *pageGroup_;
    QLabel *addressLabel_;
    QLineEdit *addressEdit_;
    QWebEngineView *pageView_ = nullptr;
};

} // namespace quorrel
