// A worker copy's driver: the start gate, the stop request, the items of its batch.

#include "RunFakes.h"

#include "core/Process.h"
#include "run/StopSignals.h"
#include "run/WorkerDriver.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/TextFile.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

class WorkerDriverTest : public ::testing::Test {
protected:
    RunRig rig;
    StopSignals stop{*rig.context, false};

    WorkerDriver driver(const std::string &batch, Role role = Role::AlbumsWorker) {
        return WorkerDriver(*rig.context, stop, role, batch);
    }
    Items logLines() {
        const QString log = rig.path(QStringLiteral("log.txt"));
        return QFile::exists(log) ? ReadTextLines(log) : Items{};
    }
};

TEST_F(WorkerDriverTest, WaitsAtTheGateThenHarvestsItsItemsInOrder) {
    WorkerDriver worker = driver("album-1_1;album-1_2;");
    rig.writeShared("run", 0);
    worker.start();
    worker.tick();
    worker.tick();
    EXPECT_TRUE(worker.isWaiting());
    EXPECT_TRUE(rig.site.calls.empty());
    EXPECT_EQ(rig.window.events, (Items{"buttons-off", "buttons-off"}));
    EXPECT_EQ(rig.window.quitRequests, 0);

    rig.writeShared("run", 1);
    worker.tick();
    EXPECT_EQ(rig.site.calls, (Items{"sign-in", "album:album-1_1", "album:album-1_2"}));
    EXPECT_FALSE(worker.isWaiting());
    EXPECT_EQ(rig.window.gauge2.maximum, 3); // the empty field after the last ";" counts
    EXPECT_EQ(rig.window.gauge2.position, 2);
    EXPECT_EQ(rig.window.albumLines, QStringLiteral("album-1_1\nalbum-1_2\n"));
    EXPECT_TRUE(rig.window.topicLines.isEmpty());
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
        WorkerDriver worker(*local.context, localStop, c.role, c.batch);
        local.writeShared("run", 1);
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
    rig.writeShared("run", 1);
    rig.writeShared("killall", 1);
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
        {"stop request seen before the next item", [](RunRig &r, StopSignals &) { r.writeShared("killall", 1); }},
        {"stop seen by the load-more pulse", [](RunRig &r, StopSignals &) { r.stop.request(); }},
        {"the worker's own window closed", [](RunRig &, StopSignals &s) { s.prepareToClose(); }},
    };
    for (const auto &c : cases) {
        RunRig local;
        StopSignals localStop(*local.context, false);
        WorkerDriver worker(*local.context, localStop, Role::AlbumsWorker, "A;B;C;");
        local.writeShared("run", 1);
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
            WorkerDriver worker(*local.context, localStop, Role::AlbumsWorker, "A;B;");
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
    WorkerDriver worker = driver("A;B;C;D;E;");
    rig.writeShared("run", 1);
    rig.site.outcomes["B"] = {HarvestOutcome::Failed};
    rig.site.outcomes["C"] = {HarvestOutcome::Refused};
    rig.site.outcomes["E"] = {HarvestOutcome::Stopped};
    rig.site.throws["D"] = "Unable to write to /out/D.csv";
    worker.tick();
    EXPECT_EQ(rig.site.harvested(), (Items{"A", "B", "C", "D", "E"}));

    const Items log = logLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find(Cp1251("Не удалось собрать B: страница не загрузилась")), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(Cp1251("Не удалось собрать C: ")), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(Cp1251("Не удалось собрать D: Unable to write to /out/D.csv")), std::string::npos) << log[2];
    EXPECT_EQ(rig.reporter.count("Ошибка в потоке!"), 3); // shown in diagnostic mode only
    EXPECT_TRUE(rig.reporter.logged.empty());             // no message box waits in a worker
    EXPECT_EQ(rig.window.quitRequests, 1);
}

TEST_F(WorkerDriverTest, AFailedSignInEndsTheCopyNamingItsItems) {
    WorkerDriver worker = driver("A;;B;");
    rig.writeShared("run", 1);
    rig.site.signInFails = true;
    worker.tick();
    EXPECT_TRUE(rig.site.harvested().empty());
    const Items lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(Cp1251("Поток не смог войти на сайт: ")), std::string::npos);
    EXPECT_EQ(lines[1], Cp1251("Не собраны: A, B"));
    EXPECT_EQ(rig.window.quitRequests, 1);
}

} // namespace
} // namespace quorrel::test
