#pragma once

// The main window as the run modules see it: its controls behind RunWindow, the site, catalogue
// and harvest modules behind RunSite, its gauges as progress sinks and its HTTP client as the
// page fetcher of the city look-up. Each adapter only translates; the work stays in its module.

#include "core/Host.h"
#include "post/CityLookup.h"
#include "run/RunSite.h"
#include "run/RunWindow.h"

class QProgressBar;

namespace quorrel {

class Browser;
class HttpClient;
class LoadMore;
class TfMain;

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

class MainRunWindow : public RunWindow {
public:
    explicit MainRunWindow(TfMain &window);

    // Unattended runs: no message box waits for a user (the completion message goes to log.txt),
    // the folder picker is answered with the folder stored at start, no file manager is opened.
    void setAutomation(bool on) { automation_ = on; }
    bool automation() const { return automation_; }

    // The wizard's list building: whether it ended with both lists built.
    void beginCatalogue();
    bool catalogueBuilt() const { return listsDone_ && !idleRestored_; }

    bool collectAlbums() const override;
    bool collectTopics() const override;
    bool collectCities() const override;
    std::string albumMemo() const override;
    std::string topicMemo() const override;
    std::string community() const override;
    int delayMs() const override;

    void showRunning() override;
    void restoreIdle() override;
    void disableRunButtons() override;
    ProgressSink &stageGauge() override { return gauge2_; }
    ProgressSink &itemGauge() override { return gauge1_; }
    void fillItemGauge() override { gauge1_.fill(); }
    void setElapsedText(const QString &text) override;
    void setCaption(const QString &caption) override;
    void showWorkerItems(const QString &albumLines, const QString &topicLines) override;
    void bringToFront() override;

    bool pickFolder(QString &folder) override;
    int askWorkerCount() override;
    void showMessage(const std::string &text) override;
    void openFolder(const QString &folder) override;
    void saveSettings() override;

    void setMonitorRunning(bool running) override;
    void stopWorkerTimer() override;
    void stopLoadMorePulse() override;
    void setHeartbeatRunning(bool running) override;
    void wizardListsDone() override;
    void quitApplication() override;

private:
    TfMain &w_;
    ProgressBarSink gauge1_;
    ProgressBarSink gauge2_;
    bool automation_ = false;
    bool listsDone_ = false;
    bool idleRestored_ = false;
};

class MainRunSite : public RunSite {
public:
    MainRunSite(TfMain &window, Browser &browser, LoadMore &loadMore, ProgressSink &itemGauge);

    void applyProxy() override;
    void clearBrowserProxy() override;
    void signIn() override;
    bool buildAlbumList(const std::string &community, std::vector<std::string> &items) override;
    bool buildTopicList(const std::string &community, std::vector<std::string> &items) override;
    HarvestOutcome harvest(Role kind, const std::string &item) override;
    void blankPage() override;

private:
    bool buildList(bool albums, const std::string &community, std::vector<std::string> &items);

    TfMain &w_;
    Browser &browser_;
    LoadMore &loadMore_;
    ProgressSink &itemGauge_;
};

} // namespace quorrel
