#pragma once

// Stand-ins for the window, the site work, the result files and the worker processes, with a
// real store in a temporary folder: the run modules tested without a window.

#include "support/FakeSite.h"

#include "run/ResultFiles.h"
#include "run/RunContext.h"
#include "run/RunReport.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "run/WorkerLauncher.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"

#include <QTemporaryDir>

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::test {

// A gauge that records its range and position.
struct FakeGauge : ProgressSink {
    int maximum = -1, position = 0;
    void setRange(int max) override {
        maximum = max;
        position = 0;
    }
    void setPosition(int pos) override { position = pos; }
    void advance() override { ++position; }
};

// Every call that changes something is appended to `events` as a short word, so tests can check
// what happened and in which order.
class FakeRunWindow : public RunWindow {
public:
    bool albums = true, topics = true, cities = false;
    std::string albumText, topicText, communityText; // Windows-1251
    bool proxy = false;
    std::string proxyServer, proxyPort;
    int delay = 500;
    bool folderChosen = true;
    QString chosenFolder;
    int workerCount = 4;
    std::function<void()> onSaveSettings; // may throw
    std::function<void()> onMessage;      // runs inside showMessage

    std::vector<std::string> events;
    FakeGauge gauge1, gauge2;
    QString elapsedText, caption, openedFolder;
    std::vector<std::string> messages;
    CatalogueList lastListed;
    int quitRequests = 0;

    MainSettings settings() const override;
    void showRunning() override { events.push_back("running"); }
    void restoreIdle() override { events.push_back("idle"); }
    void runStopped() override { events.push_back("stopped"); }
    ProgressSink &stageGauge() override { return gauge2; }
    ProgressSink &itemGauge() override { return gauge1; }
    void fillItemGauge() override { gauge1.position = gauge1.maximum; }
    void setElapsedText(const QString &text) override { elapsedText = text; }
    void setCaption(const QString &text) override { caption = text; }
    void bringToFront() override { events.push_back("front"); }
    // What the completion told: whether every result file was written, and whether the report
    // holds nothing incomplete.
    bool resultsWritten = false, reportComplete = false;
    void runCompleted(const RunReport &report, bool written) override {
        resultsWritten = written;
        reportComplete = ReportComplete(report);
    }
    bool pickFolder(QString &folder) override {
        events.push_back("pick-folder");
        if (folderChosen)
            folder = chosenFolder;
        return folderChosen;
    }
    int askWorkerCount() override {
        events.push_back("ask-count");
        return workerCount;
    }
    bool resumeAnswer = true;
    bool askResume() override {
        events.push_back("ask-resume");
        return resumeAnswer;
    }
    void showMessage(const std::string &text) override {
        events.push_back("message");
        messages.push_back(text);
        if (onMessage)
            onMessage();
    }
    void openFolder(const QString &folder) override {
        events.push_back("open-folder");
        openedFolder = folder;
    }
    void saveSettings() override {
        events.push_back("save-settings");
        if (onSaveSettings)
            onSaveSettings();
    }
    void showListed(bool albumList, const CatalogueList &listed) override {
        events.push_back(albumList ? "listed-albums" : "listed-topics");
        lastListed = listed;
    }
    void wizardListsDone() override { events.push_back("wizard-done"); }
    void quitApplication() override { ++quitRequests; }

    bool saw(const std::string &event) const;
    // Position of the first such event, -1 when absent.
    int indexOf(const std::string &event) const;
};

class FakeRunSite : public RunSite {
public:
    std::vector<std::string> communityAlbums, communityTopics; // what the builders list
    bool signInFails = false;
    bool addressless = false;                      // the list pages give no address of their own
    bool listFails = false;                        // the builders throw after listing
    int listFailures = 0;                          // ... or only the first so many calls do
    std::size_t finishedOnFailure = SIZE_MAX;      // items with a title when a builder throws
    int listCuts = 0;                              // the first so many calls come back cut
    std::vector<std::string> calls;                // "proxy", "sign-in", "albums:<community>", "harvest:<item>", ...
    std::map<std::string, HarvestResult> outcomes; // by item; Complete otherwise
    // By item, one result per harvest in turn, before `outcomes` has its say.
    std::map<std::string, std::vector<HarvestResult>> scripted;
    std::map<std::string, std::string> throws; // item -> error text
    std::function<void(const std::string &item)> onHarvest;

    void applyProxy() override { calls.push_back("proxy"); }
    void clearBrowserProxy() override { calls.push_back("clear-proxy"); }
    void signIn() override;
    bool buildAlbumList(const std::string &community, CatalogueList &listed) override;
    bool buildTopicList(const std::string &community, CatalogueList &listed) override;
    HarvestResult harvest(Role kind, const std::string &item) override;
    void endLoadMore() override { calls.push_back("end-load-more"); }
    void blankPage() override { calls.push_back("blank"); }
    // Kept apart from `calls`: how many calls had been made at each release.
    void releasePage() override { releases.push_back(calls.size()); }
    std::vector<std::size_t> releases;

    std::vector<std::string> harvested() const; // items handed to harvest, in order

private:
    bool buildList(const char *word, const std::string &community, const std::vector<std::string> &items,
                   CatalogueList &listed);
    int listCalls_ = 0;
};

class FakeResultFiles : public ResultFiles {
public:
    std::vector<std::string> calls;       // "join-album <file>", "cities-topic <file>", "unique-album <src> <dst>"
    std::string failOn;                   // the call word ("join-album", "cities-topic", ...) that throws
    std::vector<std::string> joinedItems; // the work items handed to the first join
    std::vector<QString> notDeleted;      // what every join says it could not delete

    JoinedFile joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder, CommentKind kind,
                             const QString &joinedFileName) override;
    CityPass cityPass; // what every city pass finds
    CityPass addCities(CommentKind kind, const QString &joinedFile) override;
    QString writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) override;
    // Kept apart from `calls`: the file and the text of each report, and whether it replaced
    // this run's own; failOn "report" makes every write throw, "replace" only the second.
    std::vector<std::pair<QString, std::string>> reports;
    std::vector<bool> replaced;
    QString writeReport(const QString &file, const std::string &text) override;
    void replaceReport(const QString &file, const std::string &text) override;

private:
    void record(const std::string &word, const std::string &detail);
};

class FakeLauncher : public WorkerLauncher {
public:
    std::vector<QStringList> started;
    int failAt = -1;     // the start with this index (from 0) fails
    bool running = true; // what anyRunning answers while any worker was started
    int forgets = 0, ends = 0;
    bool start(const QStringList &arguments) override;
    bool anyRunning() override { return running && !started.empty(); }
    void forget() override {
        ++forgets;
        started.clear();
    }
    void endAll() override {
        ++ends;
        running = false;
    }
};

class FakeWait : public ResponsiveWait {
public:
    std::vector<int> waits;
    std::function<void()> during; // runs inside each wait (a close, for instance)
    QDateTime *clock = nullptr;   // when set, each wait moves it on by its time
    void wait(int ms) override {
        waits.push_back(ms);
        if (clock)
            *clock = clock->addMSecs(ms);
        if (during)
            during();
    }
    int total() const {
        int sum = 0;
        for (int ms : waits)
            sum += ms;
        return sum;
    }
};

// A pump that can run a nested handler at a chosen message dispatch, as a window does.
class ScriptedPump : public MessagePump {
public:
    int pumps = 0;
    std::map<int, std::function<void()>> at; // pump number (from 1) -> what runs there
    void processPendingMessages() override;
    void handleOneMessage() override { processPendingMessages(); }
    void sleepBlocking(int) override {}
};

// The pieces of a run wired together: real store in a temporary folder, fakes for the rest.
struct RunRig {
    QTemporaryDir dir;
    std::unique_ptr<RegistryStore> store;
    std::unique_ptr<RunProtocol> protocol;
    FakeReporter reporter;
    ScriptedPump pump;
    FakeRunWindow window;
    FakeRunSite site;
    RunState state;
    StopRequest stop;
    RunSession session;
    QDateTime clockNow = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
    FakeWait wait; // moves clockNow on
    std::unique_ptr<RunContext> context;

    RunRig();
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace quorrel::test
