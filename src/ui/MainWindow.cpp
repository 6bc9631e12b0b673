#include "ui/MainWindow.h"

#include "console/SiteCheck.h"
#include "core/EventLog.h"
#include "core/Process.h"
#include "core/SettingsFile.h"
#include "engine/WebEngineBrowser.h"
#include "host/RunMachinery.h"
#include "keyring/KeychainSecretStore.h"
#include "run/ConsoleProgress.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "ui/AboutBox.h"
#include "ui/ApiCaptchaDialog.h"
#include "ui/ApiSettingsDialog.h"
#include "ui/LabeledEdit.h"
#include "ui/MemoText.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/SiteCheckDialog.h"
#include "ui/SpinEdit.h"
#include "ui/StoreSettingsDialog.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorrel {

namespace {

std::string memoForFile(const QPlainTextEdit *memo) { return ToCp1251(FromMemoText(memo->toPlainText())); }

} // namespace

MainWindow::MainWindow(RunHost &host, QWidget *parent) : QWidget(parent), host_(host), wizardHost_(host) {
    createControls();
    host_.setClient(this);
    showSettings(host_.settings());
    if (auto *engine = dynamic_cast<WebEngineBrowser *>(&host_.browser()))
        showBrowser(*engine);
    connectControls();
}

// The host outlives the window; the browser's view goes back to the browser, which owns it.
MainWindow::~MainWindow() {
    host_.setClient(nullptr);
    if (pageView_)
        pageView_->setParent(nullptr);
}

void MainWindow::setDialogs(WorkerCountDialog *workerCount, MessageWindow *messages, WizardDialog *wizard) {
    workerCount_ = workerCount;
    messages_ = messages;
    wizard_ = wizard;
    if (wizard_)
        wizard_->setHost(&wizardHost_);
}

void MainWindow::requestEnd() {
    // A box waiting for the user (an unreadable settings file, a failure) would hold the copy,
    // and closing would open more of them: they are closed, and the log keeps what they say.
    MessageBox::dismissAll();
    close(); // prepares the host's close, as the close box does
    emit terminateRequested();
}

MainSettings MainWindow::settingsFromControls(bool settle) const {
    const MainSettings &kept = host_.settings();
    MainSettings s;
    s.login = ToCp1251(loginEdit_->text());
    s.password = ToCp1251(passwordEdit_->text());
    s.community = ToCp1251(communityEdit_->text());
    s.delayMs = settle ? delaySpin_->settledValue() : delaySpin_->typedValue();
    s.withCity = citiesBox_->isChecked();
    s.outputEncoding = encodingBox_->currentIndex() == 1 ? OutputEncoding::Utf8 : OutputEncoding::Cp1251;
    s.excludedUsers = memoForFile(excludedText_);
    s.withAlbums = albumsBox_->isChecked();
    s.albumIds = memoForFile(albumsText_);
    s.withTopics = topicsBox_->isChecked();
    s.topicIds = memoForFile(topicsText_);
    s.proxyActive = proxyBox_->isChecked();
    s.proxyUser = ToCp1251(proxyUserEdit_->text());
    s.proxyPassword = ToCp1251(proxyPasswordEdit_->text());
    s.proxyServer = ToCp1251(proxyServerEdit_->text());
    s.proxyPort = ToCp1251(proxyPortEdit_->text());
    s.pageTimeoutSec = kept.pageTimeoutSec;
    s.loadMoreBoundSec = kept.loadMoreBoundSec;
    // The source is set in a dialog of its own.
    s.apiSource = kept.apiSource;
    s.apiToken = kept.apiToken;
    s.apiRate = kept.apiRate;
    s.storeAddress = kept.storeAddress;
    s.hostName = kept.hostName;
    s.waitHostsSec = kept.waitHostsSec;
    return s;
}

void MainWindow::takeControls(bool settle) {
    if (!showingSettings_)
        host_.setSettings(settingsFromControls(settle));
}

MainSettings MainWindow::settings() {
    takeControls(true);
    return host_.settings();
}

void MainWindow::showSettings(const MainSettings &s) {
    showingSettings_ = true;
    loginEdit_->setText(FromCp1251(s.login));
    passwordEdit_->setText(FromCp1251(s.password));
    communityEdit_->setText(FromCp1251(s.community));
    delaySpin_->setValue(s.delayMs); // clamped to the field's range
    citiesBox_->setChecked(s.withCity);
    encodingBox_->setCurrentIndex(s.outputEncoding == OutputEncoding::Utf8 ? 1 : 0);
    excludedText_->setPlainText(ToMemoText(FromCp1251(s.excludedUsers)));
    albumsBox_->setChecked(s.withAlbums);
    albumsText_->setPlainText(ToMemoText(FromCp1251(s.albumIds)));
    topicsBox_->setChecked(s.withTopics);
    topicsText_->setPlainText(ToMemoText(FromCp1251(s.topicIds)));
    proxyBox_->setChecked(s.proxyActive);
    proxyUserEdit_->setText(FromCp1251(s.proxyUser));
    proxyPasswordEdit_->setText(FromCp1251(s.proxyPassword));
    proxyServerEdit_->setText(FromCp1251(s.proxyServer));
    proxyPortEdit_->setText(FromCp1251(s.proxyPort));
    updateAlbumsText();
    updateTopicsText();
    updateProxyFields();
    showingSettings_ = false;
    // The host holds what the controls show (a delay clamped to the field's range).
    MainSettings shown = settingsFromControls(false);
    shown.pageTimeoutSec = s.pageTimeoutSec;
    shown.loadMoreBoundSec = s.loadMoreBoundSec;
    shown.apiSource = s.apiSource;
    shown.apiToken = s.apiToken;
    shown.apiRate = s.apiRate;
    shown.storeAddress = s.storeAddress;
    shown.hostName = s.hostName;
    shown.waitHostsSec = s.waitHostsSec;
    host_.setSettings(shown);
}

void MainWindow::saveSettings() {
    takeControls(true);
    host_.saveSettings();
    updateProxyFields();
}

bool MainWindow::applyProxy() {
    takeControls(true);
    return host_.applyProxy();
}

void MainWindow::reportFailure(const std::string &message) {
    QString shown = FromCp1251(message);
    try {
        EventLog(host_.runState().logFolder).write(message);
    } catch (const std::exception &e) {
        // The user still gets the message, and learns that the log lacks it.
        shown += QStringLiteral("\n\nСобытие не записано в журнал: ") + FromCp1251(e.what());
    }
    MessageBox::show(QLatin1String(kApplicationTitle), shown);
}

void MainWindow::showNotice(const std::string &heading, const std::string &detail) {
    if (messages_)
        messages_->showNotice(FromCp1251(heading), FromCp1251(detail));
}

void MainWindow::tellWait(const std::string &line) {
    EventLog(host_.runState().logFolder).tryWrite(line);
    showNotice(Cp1251("Ожидание"), line);
}

QString MainWindow::answerCaptcha(const QByteArray &picture, const QString &address) {
    bringToFront();
    ApiCaptchaDialog dialog(this);
    return dialog.ask(picture, address);
}

void MainWindow::showRunning() {
    waitPanel_->show();
    waitPanel_->raise();
    collectButton_->setEnabled(false);
    wizardButton_->setEnabled(false);
}

void MainWindow::restoreIdle() {
    waitPanel_->hide();
    hostsLabel_->hide(); // the hosts served the run that ended
    collectButton_->setEnabled(true);
    wizardButton_->setEnabled(true);
    settingsPanel_->setEnabled(true);
}

void MainWindow::showHosts(const std::vector<HostBeat> &hosts) {
    hostsLabel_->setText(ServingHostsLine(hosts));
    hostsLabel_->setToolTip(hostsLabel_->text()); // a long list is cut at the label's edge
    hostsLabel_->setVisible(!hosts.empty());
}

void MainWindow::setElapsedText(const QString &text) { elapsedLabel_->setText(text); }

void MainWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool MainWindow::pickFolder(QString &folder) {
    // The run has cleared its output folder by now; the folder of the last run is still stored.
    const QString stored = host_.protocol().outputFolder();
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Укажите папку назначения"), stored);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

int MainWindow::askWorkerCount() { return workerCount_ ? workerCount_->askCount() : -1; }

bool MainWindow::askResume() {
    return MessageBox::show(QLatin1String(kApplicationTitle), QStringLiteral("Продолжить прерванный сбор?"),
                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::showMessage(const std::string &text) {
    MessageBox::show(QLatin1String(kApplicationTitle), FromCp1251(text));
}

void MainWindow::openFolder(const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

void MainWindow::showListed(bool albums, const CatalogueList &listed) {
    // The wizard's check list, as far as the listing got (the host keeps the identifiers).
    if (!listed.listingBegun || !wizard_)
        return;
    QStringList titles;
    for (const std::string &title : listed.titles)
        titles << FromCp1251(title);
    if (albums)
        wizard_->setAlbumLines(titles);
    else
        wizard_->setTopicLines(titles);
}

void MainWindow::wizardListsDone() {
    if (wizard_)
        wizard_->catalogueFinished();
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
    takeControls(true);
    host_.beginMain(); // a bad port has been reported; the copy stays usable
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
    // must not keep the copy from telling what its start found (unreadable settings, the proxy).
    QTimer::singleShot(0, this, [this] {
        if (!firstActivationDone_)
            onActivated();
    });
}

void MainWindow::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A minimised window hides its page from the engine, which then slows its timers and stops
    // scroll events; the wizard's lists and the site check go on loading pages through it while
    // the user has the window minimised, and rely on both.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                pageView_->page()->setVisible(true);
        });
}

void MainWindow::closeEvent(QCloseEvent *e) {
    host_.run().prepareToClose();
    e->accept();
}

void MainWindow::updateAlbumsText() { albumsText_->setEnabled(albumsBox_->isChecked()); }

void MainWindow::updateTopicsText() { topicsText_->setEnabled(topicsBox_->isChecked()); }

void MainWindow::updateProxyFields() {
    const bool on = proxyBox_->isChecked();
    for (LabeledEdit *field : {proxyUserEdit_, proxyPasswordEdit_, proxyServerEdit_, proxyPortEdit_})
        field->setEnabled(on);
}

void MainWindow::collect() {
    takeControls(true);
    host_.run().controller().start(kDefaultWorkers);
}

void MainWindow::collectAskingWorkers() {
    takeControls(true);
    host_.run().controller().startAskingWorkerCount();
}

void MainWindow::editApiSettings() {
    MainSettings s = settings();
    ApiSettingsDialog dialog(this);
    if (dialog.edit(s))
        keepDialogSettings(s);
}

void MainWindow::editStoreSettings() {
    MainSettings s = settings();
    StoreSettingsDialog dialog(SystemSecretStore(), this);
    if (dialog.edit(s))
        keepDialogSettings(s);
}

void MainWindow::keepDialogSettings(const MainSettings &s) {
    host_.setSettings(s);
    try {
        host_.saveSettings();
    } catch (const std::exception &e) {
        MessageBox::show(QLatin1String(kApplicationTitle), FromCp1251(e.what()));
    }
}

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
            SiteCheck check(host_, community, dialog);
            return check.run();
        },
        host_.run().stopRequest());
}

void MainWindow::showAbout() { ShowAboutBox(GetExeVersion()); }

void MainWindow::openWizard() {
    if (wizard_)
        wizard_->showWizard();
}

} // namespace quorrel
