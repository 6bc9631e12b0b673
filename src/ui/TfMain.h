#pragma once

// The main window of every copy: the settings, the run buttons, the wait panel, the browser
// that shows the site's pages, the HTTP client, the timers and the state shared by a run.
// The work itself lives in the modules below; the handlers here are thin entry points.

#include "core/CommandLine.h"
#include "core/Host.h"
#include "run/MainState.h"
#include "core/Reporter.h"
#include "harvest/HarvestContext.h"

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
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QWebEngineView;

namespace quorrel {

class EventLoopPump;
class HttpClient;
class LabeledEdit;
class MainRun;
class MainWizardHost;
class RegistryStore;
class SpinEdit;
class TfCountTh;
class TfError;
class TfWizard;

inline constexpr char kApplicationTitle[] = "Quorrel";

class TfMain : public QWidget, public Reporter, public StopFlag {
    Q_OBJECT
public:
    // arguments as QCoreApplication::arguments() gives them; programFolder empty means the
    // folder of the executable (tests pass a folder of their own).
    TfMain(const QStringList &arguments, RegistryStore &store, const QString &programFolder = QString(),
           QWidget *parent = nullptr);
    ~TfMain() override;

    // The forms created after this one; the window reaches them through these.
    void setForms(TfCountTh *countTh, TfError *error, TfWizard *wizard);
    TfCountTh *countThForm() const { return countTh_; }
    TfError *errorForm() const { return error_; }
    TfWizard *wizardForm() const { return wizard_; }

    const CommandLine &commandLine() const { return commandLine_; }
    MainState &state() { return state_; }
    RegistryStore &store() { return store_; }
    QWebEngineView *browserView() const { return EmbeddedWB1; }
    QNetworkAccessManager &httpClient() const { return *IdHTTP2; }
    MessagePump &pump();
    MainRun &run() { return *run_; }

    // Unattended runs (the program's automation hook, see main.cpp): the first activation of a
    // main copy starts RunApp(workers, false) with the folder stored at start, and no message
    // box waits for a user.
    void enableAutomation(int workers);

    // A request to end from outside the window (SIGTERM): a main copy closes as through its
    // close box; a worker stops as on the shared stop request, so no file is left half-written.
    void requestEnd();

    // Entry points of a run; the work lives in the run, catalogue and harvest modules.
    // RunApp: count workers, or -1 to ask; fromWizard: only sign in and build the lists.
    void RunApp(int count, bool fromWizard);
    // RunApp in the wizard's mode; true when both lists were built.
    bool BuildCatalogue();
    // The closing steps of both roles; never refuses.
    bool FormCloseQuery();
    // The community's items (Windows-1251) into items; the wizard's lists are filled on the way.
    // False when a stop abandoned the listing; throws on a failure.
    bool BuildAlbumList(const std::string &community, std::vector<std::string> &items);
    bool BuildTopicList(const std::string &community, std::vector<std::string> &items);
    // One item into DestFolder + item + ".csv", with the settings the controls hold.
    HarvestOutcome GetAlbum(const std::string &item);
    HarvestOutcome GetTopic(const std::string &item);

    // Settings file: the controls from tools.ini and back. SaveINI throws quorrel::Error
    // ("Unable to write to " + file) when the file cannot be written.
    void LoadINI();
    void SaveINI();

    // Applies the proxy fields to the browser and the HTTP client. False when the proxy is on
    // and its port is no whole number; that is logged and the run controls go back to idle.
    bool RunProxy();

    // A line in log.txt, then a message box that waits for the user. Text in Windows-1251.
    void WriteLog(const std::string &message);

    // Wait panel hidden; "Собрать", "Помощник!" and the settings panel enabled.
    void RestoreIdleControls();

    // Each time the window becomes active (and once on the first show, should the window
    // system never activate it): size, working set, caption; the first time also the proxy
    // and, in a worker copy, the start of its driver.
    void FormActivate();

    // Reporter
    void writeLog(const std::string &message) override { WriteLog(message); }
    void myShow(const std::string &heading, const std::string &detail) override;

    // StopFlag
    bool stopRequested() const override { return Tag == 666; }

    // 666: a stop was requested.
    int Tag = 0;
    // Set once the main copy's window has first become active.
    int GroupBox4Tag = 0;

    // Controls, by their designer names.
    QFrame *Panel2;
    QGroupBox *GroupBox4;
    LabeledEdit *LabeledEdit5; // VK sign-in name
    LabeledEdit *LabeledEdit6; // VK password
    QGroupBox *GroupBox3;
    QCheckBox *CheckBox4;      // proxy on
    LabeledEdit *LabeledEdit2; // proxy user
    LabeledEdit *LabeledEdit1; // proxy password
    LabeledEdit *LabeledEdit3; // proxy server
    LabeledEdit *LabeledEdit4; // proxy port
    QGroupBox *GroupBox5;
    LabeledEdit *LabeledEdit7; // community
    QLabel *Label2;
    QPlainTextEdit *Memo8; // excluded users
    QLabel *Label1;
    SpinEdit *SpinEdit1; // delay, ms
    QCheckBox *CheckBox3; // add cities
    QCheckBox *CheckBox1; // collect albums
    QPlainTextEdit *Memo4;
    QCheckBox *CheckBox2; // collect topics
    QPlainTextEdit *Memo5;
    QProgressBar *Gauge2;
    QProgressBar *Gauge1;
    QPushButton *cxButton4;
    QToolButton *cxButton1;
    QMenu *PopupMenu1;
    QAction *N2;
    QPushButton *cxButton2;
    QFrame *Panel1;
    QLabel *Label5;
    QLabel *Label6;
    QGroupBox *GroupBox2;
    QLabel *Label3;
    QLineEdit *Edit1;
    QWebEngineView *EmbeddedWB1;
    QNetworkAccessManager *IdHTTP2;
    QTimer *Timer2;
    QTimer *Timer3;
    QTimer *Timer5;
    QTimer *Timer6;

signals:
    // The copy should end once control is back in its message loop (a worker whose proxy
    // port is no number). The program entry connects it to the application's quit.
    void terminateRequested();

public slots:
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox4Click();
    void Button5Click();
    void N2Click();
    void cxButton2Click();
    void cxButton4Click();
    void Timer3Timer();
    void Timer5Timer();
    void Timer6Timer();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void FormCreate();
    QString settingsPath() const;

    CommandLine commandLine_;
    RegistryStore &store_;
    MainState state_;
    std::unique_ptr<EventLoopPump> pump_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<MainRun> run_;
    std::unique_ptr<MainWizardHost> wizardHost_;
    int automationWorkers_ = 0;
    TfCountTh *countTh_ = nullptr;
    TfError *error_ = nullptr;
    TfWizard *wizard_ = nullptr;
    bool firstActivationDone_ = false;
    bool firstShowSeen_ = false;
};

} // namespace quorrel
