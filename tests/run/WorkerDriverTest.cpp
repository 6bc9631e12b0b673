// A worker copy's driver: the start gate, the stop request, the items of its batch.

#include "RunFakes.h"

#include "core/Process.h"
#include "run/StopSignals.h"
#include "run/WorkerDriver.h"
#include "store/RegistryRunBackend.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

class WorkerDriverTest : public ::testing::Test {
protected:
    RunRig rig;
    StopSignals stop{*rig.context, false};

    WorkerDriver driver(const std::string &batch, Role role = Role::AlbumsWorker) {
        return WorkerDriver(*rig.context, stop, rig.wait, role, batch);
    }
    Items logLines() {
        const QString log = rig.path(QStringLiteral("log.txt"));
        return QFile::exists(log) ? ReadTextLines(log) : Items{};
    }
};

TEST_F(WorkerDriverTest, WaitsAtTheGateThenHarvestsItsItemsInOrder) {
    WorkerDriver worker = driver("album-1_1;album-1_2;");
    rig.protocol->resetRun(); // the gate closed
    worker.start();
    worker.tick();
    worker.tick();
    EXPECT_TRUE(worker.isWaiting());
    EXPECT_TRUE(rig.site.calls.empty());
    EXPECT_TRUE(rig.window.events.empty()); // a worker shows nothing of its own while it waits
    EXPECT_EQ(rig.window.quitRequests, 0);

    rig.protocol->openGate();
    worker.tick();
    EXPECT_EQ(rig.site.calls, (Items{"sign-in", "album:album-1_1", "album:album-1_2"}));
    EXPECT_FALSE(worker.isWaiting());
    EXPECT_EQ(rig.window.gauge2.maximum, 3); // the empty field after the last ";" counts
    EXPECT_EQ(rig.window.gauge2.position, 2);
    EXPECT_EQ(rig.window.caption,
              QStringLiteral("Quorrel ") + GetExeVersion() + QStringLiteral(" Работа в потоке для: album-1_2"));
    EXPECT_EQ(rig.window.quitRequests, 1);
    EXPECT_FALSE(rig.stop.stopRequested());

    worker.tick(); // a late tick starts nothing again
    EXPECT_EQ(rig.site.calls.size(), 3u);
}

TEST_F(WorkerDriverTest, BatchFieldsSplitAtSemicolonsAndEmptyOnesAreSkipped) {
    const struct {
        const char *batch;
        Role role;
        Items calls;
        int fields;
    } cases[] = {
        {"A;B;", Role::AlbumsWorker, {"album:A", "album:B"}, 3},
        {"A", Role::AlbumsWorker, {"album:A"}, 1},
        {"A;;B", Role::TopicsWorker, {"topic:A", "topic:B"}, 3},
        {"", Role::TopicsWorker, {}, 1},
    };
    for (const auto &c : cases) {
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, c.role, c.batch);
        local.protocol->openGate();
        worker.tick();
        Items expected{"sign-in"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(local.site.calls, expected) << c.batch;
        EXPECT_EQ(local.window.gauge2.maximum, c.fields) << c.batch;
        EXPECT_EQ(worker.fieldsHandled(), c.fields) << c.batch;
        EXPECT_EQ(local.window.quitRequests, 1) << c.batch;
    }
}

TEST_F(WorkerDriverTest, AStopWhileWaitingEndsTheCopyBeforeSigningIn) {
    WorkerDriver worker = driver("A;");
    rig.protocol->openGate();
    rig.protocol->requestStop();
    worker.tick();
    EXPECT_TRUE(rig.stop.stopRequested());
    EXPECT_EQ(rig.window.quitRequests, 1);
    EXPECT_TRUE(rig.site.calls.empty());
}

TEST_F(WorkerDriverTest, AStopDuringAnItemLeavesTheRestPending) {
    const struct {
        const char *name;
        std::function<void(RunRig &, StopSignals &)> stopDuringFirst;
    } cases[] = {
        {"stop request seen before the next item", [](RunRig &r, StopSignals &) { r.protocol->requestStop(); }},
        {"stop seen by the load-more pulse", [](RunRig &r, StopSignals &) { r.stop.request(); }},
        {"the worker's own window closed", [](RunRig &, StopSignals &s) { s.prepareToClose(); }},
    };
    for (const auto &c : cases) {
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, Role::AlbumsWorker, "A;B;C;");
        local.protocol->openGate();
        local.site.onHarvest = [&](const std::string &item) {
            if (item == "A")
                c.stopDuringFirst(local, localStop);
        };
        worker.tick();
        EXPECT_EQ(local.site.harvested(), (Items{"A"})) << c.name;
        EXPECT_TRUE(local.stop.stopRequested()) << c.name;
        EXPECT_GE(local.window.quitRequests, 1) << c.name;
    }
}

// A worker belongs to the run it was started for: waiting at the gate or between items, it goes
// when that run is over for it, and the log says why.
TEST_F(WorkerDriverTest, AWorkerGoesWhenItsRunIsOverForIt) {
    const struct {
        const char *name;
        std::function<void(RunProtocol &, QProcess &mainCopy)> change;
        const char *logged; // UTF-8; empty: nothing logged
    } cases[] = {
        {"another run begun",
         [](RunProtocol &p, QProcess &) {
             p.resetRun({QStringLiteral("run-2"), p.currentRun().owner});
         },
         "Поток остановлен: начат другой сбор, элементы этого потока в него не входят."},
        {"the run ended", [](RunProtocol &p, QProcess &) { p.endRun(); },
         "Поток остановлен: сбор уже завершен, собранное после этого не сохраняется."},
        {"its main copy gone",
         [](RunProtocol &, QProcess &mainCopy) {
             mainCopy.kill();
             mainCopy.waitForFinished();
         },
         "Поток остановлен: основная копия программы, начавшая сбор, завершилась."},
        {"a stop request", [](RunProtocol &p, QProcess &) { p.requestStop(); }, ""},
    };
    for (const auto &c : cases) {
        for (const bool gateOpen : {false, true}) {
            const std::string name = std::string(c.name) + (gateOpen ? ", between items" : ", at the gate");
            // Stands in for the main copy: a process that runs until the case ends it.
            QProcess mainCopy;
            mainCopy.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            ASSERT_TRUE(mainCopy.waitForStarted());
            const auto stamp = StampOfProcess(mainCopy.processId());
            ASSERT_TRUE(stamp.has_value());

            RunRig local;
            local.protocol->resetRun({QStringLiteral("run-1"), FormatProcessStamp(*stamp)});
            StopSignals localStop(*local.context, false);
            WorkerDriver worker(*local.context, localStop, local.wait, Role::AlbumsWorker, "A;B;");
            if (gateOpen) {
                local.protocol->openGate();
                local.site.onHarvest = [&](const std::string &) { c.change(*local.protocol, mainCopy); };
            } else {
                worker.tick(); // the run is adopted while waiting
                c.change(*local.protocol, mainCopy);
                local.protocol->openGate();
            }
            worker.tick();
            EXPECT_EQ(local.site.harvested(), gateOpen ? Items{"A"} : Items{}) << name;
            EXPECT_TRUE(local.stop.stopRequested()) << name;
            EXPECT_GE(local.window.quitRequests, 1) << name;
            const QString log = local.path(QStringLiteral("log.txt"));
            Items lines = QFile::exists(log) ? ReadTextLines(log) : Items{};
            for (std::string &line : lines)
                line.erase(0, line.find("] ") + 2); // the time stamp
            const Items expected = *c.logged ? Items{Cp1251(c.logged)} : Items{};
            EXPECT_EQ(lines, expected) << name;
            mainCopy.kill();
            mainCopy.waitForFinished();
        }
    }
}

TEST_F(WorkerDriverTest, ItemsThatFailGoToTheLogAndTheWorkerGoesOn) {
    WorkerDriver worker = driver("A;B;C;D;E;F;");
    rig.protocol->openGate();
    rig.site.outcomes["B"] = {ItemOutcome::Failed};
    rig.site.outcomes["C"] = {ItemOutcome::Refused};
    rig.site.outcomes["E"] = {ItemOutcome::Stopped};
    rig.site.outcomes["F"] = {ItemOutcome::Failed, PageTrouble::SignInWall};
    rig.site.throws["D"] = "Unable to write to /out/D.csv";
    worker.tick();
    // The failed ones are tried twice more once the batch is done; the refused and the stopped
    // ones are not.
    EXPECT_EQ(rig.site.harvested(), (Items{"A", "B", "C", "D", "E", "F", "B", "D", "F", "B", "D", "F"}));

    const Items log = logLines();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_NE(log[0].find(Cp1251("Не удалось собрать B: страница не загрузилась")), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(Cp1251("Не удалось собрать C: ")), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(Cp1251("Не удалось собрать D: Unable to write to /out/D.csv")), std::string::npos) << log[2];
    // The page that came instead is named.
    EXPECT_NE(log[3].find(Cp1251("Не удалось собрать F: сайт прислал другую страницу: требуется вход на сайт")),
              std::string::npos)
        << log[3];
    const char *const retried[] = {"Не удалось собрать B", "Не удалось собрать D", "Не удалось собрать F"};
    for (std::size_t i = 4; i < log.size(); ++i)
        EXPECT_NE(log[i].find(Cp1251(retried[(i - 4) % 3])), std::string::npos) << log[i];
    EXPECT_EQ(rig.reporter.count("Ошибка в потоке!"), 10); // shown in diagnostic mode only
    EXPECT_TRUE(rig.reporter.logged.empty());              // no message box waits in a worker
    EXPECT_EQ(rig.window.quitRequests, 1);
}

// A list cut short is told by the report alone; a cut the harvest gave its own reason for (the
// site's markup changed) goes to the log at each attempt as well.
TEST_F(WorkerDriverTest, ACutWithItsOwnReasonGoesToTheLog) {
    WorkerDriver worker = driver("A;B;");
    rig.protocol->openGate();
    rig.site.outcomes["A"] = {ItemOutcome::Cut, PageTrouble::None, 3, 0};
    rig.site.outcomes["B"] = {ItemOutcome::Cut, PageTrouble::None, 2, 0, Cp1251("разметка изменилась")};
    worker.tick();

    EXPECT_EQ(rig.site.harvested(), (Items{"A", "B", "A", "B", "A", "B"}));
    const Items log = logLines();
    ASSERT_EQ(log.size(), 3u);
    for (const std::string &line : log)
        EXPECT_NE(line.find(Cp1251("Не удалось собрать B: разметка изменилась")), std::string::npos) << line;
}

// A failed or cut item is tried again once the rest of the batch is done, twice at most, after a
// pause of 30 s times the attempts made, on a page loaded afresh; every attempt leaves its
// record.
TEST_F(WorkerDriverTest, FailedAndCutItemsAreTriedAgainAfterTheBatchWithGrowingPauses) {
    using O = ItemOutcome;
    const HarvestResult failed{O::Failed, PageTrouble::Error, 0, 0};
    struct Case {
        const char *name;
        std::vector<HarvestResult> results; // of B, attempt by attempt
        Items harvested;
        int paused;   // ms in all
        bool pending; // B left pending
        ItemRecord record;
    };
    const Case cases[] = {
        {"complete",
         {{O::Complete, PageTrouble::None, 9, 1}},
         {"A", "B", "C"},
         0,
         false,
         {ItemOutcome::Complete, 9, 1, 1, 4}},
        {"failed, then complete",
         {failed, {O::Complete, PageTrouble::None, 5, 0}},
         {"A", "B", "C", "B"},
         30000,
         false,
         {ItemOutcome::Complete, 5, 0, 2, 8}},
        {"failed every time",
         {failed, failed, failed},
         {"A", "B", "C", "B", "B"},
         90000,
         true,
         {ItemOutcome::Failed, 0, 0, 3, 12, Cp1251("сайт прислал другую страницу: страница ошибки")}},
        {"cut every time",
         {{O::Cut, PageTrouble::None, 3, 0}, failed, {O::Cut, PageTrouble::None, 4, 2}},
         {"A", "B", "C", "B", "B"},
         90000,
         false,
         {ItemOutcome::Cut, 4, 2, 3, 12, Cp1251("список на странице не дошел до конца")}},
        {"refused",
         {{O::Refused}},
         {"A", "B", "C"},
         0,
         true,
         {ItemOutcome::Refused, 0, 0, 1, 4, Cp1251("идентификатор не может быть именем файла")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, Role::AlbumsWorker, "A;B;C;");
        local.protocol->openGate();
        local.protocol->markPending("B");
        local.site.scripted["B"] = c.results;
        std::size_t attempt = 0;
        local.site.onHarvest = [&](const std::string &item) {
            local.clockNow = local.clockNow.addSecs(4); // each harvest takes 4 s
            if (item != "B")
                return;
            // Pending until its last attempt has run: the main copy must not end the run before.
            EXPECT_FALSE(local.protocol->isDone("B")) << attempt;
            ++attempt;
        };
        worker.tick();
        EXPECT_EQ(local.site.harvested(), c.harvested);
        EXPECT_EQ(local.wait.total(), c.paused);
        EXPECT_EQ(std::count(local.site.calls.begin(), local.site.calls.end(), "blank"),
                  static_cast<long>(c.harvested.size()) - 3);
        EXPECT_EQ(local.protocol->isDone("B"), !c.pending);
        EXPECT_EQ(local.protocol->itemRecord("B"), c.record);
        EXPECT_EQ(local.protocol->itemRecord("C"), (ItemRecord{ItemOutcome::Complete, 0, 0, 1, 4}));
        EXPECT_EQ(local.window.quitRequests, 1);
    }
}

// After every item, whatever came of it, the worker gives the item's page and memory back before
// the next page opens, so that it does not keep the memory of its biggest item to its end.
TEST_F(WorkerDriverTest, EveryItemIsFollowedByTheReleaseOfItsPage) {
    using O = ItemOutcome;
    const HarvestResult failed{O::Failed, PageTrouble::Error, 0, 0};
    const HarvestResult captcha{O::Failed, PageTrouble::Captcha, 0, 0};
    const struct {
        const char *name;
        std::vector<HarvestResult> resultsOfB;
        bool bThrows;
        Items expected; // the calls, with "release" where the page was released
    } cases[] = {
        {"every item complete",
         {},
         false,
         {"sign-in", "album:A", "release", "album:B", "release", "album:C", "release"}},
        {"an item that fails, tried again after the batch",
         {failed, {O::Complete, PageTrouble::None, 2, 0}},
         false,
         {"sign-in", "album:A", "release", "album:B", "release", "album:C", "release", "blank", "album:B", "release"}},
        {"an item whose harvest throws every time",
         {},
         true,
         {"sign-in", "album:A", "release", "album:B", "release", "album:C", "release", "blank", "album:B", "release",
          "blank", "album:B", "release"}},
        {"an item the site pushes back once",
         {captcha, {O::Complete, PageTrouble::None, 2, 0}},
         false,
         {"sign-in", "album:A", "release", "album:B", "blank", "album:B", "release", "album:C", "release"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, Role::AlbumsWorker, "A;B;C;");
        local.protocol->openGate();
        local.site.scripted["B"] = c.resultsOfB;
        if (c.bThrows)
            local.site.throws["B"] = "no file";
        worker.tick();

        Items calls;
        std::size_t release = 0;
        for (std::size_t i = 0; i <= local.site.calls.size(); ++i) {
            for (; release < local.site.releases.size() && local.site.releases[release] == i; ++release)
                calls.push_back("release");
            if (i < local.site.calls.size())
                calls.push_back(local.site.calls[i]);
        }
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(local.window.quitRequests, 1);
    }
}

// A captcha or "too many requests" pauses every copy through the shared store, twice as long at
// each repeat, and the item is tried again; past the longest pause (15 times the first) it has
// failed. Each pause is named in the log.
TEST_F(WorkerDriverTest, TheSitesPushBackPausesEveryCopyLongerAtEachRepeat) {
    using O = ItemOutcome;
    const HarvestResult captcha{O::Failed, PageTrouble::Captcha, 0, 0};
    const HarvestResult tooMany{O::Failed, PageTrouble::RateLimit, 0, 0};
    struct Case {
        const char *name;
        std::vector<HarvestResult> results;
        std::vector<int> pausesSec; // each shared pause written, in seconds
        ItemRecord record;
    };
    const Case cases[] = {
        {"captcha, then too many requests, then let through",
         {captcha, tooMany, {O::Complete, PageTrouble::None, 7, 0}},
         {60, 120},
         {ItemOutcome::Complete, 7, 0, 3, 0}},
        {"pushed back past the longest pause",
         {captcha, captcha, captcha, tooMany, captcha, captcha},
         {60, 120, 240, 480, 900},
         {ItemOutcome::Failed, 0, 0, 6, 0, Cp1251("сайт не пускает дальше: проверка «не робот» (капча)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, Role::TopicsWorker, "T;");
        local.protocol->openGate();
        local.site.scripted["T"] = c.results;
        std::vector<qint64> written; // the shared pause as each harvest finds it
        local.site.onHarvest = [&](const std::string &) { written.push_back(local.protocol->sitePausedUntil()); };
        const QDateTime start = local.clockNow;
        worker.tick();

        EXPECT_EQ(local.site.harvested().size(), c.results.size()); // no retry round after a push-back failure
        EXPECT_EQ(local.protocol->itemRecord("T"), c.record);
        Items expectedLog;
        QDateTime at = start;
        for (std::size_t i = 0; i < c.pausesSec.size(); ++i) {
            at = at.addSecs(c.pausesSec[i]);
            // The next harvest comes once the pause is over, and the store still names its end.
            EXPECT_EQ(written.at(i + 1), at.toMSecsSinceEpoch()) << i;
            expectedLog.push_back(
                Cp1251("Сайт просит подождать (") +
                Cp1251(c.results[i].trouble == PageTrouble::Captcha ? "капча" : "слишком много запросов") +
                Cp1251("): все потоки ждут до ") + at.toString(QStringLiteral("HH:mm:ss")).toStdString());
        }
        EXPECT_EQ(local.wait.total(), (at.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()));
        const QString logFile = local.path(QStringLiteral("log.txt"));
        Items log = QFile::exists(logFile) ? ReadTextLines(logFile) : Items{};
        for (std::string &line : log)
            line.erase(0, line.find("] ") + 2);
        if (c.record.outcome == ItemOutcome::Failed) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), Cp1251("Не удалось собрать T: сайт не пускает дальше: проверка «не робот» (капча)"));
            log.pop_back();
        }
        EXPECT_EQ(log, expectedLog); // nothing else: a push-back is no failure of the item
    }
}

// Another copy was pushed back: this one does not open its next item's page before the pause
// written in the store is over, and a stop ends the wait.
TEST_F(WorkerDriverTest, APauseAnotherCopyWroteIsWaitedOutBeforeTheNextItem) {
    WorkerDriver worker = driver("A;B;");
    rig.protocol->openGate();
    rig.site.onHarvest = [&](const std::string &item) {
        if (item == "A")
            rig.protocol->pauseSiteUntil(rig.clockNow.addSecs(5).toMSecsSinceEpoch());
    };
    qint64 waitedBeforeB = -1;
    rig.wait.during = [&] {
        if (rig.site.harvested().size() == 1)
            waitedBeforeB = rig.wait.total();
    };
    worker.tick();
    EXPECT_EQ(rig.site.harvested(), (Items{"A", "B"}));
    EXPECT_EQ(waitedBeforeB, 5000);

    RunRig local;
    StopSignals localStop(*local.context, false);
    WorkerDriver stopped(*local.context, localStop, local.wait, Role::AlbumsWorker, "A;B;");
    local.protocol->openGate();
    local.protocol->pauseSiteUntil(local.clockNow.addSecs(60).toMSecsSinceEpoch());
    local.wait.during = [&] {
        if (local.wait.waits.size() == 3)
            local.protocol->requestStop();
    };
    stopped.tick();
    EXPECT_TRUE(local.site.harvested().empty());
    EXPECT_LE(local.wait.total(), 4000);
    EXPECT_GE(local.window.quitRequests, 1);
}

// A cut item's file is set aside while the item is tried again, the item pending meanwhile; the
// file that comes back is the better of the two, and nothing of either is left lying about.
TEST_F(WorkerDriverTest, ACutItemsFileIsKeptUnlessARetryDoesBetter) {
    using O = ItemOutcome;
    struct Case {
        const char *name;
        std::vector<HarvestResult> results;
        std::vector<const char *> texts; // what each harvest saves, "" for nothing
        const char *kept;                // in the item's file; with a stop, in the file set aside
        int rows;
        bool stopInRetry = false;
    };
    const Case cases[] = {
        {"retries fail or do worse",
         {{O::Cut, PageTrouble::None, 3, 0}, {O::Failed, PageTrouble::Error, 0, 0}, {O::Cut, PageTrouble::None, 2, 0}},
         {"first", "", "worse"},
         "first",
         3},
        {"a retry does better",
         {{O::Cut, PageTrouble::None, 3, 0}, {O::Complete, PageTrouble::None, 5, 0}},
         {"first", "whole"},
         "whole",
         5},
        // The run is over for the copy: the earlier file stays aside, named in the log.
        {"stopped in the retry",
         {{O::Cut, PageTrouble::None, 3, 0}, {O::Stopped, PageTrouble::None, 0, 0}},
         {"first", ""},
         "first",
         3,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        local.state.outputFolder = local.path(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(local.state.outputFolder));
        const QString file = local.state.outputFolder + QStringLiteral("/album-1_2.csv");
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, local.wait, Role::AlbumsWorker, "album-1_2;");
        local.protocol->openGate();
        local.protocol->markPending("album-1_2");
        local.site.scripted["album-1_2"] = c.results;
        std::size_t attempt = 0;
        local.site.onHarvest = [&](const std::string &item) {
            if (attempt > 0) {
                // Under way again: nothing for the main copy to join yet.
                EXPECT_FALSE(QFile::exists(file)) << attempt;
                EXPECT_FALSE(local.protocol->isDone(item)) << attempt;
            }
            if (c.stopInRetry && attempt == 1)
                local.protocol->requestStop();
            const std::string text = c.texts[attempt++];
            if (!text.empty())
                SaveTextLines(file, {text});
        };
        worker.tick();
        EXPECT_EQ(attempt, c.results.size());
        EXPECT_EQ(local.protocol->itemRecord("album-1_2")->rowsWritten, c.rows);
        const QStringList files = QDir(local.state.outputFolder).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        if (c.stopInRetry) {
            EXPECT_TRUE(files[0].startsWith(QStringLiteral("album-1_2.csv."))) << files[0].toStdString();
            EXPECT_EQ(ReadTextLines(local.state.outputFolder + QLatin1Char('/') + files[0]), Items{c.kept});
            EXPECT_FALSE(local.protocol->isDone("album-1_2"));
            const std::string log = JoinLines(ReadTextLines(local.path(QStringLiteral("log.txt"))));
            EXPECT_NE(log.find(ToCp1251(files[0])), std::string::npos) << log;
        } else {
            EXPECT_EQ(files[0], QStringLiteral("album-1_2.csv"));
            EXPECT_EQ(ReadTextLines(file), Items{c.kept});
            EXPECT_TRUE(local.protocol->isDone("album-1_2"));
        }
    }
}

TEST_F(WorkerDriverTest, AFailedSignInEndsTheCopyNamingItsItems) {
    WorkerDriver worker = driver("A;;B;");
    rig.protocol->openGate();
    rig.site.signInFails = true;
    worker.tick();
    EXPECT_TRUE(rig.site.harvested().empty());
    const Items lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(Cp1251("Поток не смог войти на сайт: ")), std::string::npos);
    EXPECT_EQ(lines[1], Cp1251("Не собраны: A, B"));
    EXPECT_EQ(rig.window.quitRequests, 1);
}

// A claiming worker on a shared store: the store hands out the items, and takes back each one's
// rows with its last answer.
class ClaimingBackend : public RegistryRunBackend {
public:
    using RegistryRunBackend::RegistryRunBackend;
    std::vector<std::string> queue; // handed out in this order
    std::set<std::string> lost;     // their leases have run out meanwhile
    std::map<std::string, std::optional<QByteArray>> finished;
    std::map<std::string, ItemRecord> records; // as finished
    std::map<std::string, QString> hosts;
    std::vector<std::string> released;
    int attemptsRecorded = 0;

    bool claimsItems() const override { return true; }
    std::optional<ItemClaim> claimItem(const QString &) override {
        if (queue.empty())
            return std::nullopt;
        ItemClaim claim{queue.front(), QStringLiteral("me"), 1, {}};
        queue.erase(queue.begin());
        return claim;
    }
    bool recordAttempt(const ItemClaim &claim, const ItemRecord &) override {
        ++attemptsRecorded;
        return !lost.count(claim.item);
    }
    bool finishItem(const ItemClaim &claim, const ItemRecord &record, const std::optional<QByteArray> &rows,
                    const QString &host) override {
        if (lost.count(claim.item))
            return false;
        finished[claim.item] = rows;
        records[claim.item] = record;
        hosts[claim.item] = host;
        return true;
    }
    void releaseItem(const ItemClaim &claim) override { released.push_back(claim.item); }
};

struct ClaimingRig {
    RunRig rig;
    ClaimingBackend backend{*rig.store};
    RunProtocol protocol{backend};
    RunContext context{protocol,   rig.reporter, rig.pump,
                       rig.window, rig.site,     rig.state,
                       rig.stop,   rig.session,  [this] { return rig.clockNow; }};
    StopSignals stop{context, false};
    WorkerDriver worker{context, stop, rig.wait, Role::ClaimWorker, std::string()};

    ClaimingRig() {
        rig.state.outputFolder = rig.dir.path() + QStringLiteral("/work/");
        QDir().mkpath(rig.state.outputFolder);
        rig.state.hostName = QStringLiteral("host-b");
        protocol.openGate();
        // A harvest writes the item's file, as the real one does.
        rig.site.onHarvest = [this](const std::string &item) {
            QFile file(rig.state.outputFolder + FromCp1251(item) + QStringLiteral(".csv"));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray("rows of ") + item.c_str());
        };
    }
    bool workFileLeft(const std::string &item) const {
        return QFile::exists(rig.state.outputFolder + FromCp1251(item) + QStringLiteral(".csv"));
    }
};

TEST(ClaimingWorker, HarvestsWhatItClaimsOfBothKindsAndSendsEachItemsRowsOnce) {
    using O = ItemOutcome;
    const HarvestResult failed{O::Failed, PageTrouble::Error, 0, 0};
    ClaimingRig c;
    c.backend.queue = {"album-1_1", "topic-1_2", "album-1_3", "album-1_4"};
    c.rig.site.outcomes["album-1_3"] = failed; // fails every attempt: finished without rows
    c.backend.lost = {"album-1_4"};            // another worker has it by the time it is done
    c.rig.site.outcomes["album-1_1"] = {O::Complete, PageTrouble::None, 7, 0};
    c.worker.tick();

    EXPECT_EQ(c.rig.site.calls.front(), "sign-in");
    EXPECT_EQ(c.rig.site.harvested(),
              (Items{"album-1_1", "topic-1_2", "album-1_3", "album-1_4", "album-1_3", "album-1_3"}));
    EXPECT_NE(std::find(c.rig.site.calls.begin(), c.rig.site.calls.end(), "topic:topic-1_2"), c.rig.site.calls.end())
        << "a claimed topic is harvested as a topic";
    ASSERT_EQ(c.backend.finished.size(), 3u);
    EXPECT_EQ(c.backend.finished["album-1_1"], QByteArray("rows of album-1_1"));
    EXPECT_EQ(c.backend.records["album-1_1"].rowsWritten, 7);
    EXPECT_EQ(c.backend.hosts["album-1_1"], QStringLiteral("host-b"));
    EXPECT_EQ(c.backend.finished["topic-1_2"], QByteArray("rows of topic-1_2"));
    // Its attempts over, the failed item is finished without rows, so nobody claims it again.
    EXPECT_FALSE(c.backend.finished["album-1_3"].has_value());
    EXPECT_EQ(c.backend.records["album-1_3"].outcome, O::Failed);
    EXPECT_EQ(c.backend.records["album-1_3"].attempts, kMaxAttempts);
    // The late answer was refused and said so; no item file stays behind on this machine.
    EXPECT_EQ(c.backend.finished.count("album-1_4"), 0u);
    const Items log = ReadTextLines(c.rig.path(QStringLiteral("log.txt")));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &line) {
        return line.find("album-1_4") != std::string::npos &&
               line.find(Cp1251("уже передан другому потоку")) != std::string::npos;
    }));
    for (const char *item : {"album-1_1", "topic-1_2", "album-1_3", "album-1_4"})
        EXPECT_FALSE(c.workFileLeft(item)) << item;
    EXPECT_TRUE(c.backend.released.empty());
    EXPECT_EQ(c.rig.window.quitRequests, 1);
}

TEST(ClaimingWorker, AStopGivesBackTheItemUnderWayAndThoseHeldForAnotherAttempt) {
    ClaimingRig c;
    c.backend.queue = {"album-1_1", "album-1_2", "album-1_3"};
    c.rig.site.outcomes["album-1_1"] = {ItemOutcome::Failed, PageTrouble::Error, 0, 0}; // held for a retry
    c.rig.site.onHarvest = [&c](const std::string &item) {
        if (item == "album-1_2")
            c.protocol.requestStop();
    };
    c.rig.site.outcomes["album-1_2"] = {ItemOutcome::Stopped};
    c.worker.tick();

    EXPECT_EQ(c.rig.site.harvested(), (Items{"album-1_1", "album-1_2"}));
    std::sort(c.backend.released.begin(), c.backend.released.end());
    EXPECT_EQ(c.backend.released, (Items{"album-1_1", "album-1_2"}));
    EXPECT_TRUE(c.backend.finished.empty());
    EXPECT_EQ(c.backend.queue, (Items{"album-1_3"})); // never claimed
}

} // namespace
} // namespace quorrel::test
