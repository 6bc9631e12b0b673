/*
 * Adapters between the run logic and the main window. HttpPageFetcher turns client responses into
 * fetched pages. WindowRunView passes the run's view calls to MainWindow; when an unattended run
 * is set, it sends questions, messages and results there instead of to dialogs. SiteRunWork
 * carries out site steps with the browser, load-more helper, store and current window settings.
 * Texts coming from the run are byte strings decoded with fromCp1251.
 */
#include "ui/RunAdapters.h"

#include "catalogue/ListBuilder.h"
#include "core/EventLog.h"
#include "core/StopRequest.h"
#include "harvest/ItemHarvest.h"
#include "site/Browser.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "site/PulsedLoadMore.h"
#include "site/SignIn.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/UnattendedRun.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProgressBar>
#include <QUrl>

namespace quorrel {

namespace {

QStringList lines(const std::vector<std::string> &texts, std::size_t count) {
    QStringList list;
    // Stops at count or at the end of texts, whichever comes first.
    for (std::size_t i = 0; i < count && i < texts.size(); ++i)
        list << fromCp1251(texts[i]);
    return list;
}

} // namespace

void ProgressBarSink::setRange(int maximum) {
    bar_->setRange(0, maximum);
    bar_->setValue(0);
}

void ProgressBarSink::setPosition(int position) { bar_->setValue(position); }

void ProgressBarSink::advance() { bar_->setValue(bar_->value() + 1); }

void ProgressBarSink::fill() { bar_->setValue(bar_->maximum()); }

std::optional<FetchedPage> HttpPageFetcher::get(const std::string &url) {
    const HttpResponse response = client_.get(QString::fromStdString(url));
    // An error status comes with its page, which tells a captcha or a refusal from a failure.
    if (response.status == 0)
        return std::nullopt;
    return FetchedPage{response.body.toStdString(), response.contentType.toStdString(), response.status};
}

// Clears the flags that wizardListsDone and restoreIdle set, so they only reflect the catalogue
// now starting.
void WindowRunView::beginCatalogue() {
    listsDone_ = false;
    idleRestored_ = false;
}

MainSettings WindowRunView::settings() const { return w_.settings(); }

void WindowRunView::showRunning() { w_.showRunning(); }

void WindowRunView::restoreIdle() {
    // Set before the window is restored, so the flag is already true while restoreIdle runs.
    idleRestored_ = true;
    w_.restoreIdle();
}

void WindowRunView::disableRunButtons() { w_.disableRunButtons(); }

ProgressSink &WindowRunView::stageGauge() { return w_.stageProgress(); }

ProgressSink &WindowRunView::itemGauge() { return w_.itemProgress(); }

void WindowRunView::fillItemGauge() { w_.itemProgress().fill(); }

void WindowRunView::setElapsedText(const QString &text) { w_.setElapsedText(text); }

void WindowRunView::setCaption(const QString &caption) { w_.setWindowTitle(caption); }

void WindowRunView::showWorkerItems(const QString &albumLines, const QString &topicLines) {
    w_.showWorkerItems(albumLines, topicLines);
}

void WindowRunView::bringToFront() {
    // A minimised window is restored first; raise and activateWindow then bring it forward.
    if (w_.isMinimized())
        w_.showNormal();
    w_.raise();
    w_.activateWindow();
}

bool WindowRunView::pickFolder(QString &folder) {
    // The run has cleared its output folder by now; the folder of the last run is still stored.
    if (unattended_) {
        folder = unattended_->outputFolder();
        return true;
    }
    const QString stored = RunProtocol(w_.store()).outputFolder();
    const QString chosen = QFileDialog::getExistingDirectory(&w_, QStringLiteral("Укажите папку назначения"), stored);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

int WindowRunView::askWorkerCount() {
    WorkerCountDialog *dialog = w_.workerCountDialog();
    // Returns −1 when the window has no dialog to ask with.
    return dialog ? dialog->askCount() : -1;
}

bool WindowRunView::askResume() {
    if (unattended_)
        return unattended_->resumeInterrupted();
    // Any answer other than Yes counts as no, including NoButton when boxes are dismissed.
    return MessageBox::show(QLatin1String(kApplicationTitle), QStringLiteral("Продолжить прерванный сбор?"),
                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void WindowRunView::showMessage(const std::string &text) {
    if (unattended_) {
        unattended_->message(text);
        return;
    }
    MessageBox::show(QLatin1String(kApplicationTitle), fromCp1251(text));
}

void WindowRunView::openFolder(const QString &folder) {
    // Unattended runs open nothing.
    if (!unattended_)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void WindowRunView::saveSettings() { w_.saveSettings(); }

void WindowRunView::showListed(bool albums, const CatalogueList &listed) {
    // The wizard's check list and its identifiers, line for line, as far as the listing got.
    if (!listed.listingBegun)
        return;
    // The identifiers kept are cut to the shorter list: with 5 titles and 4 items, 4 identifiers
    // are stored while all 5 titles go to the wizard.
    const std::size_t finished = std::min(listed.titles.size(), listed.items.size());
    // assign replaces what the wizard's list for this kind held before.
    w_.wizardIds(albums).assign(listed.items.begin(), listed.items.begin() + static_cast<std::ptrdiff_t>(finished));
    const QStringList titles = lines(listed.titles, listed.titles.size());
    if (WizardDialog *wizard = w_.wizardDialog()) {
        if (albums)
            wizard->setAlbumLines(titles);
        else
            wizard->setTopicLines(titles);
    }
}

void WindowRunView::wizardListsDone() {
    listsDone_ = true;
    if (WizardDialog *wizard = w_.wizardDialog())
        wizard->catalogueFinished();
}

void WindowRunView::quitApplication() { emit w_.terminateRequested(); }

void WindowRunView::itemFinished(const std::string &item) {
    if (unattended_)
        unattended_->itemFinished(item);
}

void WindowRunView::runCompleted(const RunReport &report, bool resultsWritten) {
    if (unattended_)
        unattended_->runCompleted(report, resultsWritten);
}

SiteRunWork::SiteRunWork(MainWindow &window, Browser &browser, PulsedLoadMore &loadMore, StopFlag &stop)
    : w_(window), browser_(browser), loadMore_(loadMore), stop_(stop) {}

void SiteRunWork::applyProxy() { w_.applyProxy(); }

void SiteRunWork::clearBrowserProxy() { SetBrowserProxy(std::string()); }

// Only a Refused result throws; the message is built in CP-1251 and gets the site's reason after a
// CR LF when there is one.
void SiteRunWork::signIn() {
    const MainSettings settings = w_.settings();
    std::string why;
    if (SignIn(browser_, settings.username, settings.password, &why) == SignInResult::Refused)
        throw Error(Cp1251("Сайт не принял вход: имя или пароль неверны, либо сайт ответил ошибкой. Проверьте "
                           "логин и пароль и начните сбор снова.") +
                    (why.empty() ? std::string() : "\r\n" + why));
}

bool SiteRunWork::buildAlbumList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Album, community, listed);
}

bool SiteRunWork::buildTopicList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Topic, community, listed);
}

bool SiteRunWork::buildList(CommentKind kind, const std::string &community, CatalogueList &listed) {
    // The settings' sleep value is passed as the listing's delay.
    CatalogueServices services{browser_, loadMore_, w_.store(), w_, w_.pump(), w_.settings().sleep};
    BuildList(services, kind, community, listed);
    // An abandoned listing is reported as false.
    return !listed.abandoned;
}

HarvestResult SiteRunWork::harvest(Role kind, const std::string &item) {
    const MainSettings current = w_.settings();
    HarvestSettings settings;
    settings.exclusion = current.withoutIds;
    settings.delayMs = current.sleep;
    settings.withCity = current.withCity;
    settings.destFolder = w_.runState().outputFolder;
    return harvestWith(kind, item, std::move(settings));
}

// Uses default HarvestSettings apart from delay and folder, so no exclusion list or city is
// applied.
HarvestResult SiteRunWork::harvestForCheck(Role kind, const std::string &item, const QString &folder) {
    HarvestSettings settings;
    settings.delayMs = w_.settings().sleep;
    settings.destFolder = folder;
    return harvestWith(kind, item, std::move(settings));
}

HarvestResult SiteRunWork::harvestWith(Role kind, const std::string &item, HarvestSettings settings) {
    HarvestServices services{browser_, loadMore_, w_.store(), w_, w_.pump(), stop_, w_.itemProgress()};
    // Ensures a trailing slash: "out" becomes "out/", and an empty folder stays empty.
    if (!settings.destFolder.isEmpty() && !settings.destFolder.endsWith(QLatin1Char('/')))
        settings.destFolder += QLatin1Char('/');
    // Left pending: the worker marks the item done once no attempt of it is left.
    const std::string bare = StripSitePrefixes(item);
    const HarvestResult result = HarvestItem(services, settings,
                                             kind == Role::AlbumsWorker ? CommentKind::Album : CommentKind::Topic, bare,
                                             ExistingFile::Replace, ItemMark::LeavePending);
    // Handles messages that piled up during the harvest before the result goes back.
    w_.pump().processPendingMessages();
    return result;
}

void SiteRunWork::endLoadMore() { loadMore_.end(); }

void SiteRunWork::blankPage() {
    // Stops the current load and clears pending messages before navigating away, then waits until
    // the blank page is in.
    browser_.StopLoading();
    w_.pump().processPendingMessages();
    browser_.NavigateTo("about:blank");
    browser_.WaitForPage();
}

void SiteRunWork::releasePage() { browser_.ReleasePage(); }

} // namespace quorrel
