#pragma once

// The main window and the site modules as a run sees them: the window behind RunWindow, the
// site, catalogue and harvest modules behind RunSite, progress bars as progress sinks and the
// HTTP client as the page fetcher of the city look-up. Each adapter only translates; the work
// stays in its module.

#include "core/Host.h"
#include "harvest/HarvestContext.h"
#include "post/CityLookup.h"
#include "run/RunSite.h"
#include "run/RunWindow.h"
#include "text/CsvLayout.h"

class QProgressBar;

namespace quorrel {

class Browser;
class HttpClient;
class MainWindow;
class PulsedLoadMore;
class StopFlag;
class UnattendedRun;

class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar *bar) : bar_(bar) {}
    void setRange(int maximum) override;
    void setPosition(int position) override;
    void advance() override;
    void fill();

private:
    QProgressBar *bar_;
};

class HttpPageFetcher : public PageFetcher {
public:
    explicit HttpPageFetcher(HttpClient &client) : client_(client) {}
    std::optional<FetchedPage> get(const std::string &url) override;

private:
    HttpClient &client_;
};

class WindowRunView : public RunWindow {
public:
    explicit WindowRunView(MainWindow &window) : w_(window) {}

    // A run nobody watches: it answers the dialogs and takes the messages; no file manager is
    // opened.
    void setUnattended(UnattendedRun *run) { unattended_ = run; }
    // The wizard's list building: whether it ended with both lists built.
    void beginCatalogue();
    bool catalogueBuilt() const { return listsDone_ && !idleRestored_; }

    MainSettings settings() const override;
    void showRunning() override;
    void restoreIdle() override;
    void disableRunButtons() override;
    ProgressSink &stageGauge() override;
    ProgressSink &itemGauge() override;
    void fillItemGauge() override;
    void setElapsedText(const QString &text) override;
    void setCaption(const QString &caption) override;
    void showWorkerItems(const QString &albumLines, const QString &topicLines) override;
    void bringToFront() override;
    bool pickFolder(QString &folder) override;
    int askWorkerCount() override;
    bool askResume() override;
    void showMessage(const std::string &text) override;
    void openFolder(const QString &folder) override;
    void saveSettings() override;
    void showListed(bool albums, const CatalogueList &listed) override;
    void wizardListsDone() override;
    void quitApplication() override;
    void itemFinished(const std::string &item) override;
    void runCompleted(const RunReport &report, bool resultsWritten) override;

private:
    MainWindow &w_;
    UnattendedRun *unattended_ = nullptr;
    bool listsDone_ = false;
    bool idleRestored_ = false;
};

class SiteRunWork : public RunSite {
public:
    SiteRunWork(MainWindow &window, Browser &browser, PulsedLoadMore &loadMore, StopFlag &stop);

    void applyProxy() override;
    void clearBrowserProxy() override;
    void signIn() override;
    bool buildAlbumList(const std::string &community, CatalogueList &listed) override;
    bool buildTopicList(const std::string &community, CatalogueList &listed) override;
    HarvestResult harvest(Role kind, const std::string &item) override;
    // The site check's harvest: every row counted (no exclusions), the harvested columns only,
    // into a folder of its own; the run's folder and records stay as they are.
    HarvestResult harvestForCheck(Role kind, const std::string &item, const QString &folder);
    void endLoadMore() override;
    void blankPage() override;
    void releasePage() override;

private:
    bool buildList(CommentKind kind, const std::string &community, CatalogueList &listed);
    HarvestResult harvestWith(Role kind, const std::string &item, HarvestSettings settings);

    MainWindow &w_;
    Browser &browser_;
    PulsedLoadMore &loadMore_;
    StopFlag &stop_;
};

} // namespace quorrel
