/*
 * Lets the run modules reach the main window and the site without touching widgets. MainRunWindow
 * reads run options from the window's controls and shows progress, captions, timers, dialogs and
 * messages. MainRunSite signs in, builds the album and topic lists for the wizard, and harvests
 * one item at a time through the browser and load-more pulse. Texts cross between Qt strings and
 * Windows-1251 byte strings. With automation set, dialogs give way to the stored folder and
 * messages go to the run log.
 */
#include "ui/MainRunAdapters.h"

#include "ui/TfMain.h"
#include "catalogue/AlbumList.h"
#include "catalogue/TopicList.h"
#include "ui/LabeledEdit.h"
#include "ui/MemoText.h"
#include "ui/MessageBox.h"
#include "ui/SpinEdit.h"
#include "ui/TfCountTh.h"
#include "ui/TfWizard.h"
#include "harvest/AlbumHarvester.h"
#include "harvest/TopicHarvester.h"
#include "core/RunLog.h"
#include "site/Browser.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "site/SignIn.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace quorrel {

namespace {

// Memo text goes through FromMemoText, then into Windows-1251.
std::string memoText(const QPlainTextEdit *memo) { return toCp1251(FromMemoText(memo->toPlainText())); }

// At most count lines, fewer when texts is shorter: a count of 5 over 3 texts gives 3.
QStringList lines(const std::vector<std::string> &texts, std::size_t count) {
    QStringList list;
    for (std::size_t i = 0; i < count && i < texts.size(); ++i)
        list << fromCp1251(texts[i]);
    return list;
}

} // namespace

void ProgressBarSink::setRange(int maximum) {
    // The range starts at 0 and the value is reset, so a new range never shows the old fill.
    bar_->setRange(0, maximum);
    bar_->setValue(0);
}

void ProgressBarSink::setPosition(int position) { bar_->setValue(position); }

void ProgressBarSink::advance() { bar_->setValue(bar_->value() + 1); }

void ProgressBarSink::fill() { bar_->setValue(bar_->maximum()); }

std::optional<FetchedPage> HttpPageFetcher::get(const std::string &url) {
    const HttpResponse response = client_.get(QString::fromStdString(url));
    // Any failed response gives no page; its body is dropped.
    if (!response.ok)
        return std::nullopt;
    return FetchedPage{response.body.toStdString(), response.contentType.toStdString()};
}

MainRunWindow::MainRunWindow(TfMain &window) : w_(window), gauge1_(window.Gauge1), gauge2_(window.Gauge2) {}

void MainRunWindow::beginCatalogue() {
    // Both flags are reset before a build, so a value left by an earlier build is not read.
    listsDone_ = false;
    idleRestored_ = false;
}

bool MainRunWindow::collectAlbums() const { return w_.CheckBox1->isChecked(); }
bool MainRunWindow::collectTopics() const { return w_.CheckBox2->isChecked(); }
bool MainRunWindow::collectCities() const { return w_.CheckBox3->isChecked(); }
std::string MainRunWindow::albumMemo() const { return memoText(w_.Memo4); }
std::string MainRunWindow::topicMemo() const { return memoText(w_.Memo5); }
std::string MainRunWindow::community() const { return toCp1251(w_.LabeledEdit7->text()); }
int MainRunWindow::delayMs() const { return w_.SpinEdit1->value(); }

void MainRunWindow::showRunning() {
    w_.Panel1->show();
    w_.Panel1->raise();
    w_.cxButton1->setEnabled(false);
    w_.cxButton4->setEnabled(false);
}

void MainRunWindow::restoreIdle() {
    idleRestored_ = true;
    w_.RestoreIdleControls();
}

void MainRunWindow::disableRunButtons() {
    w_.cxButton1->setEnabled(false);
    w_.cxButton4->setEnabled(false);
}

void MainRunWindow::setElapsedText(const QString &text) { w_.Label6->setText(text); }

void MainRunWindow::setCaption(const QString &caption) { w_.setWindowTitle(caption); }

void MainRunWindow::showWorkerItems(const QString &albumLines, const QString &topicLines) {
    // The kind the worker does not harvest keeps its memo as loaded.
    if (!albumLines.isEmpty())
        w_.Memo4->setPlainText(albumLines);
    if (!topicLines.isEmpty())
        w_.Memo5->setPlainText(topicLines);
}

void MainRunWindow::bringToFront() {
    // Restored from minimised first, so the window is seen when raised and activated.
    if (w_.isMinimized())
        w_.showNormal();
    w_.raise();
    w_.activateWindow();
}

bool MainRunWindow::pickFolder(QString &folder) {
    // The run has cleared DestFolder by now; the folder of the last run is still stored.
    QString stored;
    try {
        stored = w_.store()
                     .ReadRegValue(QLatin1String(kVendor), QLatin1String(kProgramKey), QStringLiteral("ToDir"),
                                   QString(), KindText)
                     .toString();
    } catch (const std::exception &) {
        // Not a text: no folder to offer.
    }
    // Under automation the stored folder is taken as it is, even when empty, and no dialog is
    // shown.
    if (automation_) {
        folder = stored;
        return true;
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(&w_, QStringLiteral("Укажите папку назначения"), stored);
    // A cancelled dialog gives an empty path: the run gets false and folder is left unchanged.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

int MainRunWindow::askWorkerCount() {
    TfCountTh *dialog = w_.countThForm();
    // -1 when the count dialog is not available.
    return dialog ? dialog->GetTh() : -1;
}

void MainRunWindow::showMessage(const std::string &text) {
    // Under automation the message goes to the run log in the program folder, and no modal box
    // waits for a click.
    if (automation_) {
        AppendRunLog(w_.state().ProgramFolder, text);
        return;
    }
    MessageBox::show(QLatin1String(kApplicationTitle), fromCp1251(text));
}

void MainRunWindow::openFolder(const QString &folder) {
    if (!automation_)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MainRunWindow::saveSettings() { w_.SaveINI(); }

void MainRunWindow::setMonitorRunning(bool running) {
    if (running)
        w_.Timer3->start();
    else
        w_.Timer3->stop();
}

void MainRunWindow::stopWorkerTimer() { w_.Timer5->stop(); }

void MainRunWindow::stopLoadMorePulse() { w_.Timer2->stop(); }

void MainRunWindow::setHeartbeatRunning(bool running) {
    if (running)
        w_.Timer6->start();
    else
        w_.Timer6->stop();
}

void MainRunWindow::wizardListsDone() {
    // Set even when no wizard is open; the wizard, when open, is told after the flag is set.
    listsDone_ = true;
    if (TfWizard *wizard = w_.wizardForm())
        wizard->catalogueFinished();
}

// The window's terminateRequested signal does the quitting.
void MainRunWindow::quitApplication() { emit w_.terminateRequested(); }

MainRunSite::MainRunSite(TfMain &window, Browser &browser, LoadMore &loadMore, ProgressSink &itemGauge)
    : w_(window), browser_(browser), loadMore_(loadMore), itemGauge_(itemGauge) {}

void MainRunSite::applyProxy() { w_.RunProxy(); }

void MainRunSite::clearBrowserProxy() { SetBrowserProxy(std::string()); }

void MainRunSite::signIn() {
    // Both edits' texts are converted to Windows-1251 before sign-in.
    SignIn(browser_, toCp1251(w_.LabeledEdit5->text()), toCp1251(w_.LabeledEdit6->text()));
}

bool MainRunSite::buildAlbumList(const std::string &community, std::vector<std::string> &items) {
    return buildList(true, community, items);
}

bool MainRunSite::buildTopicList(const std::string &community, std::vector<std::string> &items) {
    return buildList(false, community, items);
}

bool MainRunSite::buildList(bool albums, const std::string &community, std::vector<std::string> &items) {
    // Made on each call, so the delay is read from the spin box at the time of the build.
    CatalogueServices services{browser_, loadMore_, w_.store(), w_, w_.pump(), w_.SpinEdit1->value()};
    CatalogueList list;
    // The wizard's check list and its identifiers, line for line, as far as the listing got.
    const auto fillWizard = [&] {
        // Nothing is filled when the listing never got under way.
        if (!list.listed)
            return;
        const QStringList titles = lines(list.titles, list.titles.size());
        std::vector<std::string> &ids = albums ? w_.state().WizardAlbumIds : w_.state().WizardTopicIds;
        // Ids are cut to the number of titles, so the two match line for line: 10 items with 8
        // titles give 8 ids.
        ids.assign(list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(list.titles.size(), list.items.size())));
        // With no wizard open, the ids are still stored.
        if (TfWizard *wizard = w_.wizardForm()) {
            if (albums)
                wizard->setAlbumLines(titles);
            else
                wizard->setTopicLines(titles);
        }
    };
    try {
        if (albums)
            BuildAlbumList(services, community, list);
        else
            BuildTopicList(services, community, list);
    } catch (...) {
        fillWizard();
        items = list.items;
        throw;
    }
    // An abandoned listing returns false with items and the wizard left untouched.
    if (list.abandoned)
        return false;
    fillWizard();
    items = list.items;
    return true;
}

HarvestOutcome MainRunSite::harvest(Role kind, const std::string &item) {
    HarvestServices services{browser_, loadMore_, w_.store(), w_, w_.pump(), w_, itemGauge_};
    HarvestSettings settings;
    settings.exclusion = memoText(w_.Memo8);
    settings.delayMs = w_.SpinEdit1->value();
    settings.withCity = w_.CheckBox3->isChecked();
    settings.destFolder = w_.state().DestFolder;
    // A slash is added so file names can be appended directly: "C:/out" becomes "C:/out/"; an
    // empty folder stays empty.
    if (!settings.destFolder.isEmpty() && !settings.destFolder.endsWith(QLatin1Char('/')))
        settings.destFolder += QLatin1Char('/');
    // Every kind other than AlbumsWorker is harvested as a topic.
    return kind == Role::AlbumsWorker ? HarvestListedAlbum(services, settings, item)
                                      : HarvestListedTopic(services, settings, item);
}

void MainRunSite::blankPage() {
    browser_.StopLoading();
    // Pending messages are handled between stopping and navigating, so the blank page is loaded
    // only after those left by the stopped load.
    w_.pump().processPendingMessages();
    browser_.NavigateTo("about:blank");
    browser_.WaitForPage();
}

} // namespace quorrel
