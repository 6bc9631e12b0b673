/*
 * The main window of a copy, whether it is the main copy or a worker: it parses the command line,
 * builds the controls, restores the form from tools.ini and the destination folder from the store,
 * and then creates the run and the wizard host over those controls. Run work, list building and
 * harvesting are forwarded to run_ and its site adapter. Settings travel between the form and
 * tools.ini through MainSettings in Cp1251. Much happens on the first window activation: the main
 * copy applies the proxy and may start an automated run, while a worker keeps one harvest kind,
 * applies the proxy and, if that works, starts Timer5 and minimises itself.
 */
#include "ui/TfMain.h"

#include "core/EventLog.h"
#include "core/Process.h"
#include "ui/MainRun.h"
#include "ui/MainWizardHost.h"
#include "core/SettingsFile.h"
#include "ui/About.h"
#include "ui/LabeledEdit.h"
#include "ui/MemoText.h"
#include "ui/MessageBox.h"
#include "ui/SpinEdit.h"
#include "ui/TfError.h"
#include "ui/TfWizard.h"
#include "site/EventLoopPump.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorrel {

namespace {

// Turns the memo text back with FromMemoText, the reverse of the ToMemoText that LoadINI applies.
QString memoForFile(const QPlainTextEdit *memo) { return FromMemoText(memo->toPlainText()); }

void waitForSettingsFile(const QString &path) {
    // A copy writing the file holds it only for a moment; after 50 tests it is used anyway.
    WaitWhileFileLocked(path, [] { QCoreApplication::processEvents(); });
}

} // namespace

TfMain::TfMain(const QStringList &arguments, RegistryStore &store, const QString &programFolder,
               QWidget *parent)
    : QWidget(parent), commandLine_(ParseCommandLine(arguments)), store_(store) {
    state_.ProgramFolder = programFolder;
    CreateControls();
    FormCreate();
    // Created only after the controls and the loaded settings exist, since the run works on them.
    run_ = std::make_unique<MainRun>(*this, *http_);
    wizardHost_ = std::make_unique<MainWizardHost>(*this);
}

// The run machinery goes before the controls it works on.
TfMain::~TfMain() { run_.reset(); }

void TfMain::setForms(TfCountTh *countTh, TfError *error, TfWizard *wizard) {
    countTh_ = countTh;
    error_ = error;
    wizard_ = wizard;
    // The wizard may be absent; it gets a host only when one is given.
    if (wizard_)
        wizard_->setHost(wizardHost_.get());
}

MessagePump &TfMain::pump() { return *pump_; }

void TfMain::enableAutomation(int workers) {
    automationWorkers_ = workers;
    // A positive count turns automation on; the first activation then starts RunApp with this
    // count.
    run_->runWindow().setAutomation(workers > 0);
}

void TfMain::requestEnd() {
    // The main copy closes its window, which goes through closeEvent and FormCloseQuery; a worker
    // sets the stop tag instead. Both then emit terminateRequested.
    if (commandLine_.role == Role::Main) {
        close();
    } else {
        Tag = RunContext::kStopTag; // the harvest under way ends without saving; its item stays pending
    }
    emit terminateRequested();
}

void TfMain::RunApp(int count, bool fromWizard) { run_->RunApp(count, fromWizard); }

bool TfMain::BuildCatalogue() { return run_->BuildCatalogue(); }

bool TfMain::FormCloseQuery() { return run_->FormCloseQuery(); }

bool TfMain::BuildAlbumList(const std::string &community, std::vector<std::string> &items) {
    return run_->site().buildAlbumList(community, items);
}

bool TfMain::BuildTopicList(const std::string &community, std::vector<std::string> &items) {
    return run_->site().buildTopicList(community, items);
}

HarvestOutcome TfMain::GetAlbum(const std::string &item) { return run_->site().harvest(Role::AlbumsWorker, item); }

HarvestOutcome TfMain::GetTopic(const std::string &item) { return run_->site().harvest(Role::TopicsWorker, item); }

void TfMain::FormCreate() {
    state_.WorkItems.clear();
    state_.WizardAlbumIds.clear();
    state_.WizardTopicIds.clear();
    // With no folder given, the application's own folder is used; the trailing slash lets "/opt/q"
    // become "/opt/q/tools.ini" in settingsPath and "/opt/q/log.txt" in WriteLog.
    if (state_.ProgramFolder.isEmpty())
        state_.ProgramFolder = QCoreApplication::applicationDirPath();
    if (!state_.ProgramFolder.endsWith(QLatin1Char('/')))
        state_.ProgramFolder += QLatin1Char('/');
    try {
        state_.DestFolder =
            store_.ReadRegValue(QLatin1String(kVendor), QLatin1String(kProgramKey), QStringLiteral("ToDir"),
                                QString(), KindText)
                .toString();
    } catch (const Error &) {
        // Not a text: as good as no folder; the run asks for one.
        state_.DestFolder.clear();
    }
    // Loaded after the folder is fixed, since the settings path is built from it.
    LoadINI();
}

QString TfMain::settingsPath() const { return state_.ProgramFolder + QStringLiteral("tools.ini"); }

void TfMain::LoadINI() {
    const QString path = settingsPath();
    waitForSettingsFile(path);
    const std::optional<MainSettings> settings = LoadSettingsFile(path);
    if (!settings)
        return; // no file: the design-time defaults stay
    const MainSettings &s = *settings;
    LabeledEdit5->setText(fromCp1251(s.username));
    LabeledEdit6->setText(fromCp1251(s.password));
    LabeledEdit7->setText(fromCp1251(s.group));
    SpinEdit1->setValue(s.sleep); // clamped to the field's range
    CheckBox3->setChecked(s.withCity);
    Memo8->setPlainText(ToMemoText(fromCp1251(s.withoutIds)));
    CheckBox1->setChecked(s.withAlbums);
    Memo4->setPlainText(ToMemoText(fromCp1251(s.albums)));
    CheckBox2->setChecked(s.withTopics);
    Memo5->setPlainText(ToMemoText(fromCp1251(s.topics)));
    CheckBox4->setChecked(s.proxyActive);
    LabeledEdit2->setText(fromCp1251(s.proxyUser));
    LabeledEdit1->setText(fromCp1251(s.proxyPass));
    LabeledEdit3->setText(fromCp1251(s.proxyServer));
    LabeledEdit4->setText(fromCp1251(s.proxyPort));
    // These two have no fields on the form; kept in state_ so SaveINI writes them back unchanged.
    state_.PageTimeoutSec = s.pageTimeoutSec;
    state_.LoadMoreBoundSec = s.loadMoreBoundSec;
    // Brings the proxy fields' enabled state in line with the loaded check box.
    CheckBox4Click();
}

void TfMain::SaveINI() {
    const QString path = settingsPath();
    waitForSettingsFile(path);
    MainSettings s;
    s.username = toCp1251(LabeledEdit5->text());
    s.password = toCp1251(LabeledEdit6->text());
    s.group = toCp1251(LabeledEdit7->text());
    // Settles a half-typed number before it is saved.
    s.sleep = SpinEdit1->settledValue();
    s.withCity = CheckBox3->isChecked();
    s.withoutIds = toCp1251(memoForFile(Memo8));
    s.withAlbums = CheckBox1->isChecked();
    s.albums = toCp1251(memoForFile(Memo4));
    s.withTopics = CheckBox2->isChecked();
    s.topics = toCp1251(memoForFile(Memo5));
    s.proxyActive = CheckBox4->isChecked();
    s.proxyUser = toCp1251(LabeledEdit2->text());
    s.proxyPass = toCp1251(LabeledEdit1->text());
    s.proxyServer = toCp1251(LabeledEdit3->text());
    s.proxyPort = toCp1251(LabeledEdit4->text());
    s.pageTimeoutSec = state_.PageTimeoutSec;
    s.loadMoreBoundSec = state_.LoadMoreBoundSec;
    SaveSettingsFile(path, s);
    // Re-applies the proxy fields' enabled state to match the check box after saving.
    CheckBox4Click();
}

bool TfMain::RunProxy() {
    ProxySettings settings;
    settings.active = CheckBox4->isChecked();
    settings.user = toCp1251(LabeledEdit2->text());
    settings.password = toCp1251(LabeledEdit1->text());
    settings.server = toCp1251(LabeledEdit3->text());
    settings.port = toCp1251(LabeledEdit4->text());
    const bool applied = ApplyProxy(settings, *IdHTTP2);
    // A failure is reported and the controls are returned to idle only when the proxy is switched
    // on; otherwise the result is just returned.
    if (!applied && settings.active) {
        WriteLog(Cp1251("Ошибка подключения к прокси серверу!"));
        RestoreIdleControls();
    }
    return applied;
}

void TfMain::WriteLog(const std::string &message) {
    const QString logFile = state_.ProgramFolder + QStringLiteral("log.txt");
    QString shown = fromCp1251(message);
    try {
        // The log line gets the current time; a failed append does not stop the message box.
        AppendLineToFile(FormatLogLine(QDateTime::currentDateTime(), message), logFile);
    } catch (const std::exception &e) {
        // The user still gets the message, and learns that the log lacks it.
        shown += QStringLiteral("\n\nСобытие не записано в журнал: ") + fromCp1251(e.what());
    }
    MessageBox::show(QLatin1String(kApplicationTitle), shown);
}

void TfMain::myShow(const std::string &heading, const std::string &detail) {
    // Without an error window, notices are dropped.
    if (error_)
        error_->MyShow(fromCp1251(heading), fromCp1251(detail));
}

void TfMain::RestoreIdleControls() {
    Panel1->hide();
    cxButton1->setEnabled(true);
    cxButton4->setEnabled(true);
    Panel2->setEnabled(true);
}

void TfMain::FormActivate() {
    // The designed size, whatever changed it (an outer height of 551 with the designed frame).
    setFixedSize(586, 520);
    TrimWorkingSet();
    setWindowTitle(QLatin1String(kApplicationTitle) + QLatin1Char(' ') + GetExeVersion());

    // Later activations only fix the size and title again.
    if (firstActivationDone_)
        return;
    // Marked before anything that opens a box: closing the box activates the window again.
    firstActivationDone_ = true;
    if (commandLine_.role == Role::Main) {
        GroupBox4Tag = 1;
        RunProxy(); // a bad port has been reported; the copy stays usable
        if (automationWorkers_ > 0)
            QTimer::singleShot(0, this, [this] { RunApp(automationWorkers_, false); });
        return;
    }
    // A worker harvests one kind only.
    if (commandLine_.role == Role::AlbumsWorker)
        CheckBox2->setChecked(false);
    else
        CheckBox1->setChecked(false);
    // A worker whose proxy cannot be applied ends at once.
    if (!RunProxy()) {
        emit terminateRequested(); // nothing is harvested
        return;
    }
    // A worker runs minimised, driven by Timer5.
    Timer5->start();
    showMinimized();
}

bool TfMain::event(QEvent *e) {
    // Qt's own handling comes first; every WindowActivate then also reaches FormActivate.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TfMain::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (firstShowSeen_)
        return;
    firstShowSeen_ = true;
    // Centred once, on the first show only.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // A window system that does not activate the window (a copy started in the background)
    // must not keep a worker from its work.
    QTimer::singleShot(0, this, [this] {
        if (!firstActivationDone_)
            FormActivate();
    });
}

void TfMain::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A minimised window hides its page from the engine, which then slows its timers and stops
    // scroll events; workers run minimised and rely on both.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            // Checked again in the deferred call, since the window may have been restored in
            // between.
            if (isMinimized())
                EmbeddedWB1->page()->setVisible(true);
        });
}

void TfMain::closeEvent(QCloseEvent *e) {
    // Called for its effects; the window closes whatever it returns.
    FormCloseQuery();
    e->accept();
}

void TfMain::CheckBox1Click() { Memo4->setEnabled(CheckBox1->isChecked()); }

void TfMain::CheckBox2Click() { Memo5->setEnabled(CheckBox2->isChecked()); }

void TfMain::CheckBox4Click() {
    const bool on = CheckBox4->isChecked();
    // The four proxy fields follow the check box together.
    for (LabeledEdit *field : {LabeledEdit2, LabeledEdit1, LabeledEdit3, LabeledEdit4})
        field->setEnabled(on);
}

void TfMain::Button5Click() { RunApp(2, false); }

void TfMain::N2Click() { RunApp(-1, false); }

void TfMain::cxButton2Click() { ShowAboutBox(GetExeVersion()); }

void TfMain::cxButton4Click() {
    if (wizard_)
        wizard_->MyShow();
}

// The timers' work is done in the run; the window only forwards the ticks.
void TfMain::Timer3Timer() { run_->Timer3Timer(); }

void TfMain::Timer5Timer() { run_->Timer5Timer(); }

void TfMain::Timer6Timer() { run_->Timer6Timer(); }

} // namespace quorrel
