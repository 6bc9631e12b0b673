#include "ui/MainWindow.h"

#include "core/EventLog.h"
#include "core/Process.h"
#include "core/ProgramPaths.h"
#include "core/SettingsFile.h"
#include "keyring/KeychainSecretStore.h"
#include "keyring/SettingsPasswords.h"
#include "site/EventLoopPump.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "ui/AboutBox.h"
#include "ui/LabeledEdit.h"
#include "ui/MemoText.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/RunMachinery.h"
#include "ui/SiteCheck.h"
#include "ui/SiteCheckDialog.h"
#include "ui/SpinEdit.h"
#include "ui/UnattendedRun.h"
#include "ui/WizardDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorrel {

namespace {

const char kProxyWithoutServer[] = "Прокси не задан: сервер пуст, страницы загружаются напрямую";

std::string memoForFile(const QPlainTextEdit *memo) { return toCp1251(FromMemoText(memo->toPlainText())); }

void waitForSettingsFile(const QString &path) {
    // A copy writing the file holds it only for a moment; after 50 tests it is used anyway.
    WaitWhileFileLocked(path, [] { QCoreApplication::processEvents(); });
}

QStringList texts(const std::vector<std::string> &items) {
    QStringList list;
    for (const std::string &item : items)
        list << fromCp1251(item);
    return list;
}

void addSelection(QCheckBox *box, QPlainTextEdit *memo, bool collect, const QStringList &items) {
    for (const QString &item : items)
        memo->appendPlainText(item); // each a line of its own
    box->setChecked(collect);        // its handler runs on a change
}

} // namespace

MainWindow::MainWindow(const QStringList &arguments, RegistryStore &store, const ProgramPaths &paths, QWidget *parent)
    : QWidget(parent), commandLine_(ParseCommandLine(arguments)), store_(store) {
    const ProgramPaths resolved = paths.settingsFile.isEmpty()
                                      ? ResolveProgramPaths(QCoreApplication::applicationDirPath())
                                      : paths;
    state_.settingsFile = resolved.settingsFile;
    state_.logFolder = resolved.logFolder;
    createControls();
    state_.outputFolder = RunProtocol(store_).outputFolder();
    // Waiting for the settings file handles messages; nothing of a run exists yet to be reached.
    loadSettings();
    run_ = std::make_unique<RunMachinery>(*this);
    showBrowser(run_->browser());
    // A write that waits out another program's lock keeps this window alive, and gives up when
    // the copy is told to stop.
    store_.setWaitHost(pump_.get(), &run_->stopRequest());
    connectControls();
}

// The run machinery goes before the controls it works on.
MainWindow::~MainWindow() {
    store_.setWaitHost(nullptr, nullptr);
    run_.reset();
}

void MainWindow::setDialogs(WorkerCountDialog *workerCount, MessageWindow *messages, WizardDialog *wizard) {
    workerCount_ = workerCount;
    messages_ = messages;
    wizard_ = wizard;
    if (wizard_)
        wizard_->setHost(this);
}

MessagePump &MainWindow::pump() { return *pump_; }

void MainWindow::setUnattended(UnattendedRun *run) {
    unattended_ = run;
    run_->view().setUnattended(run);
}

void MainWindow::requestEnd() {
    // A box waiting for the user (an unreadable settings file, a failure) would hold the copy,
    // and closing would open more of them: they are closed, and the log keeps what they say.
    MessageBox::dismissAll();
    if (commandLine_.role == Role::Main)
        close();
    else
        run_->stopRequest().request(); // the harvest under way ends without saving; its item stays pending
    emit terminateRequested();
}

MainSettings MainWindow::settings() const {
    MainSettings s;
    s.username = toCp1251(loginEdit_->text());
    s.password = toCp1251(passwordEdit_->text());
    s.group = toCp1251(communityEdit_->text());
    s.sleep = delaySpin_->settledValue();
    s.withCity = citiesBox_->isChecked();
    s.withoutIds = memoForFile(excludedText_);
    s.withAlbums = albumsBox_->isChecked();
    s.albums = memoForFile(albumsText_);
    s.withTopics = topicsBox_->isChecked();
    s.topics = memoForFile(topicsText_);
    s.proxyActive = proxyBox_->isChecked();
    s.proxyUser = toCp1251(proxyUserEdit_->text());
    s.proxyPass = toCp1251(proxyPasswordEdit_->text());
    s.proxyServer = toCp1251(proxyServerEdit_->text());
    s.proxyPort = toCp1251(proxyPortEdit_->text());
    s.pageTimeoutSec = state_.pageTimeoutSec;
    s.loadMoreBoundSec = state_.loadMoreBoundSec;
    return s;
}

QString MainWindow::settingsPath() const {
    if (!commandLine_.settingsFile.isEmpty())
        return commandLine_.settingsFile;
    return state_.settingsFile;
}

void MainWindow::loadSettings() {
    const QString path = settingsPath();
    waitForSettingsFile(path);
    std::vector<std::string> warnings;
    std::optional<MainSettings> settings;
    try {
        settings = LoadSettings(path, SystemSecretStore(), EventLog(state_.logFolder), &warnings);
    } catch (const SettingsReadError &e) {
        // Said once the window is up; the defaults of the controls stay, and are never saved
        // over the file (see saveSettings).
        unreadableSettings_ = e.what() + Cp1251(" В окне настройки по умолчанию, и поверх этого файла они записаны не "
                                                "будут. Исправьте файл и перезапустите программу.");
        unreadableReason_ = e.reason();
        return;
    }
    for (const std::string &warning : warnings)
        EventLog(state_.logFolder).tryWrite(warning);
    settingsWarnings_ = std::move(warnings);
    if (settings)
        showSettings(*settings); // no file: the defaults of the controls stay
    if (commandLine_.role != Role::Main && !commandLine_.settingsFile.isEmpty()) {
        // A worker of a run from the terminal: its settings file holds no password.
        passwordEdit_->setText(qEnvironmentVariable("QUORREL_PASSWORD"));
        proxyPasswordEdit_->setText(qEnvironmentVariable("QUORREL_PROXY_PASSWORD"));
    }
}

void MainWindow::showSettings(const MainSettings &s) {
    loginEdit_->setText(fromCp1251(s.username));
    passwordEdit_->setText(fromCp1251(s.password));
    communityEdit_->setText(fromCp1251(s.group));
    delaySpin_->setValue(s.sleep); // clamped to the field's range
    citiesBox_->setChecked(s.withCity);
    excludedText_->setPlainText(ToMemoText(fromCp1251(s.withoutIds)));
    albumsBox_->setChecked(s.withAlbums);
    albumsText_->setPlainText(ToMemoText(fromCp1251(s.albums)));
    topicsBox_->setChecked(s.withTopics);
    topicsText_->setPlainText(ToMemoText(fromCp1251(s.topics)));
    proxyBox_->setChecked(s.proxyActive);
    proxyUserEdit_->setText(fromCp1251(s.proxyUser));
    proxyPasswordEdit_->setText(fromCp1251(s.proxyPass));
    proxyServerEdit_->setText(fromCp1251(s.proxyServer));
    proxyPortEdit_->setText(fromCp1251(s.proxyPort));
    state_.pageTimeoutSec = s.pageTimeoutSec;
    state_.loadMoreBoundSec = s.loadMoreBoundSec;
    updateAlbumsText();
    updateTopicsText();
    updateProxyFields();
}

void MainWindow::saveSettings() {
    if (!runSettingsFile_.isEmpty()) {
        MainSettings run = settings();
        run.password.clear();
        run.proxyPass.clear();
        SaveSettingsFile(runSettingsFile_, run);
        return;
    }
    const QString path = settingsPath();
    if (!unreadableReason_.empty())
        throw Error(Cp1251("Настройки не сохранены: файл настроек ") + toCp1251(path) +
                    Cp1251(" не прочитан при запуске программы (") + unreadableReason_ +
                    Cp1251("), и запись поверх него стерла бы то, что в нем хранится. Исправьте файл и "
                           "перезапустите программу."));
    MakeFolder(FolderOf(path)); // first written: a folder that cannot be made shows as the file not written
    waitForSettingsFile(path);
    SaveSettings(path, settings(), SystemSecretStore(), EventLog(state_.logFolder));
    updateProxyFields();
}

bool MainWindow::applyProxy() {
    const MainSettings s = settings();
    const ProxySettings proxy{s.proxyActive, s.proxyUser, s.proxyPass, s.proxyServer, s.proxyPort};
    const bool applied = ApplyProxy(proxy, http_->manager());
    const bool main = commandLine_.role == Role::Main;

    // Ticked without a server: the pages load directly, and the user is told so once (the
    // workers of the run go the same way without saying it again).
    const bool withoutServer = proxy.active && !ProxyWanted(proxy);
    if (main && withoutServer && !withoutServerNoted_) {
        const std::string note = Cp1251(kProxyWithoutServer);
        EventLog(state_.logFolder).tryWrite(note);
        showNotice(Cp1251("Это не ошибка!"), note);
    }
    withoutServerNoted_ = withoutServer;
    if (applied)
        return true;

    const std::string failure = Cp1251("Ошибка подключения к прокси серверу!");
    if (main) {
        reportFailure(failure);
        restoreIdle();
    } else {
        // A worker runs unattended: a box would hold it, and with it the whole run, for ever.
        EventLog(state_.logFolder).tryWrite(failure + " " + ProxyPortProblem(proxy));
    }
    return false;
}

void MainWindow::reportFailure(const std::string &message) {
    if (unattended_) {
        unattended_->failure(message);
        return;
    }
    QString shown = fromCp1251(message);
    try {
        EventLog(state_.logFolder).write(message);
    } catch (const std::exception &e) {
        // The user still gets the message, and learns that the log lacks it.
        shown += QStringLiteral("\n\nСобытие не записано в журнал: ") + fromCp1251(e.what());
    }
    MessageBox::show(QLatin1String(kApplicationTitle), shown);
}

void MainWindow::showNotice(const std::string &heading, const std::string &detail) {
    if (messages_)
        messages_->showNotice(fromCp1251(heading), fromCp1251(detail));
}

void MainWindow::showRunning() {
    waitPanel_->show();
    waitPanel_->raise();
    collectButton_->setEnabled(false);
    wizardButton_->setEnabled(false);
}

void MainWindow::restoreIdle() {
    waitPanel_->hide();
    collectButton_->setEnabled(true);
    wizardButton_->setEnabled(true);
    settingsPanel_->setEnabled(true);
}

void MainWindow::disableRunButtons() {
    collectButton_->setEnabled(false);
    wizardButton_->setEnabled(false);
}

void MainWindow::setElapsedText(const QString &text) { elapsedLabel_->setText(text); }

void MainWindow::showWorkerItems(const QString &albumLines, const QString &topicLines) {
    // The kind the worker does not harvest keeps its memo as loaded.
    if (!albumLines.isEmpty())
        albumsText_->setPlainText(albumLines);
    if (!topicLines.isEmpty())
        topicsText_->setPlainText(topicLines);
}

QString MainWindow::login() const { return loginEdit_->text(); }
QString MainWindow::password() const { return passwordEdit_->text(); }
QString MainWindow::community() const { return communityEdit_->text(); }

void MainWindow::setSignIn(const QString &login, const QString &password) {
    loginEdit_->setText(login);
    passwordEdit_->setText(password);
}

void MainWindow::setCommunity(const QString &community) { communityEdit_->setText(community); }

void MainWindow::collectWholeCommunity() {
    albumsBox_->setChecked(true);
    topicsBox_->setChecked(true);
    albumsText_->clear();
    topicsText_->clear();
}

bool MainWindow::buildCatalogue() { return run_->buildCatalogue(); }

QStringList MainWindow::albumIds() const { return texts(wizardAlbumIds_); }
QStringList MainWindow::topicIds() const { return texts(wizardTopicIds_); }

void MainWindow::addAlbumSelection(bool collect, const QStringList &ids) {
    addSelection(albumsBox_, albumsText_, collect, ids);
}

void MainWindow::addTopicSelection(bool collect, const QStringList &ids) {
    addSelection(topicsBox_, topicsText_, collect, ids);
}

void MainWindow::startRun() { run_->controller().startAskingWorkerCount(); }

void MainWindow::restoreMainWindow() {
    setEnabled(true);
    restoreIdle();
}

void MainWindow::onActivated() {
    // The designed size, whatever changed it (an outer height of 551 with the designed frame).
    setFixedSize(586, 520);
    TrimWorkingSet();
    setWindowTitle(QLatin1String(kApplicationTitle) + QLatin1Char(' ') + GetExeVersion());

    if (firstActivationDone_)
        return;
    // Marked before anything that opens a box: closing the box activates the window again.
    firstActivationDone_ = true;
    if (!unreadableSettings_.empty()) {
        if (commandLine_.role == Role::Main)
            reportFailure(unreadableSettings_);
        else
            EventLog(state_.logFolder).tryWrite(unreadableSettings_); // no box holds a worker
    }
    if (commandLine_.role == Role::Main) {
        applyProxy(); // a bad port has been reported; the copy stays usable
        if (unattended_)
            QTimer::singleShot(0, this, [this] { unattended_->begin(); });
        return;
    }
    // A worker harvests one kind only.
    if (commandLine_.role == Role::AlbumsWorker)
        topicsBox_->setChecked(false);
    else
        albumsBox_->setChecked(false);
    if (!applyProxy()) {
        emit terminateRequested(); // nothing is harvested
        return;
    }
    run_->startWorker();
    showMinimized();
}

bool MainWindow::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        onActivated();
    return handled;
}

void MainWindow::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (firstShowSeen_)
        return;
    firstShowSeen_ = true;
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // A window system that does not activate the window (a copy started in the background)
    // must not keep a worker from its work.
    QTimer::singleShot(0, this, [this] {
        if (!firstActivationDone_)
            onActivated();
    });
}

void MainWindow::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A minimised window hides its page from the engine, which then slows its timers and stops
    // scroll events; workers run minimised and rely on both.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                pageView_->page()->setVisible(true);
        });
}

void MainWindow::closeEvent(QCloseEvent *e) {
    run_->prepareToClose();
    e->accept();
}

void MainWindow::updateAlbumsText() { albumsText_->setEnabled(albumsBox_->isChecked()); }

void MainWindow::updateTopicsText() { topicsText_->setEnabled(topicsBox_->isChecked()); }

void MainWindow::updateProxyFields() {
    const bool on = proxyBox_->isChecked();
    for (LabeledEdit *field : {proxyUserEdit_, proxyPasswordEdit_, proxyServerEdit_, proxyPortEdit_})
        field->setEnabled(on);
}

void MainWindow::collect() { run_->controller().start(2); }

void MainWindow::collectAskingWorkers() { run_->controller().startAskingWorkerCount(); }

void MainWindow::checkSite() {
    const QString community = communityEdit_->text().trimmed();
    if (community.isEmpty()) {
        MessageBox::show(
            QLatin1String(kApplicationTitle),
            QStringLiteral("Не указан идентификатор группы! Проверяются страницы этой группы: укажите её."));
        return;
    }
    if (!applyProxy())
        return; // the box has said why
    SiteCheckDialog dialog(this);
    dialog.runCheck(
        [&] {
            SiteCheck check(*this, community, dialog);
            return check.run();
        },
        run_->stopRequest());
}

void MainWindow::showAbout() { ShowAboutBox(GetExeVersion()); }

void MainWindow::openWizard() {
    if (wizard_)
        wizard_->showWizard();
}

} // namespace quorrel
