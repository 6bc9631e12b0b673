#pragma once

// The main window of every copy: the settings, the run buttons, the wait panel and the page the
// browser shows. It shows state and forwards the user's actions; the run itself, with its timers
// and stop request, lives in RunMachinery.

#include "core/CommandLine.h"
#include "core/ProgramPaths.h"
#include "core/Reporter.h"
#include "core/SettingsFile.h"
#include "run/RunState.h"
#include "ui/RunAdapters.h"
#include "ui/WizardHost.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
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

class EventLoopPump;
class HttpClient;
class LabeledEdit;
class MessagePump;
class MessageWindow;
class RegistryStore;
class RunMachinery;
class SpinEdit;
class UnattendedRun;
class WebEngineBrowser;
class WizardDialog;
class WorkerCountDialog;

inline constexpr char kApplicationTitle[] = "Quorrel";

class MainWindow : public QWidget, public Reporter, public WizardHost {
    Q_OBJECT
public:
    // arguments as QCoreApplication::arguments() gives them; paths without a settings file mean
    // those of the executable (core/ProgramPaths.h; tests pass a folder of their own).
    MainWindow(const QStringList &arguments, RegistryStore &store, const ProgramPaths &paths = ProgramPaths(),
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The dialogs created after this window; it opens them when asked to.
    void setDialogs(WorkerCountDialog *workerCount, MessageWindow *messages, WizardDialog *wizard);
    WorkerCountDialog *workerCountDialog() const { return workerCount_; }
    WizardDialog *wizardDialog() const { return wizard_; }

    const CommandLine &commandLine() const { return commandLine_; }
    // The window has been activated once (and so has started its work).
    bool activated() const { return firstActivationDone_; }
    RunState &runState() { return state_; }
    RegistryStore &store() { return store_; }
    MessagePump &pump();
    RunMachinery &run() { return *run_; }

    // A run nobody watches (from the terminal): the first activation of a main copy begins it,
    // it answers what the dialogs would ask, and failures go to it instead of message boxes.
    void setUnattended(UnattendedRun *run);

    // A request to end from outside the window (SIGTERM): a main copy closes as through its
    // close box; a worker stops as on the shared stop request, so no file is left half-written.
    void requestEnd();

    // The settings as the controls hold them.
    MainSettings settings() const;
    // The settings file: the controls from tools.ini and back. A file that is there but cannot
    // be read leaves the defaults in the controls and is reported when the window first becomes
    // active. saveSettings throws quorrel::Error ("Unable to write to " + file) when the file
    // cannot be written, and refuses to write over a file that could not be read at start.
    void loadSettings();
    void saveSettings();
    // The controls from settings as LoadSettingsFile gives them.
    void showSettings(const MainSettings &settings);
    // Saving writes this file instead, without the passwords: the settings of a run from the
    // terminal, for its workers; the settings file stays as it is.
    void setRunSettingsFile(const QString &path) { runSettingsFile_ = path; }
    // The message for a settings file that was there but could not be read; empty when read.
    const std::string &unreadableSettings() const { return unreadableSettings_; }
    // What loading the settings found amiss without failing (values not used, a file that is no
    // settings file, a password the keyring did not give), as written to the log.
    const std::vector<std::string> &settingsWarnings() const { return settingsWarnings_; }

    // Applies the proxy settings to the browser and the HTTP client. False when the proxy is on
    // with a server and its port is not a whole number from 1 to 65535: a main copy reports it
    // and goes back to idle, a worker only logs it. Ticked without a server, pages load
    // directly, which a main copy notes in the log.
    bool applyProxy();

    // The look of a run.
    void showRunning();       // the wait panel over the settings; run and wizard buttons off
    void restoreIdle();       // the wait panel hidden; buttons and settings enabled
    void disableRunButtons(); // a worker copy
    void setElapsedText(const QString &text);
    // A worker shows its items, one per line, in the album or topic field; an empty text keeps
    // the field as loaded.
    void showWorkerItems(const QString &albumLines, const QString &topicLines);
    ProgressBarSink &stageProgress() { return *stageProgress_; }
    ProgressBarSink &itemProgress() { return *itemProgress_; }
    // The wizard's identifier lists, line for line with its check lists.
    std::vector<std::string> &wizardIds(bool albums) { return albums ? wizardAlbumIds_ : wizardTopicIds_; }

    // The view of the page the browser works on and its address line.
    QWebEngineView *pageView() const { return pageView_; }
    QLineEdit *addressEdit() const { return addressEdit_; }
    HttpClient &httpClient() const { return *http_; }

    // Reporter: a line in log.txt, then a message box that waits for the user (Windows-1251);
    // a notice shown in the message window in diagnostic mode only.
    void reportFailure(const std::string &message) override;
    void showNotice(const std::string &heading, const std::string &detail) override;

    // WizardHost
    QString login() const override;
    QString password() const override;
    QString community() const override;
    void setSignIn(const QString &login, const QString &password) override;
    void setCommunity(const QString &community) override;
    void collectWholeCommunity() override;
    bool buildCatalogue() override;
    QStringList albumIds() const override;
    QStringList topicIds() const override;
    void addAlbumSelection(bool collect, const QStringList &ids) override;
    void addTopicSelection(bool collect, const QStringList &ids) override;
    void startRun() override;
    void restoreMainWindow() override;

signals:
    // The copy should end once control is back in its message loop (a worker whose proxy
    // port is no number). The program entry connects it to the application's quit.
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
    QString settingsPath() const;

    // Handlers of the controls.
    void updateAlbumsText();
    void updateTopicsText();
    void updateProxyFields();
    void collect();
    void collectAskingWorkers();
    void checkSite();
    void showAbout();
    void openWizard();

    CommandLine commandLine_;
    RegistryStore &store_;
    RunState state_;
    std::vector<std::string> wizardAlbumIds_;
    std::vector<std::string> wizardTopicIds_;
    std::unique_ptr<EventLoopPump> pump_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<ProgressBarSink> stageProgress_;
    std::unique_ptr<ProgressBarSink> itemProgress_;
    std::unique_ptr<RunMachinery> run_;
    UnattendedRun *unattended_ = nullptr;
    QString runSettingsFile_;
    WorkerCountDialog *workerCount_ = nullptr;
    MessageWindow *messages_ = nullptr;
    WizardDialog *wizard_ = nullptr;
    bool firstActivationDone_ = false;
    bool firstShowSeen_ = false;
    // tools.ini was there but could not be read: the message for the user and its reason alone.
    std::string unreadableSettings_;
    std::vector<std::string> settingsWarnings_;
    std::string unreadableReason_;
    // The proxy is ticked without a server, and the user has been told that pages load directly.
    bool withoutServerNoted_ = false;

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
    QLabel *excludedLabel_;
    QPlainTextEdit *excludedText_;
    QCheckBox *albumsBox_;
    QPlainTextEdit *albumsText_;
    QCheckBox *topicsBox_;
    QPlainTextEdit *topicsText_;
    QProgressBar *stageBar_;
    QProgressBar *itemBar_;
    QPushButton *wizardButton_;
    QToolButton *collectButton_;
    QMenu *collectMenu_;
    QAction *severalWorkersAction_;
    QAction *checkSiteAction_;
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
