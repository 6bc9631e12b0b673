#pragma once

// The run host and the site modules as a run sees them: the host behind RunWindow (its settings
// as data, the look and the questions of a run passed to its client), the site, catalogue and
// harvest modules behind RunSite, and the HTTP client as the page fetcher of the city look-up.
// Each adapter only translates; the work stays in its module.

#include "core/Host.h"
#include "harvest/HarvestContext.h"
#include "post/CityLookup.h"
#include "run/RunSite.h"
#include "run/RunWindow.h"
#include "text/CsvLayout.h"

namespace quorrel {

class Browser;
class HttpClient;
class PulsedLoadMore;
class RunHost;
class StopFlag;

class HttpPageFetcher : public PageFetcher {
public:
    explicit HttpPageFetcher(HttpClient &client) : client_(client) {}
    std::optional<FetchedPage> get(const std::string &url) override;

private:
    HttpClient &client_;
};

class HostRunView : public RunWindow {
public:
    explicit HostRunView(RunHost &host) : host_(host) {}

    // The wizard's list building: whether it ended with both lists built.
    void beginCatalogue();
    bool catalogueBuilt() const { return listsDone_ && !idleRestored_; }

    MainSettings settings() const override;
    void showRunning() override;
    void restoreIdle() override;
    ProgressSink &stageGauge() override;
    ProgressSink &itemGauge() override;
    void fillItemGauge() override;
    void setElapsedText(const QString &text) override;
    void setCaption(const QString &caption) override;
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
    void showHosts(const std::vector<HostBeat> &hosts) override;
    void runCompleted(const RunReport &report, bool resultsWritten) override;
    void runStopped() override;

private:
    RunHost &host_;
    bool listsDone_ = false;
    bool idleRestored_ = false;
};

class SiteRunWork : public RunSite {
public:
    SiteRunWork(RunHost &host, Browser &browser, PulsedLoadMore &loadMore, StopFlag &stop);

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

    RunHost &host_;
    Browser &browser_;
    PulsedLoadMore &loadMore_;
    StopFlag &stop_;
};

} // namespace quorrel
