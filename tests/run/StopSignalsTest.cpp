// Closing the window, the stop check and the heartbeat between the copies.

#include "RunFakes.h"

#include "run/Heartbeat.h"
#include "run/ProgressMonitor.h"
#include "run/StopSignals.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

TEST(Closing, TheMainCopySavesWritesTheStopRequestAndMarksItselfStopping) {
    RunRig rig;
    FakeLauncher launcher;
    FakeResultFiles results;
    ProgressMonitor monitor(*rig.context, results, launcher);
    rig.session.monitoring = true;
    monitor.start();
    StopSignals stopSignals(*rig.context, true, &monitor, &launcher);
    stopSignals.prepareToClose();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(rig.window.events, (Items{"save-settings"}));
    EXPECT_EQ(rig.shared("killall"), 1);
    EXPECT_TRUE(rig.stop.stopRequested());
    EXPECT_TRUE(rig.session.closing);
    EXPECT_EQ(rig.site.calls, (Items{"end-load-more", "blank"}));
    EXPECT_TRUE(rig.reporter.logged.empty());
    EXPECT_EQ(launcher.ends, 0);
}

TEST(Closing, SettingsThatCannotBeSavedDoNotKeepTheStopFromTheWorkers) {
    RunRig rig;
    rig.window.onSaveSettings = [] { throw Error("Unable to write to /ro/tools.ini"); };
    rig.session.monitoring = true;
    StopSignals stopSignals(*rig.context, true);
    stopSignals.prepareToClose();
    ASSERT_EQ(rig.reporter.logged.size(), 1u);
    EXPECT_EQ(rig.reporter.logged[0], Cp1251("Настройки не сохранены: ") + "Unable to write to /ro/tools.ini");
    EXPECT_EQ(rig.shared("killall"), 1);
    EXPECT_TRUE(rig.stop.stopRequested());
}

// A second main copy, opened while another runs, must not stop that run's workers when it
// closes; a copy that has started workers of its own stops them even before it watches them.
TEST(Closing, OnlyTheCopyWhoseRunIsUnderWayRequestsTheStop) {
    const struct {
        const char *name;
        bool monitoring;
        bool workersStarted;
        int killall;
    } cases[] = {
        {"idle", false, false, -1},
        {"watching its run", true, false, 1},
        {"still starting its workers", false, true, 1},
    };
    for (const auto &c : cases) {
        RunRig rig;
        FakeLauncher launcher;
        if (c.workersStarted)
            launcher.start({QStringLiteral("a"), QStringLiteral("album-1_1;")});
        rig.session.monitoring = c.monitoring;
        StopSignals stopSignals(*rig.context, true, nullptr, &launcher);
        stopSignals.prepareToClose();
        EXPECT_EQ(rig.shared("killall"), c.killall) << c.name;
        EXPECT_TRUE(rig.window.saw("save-settings")) << c.name;
        EXPECT_TRUE(rig.stop.stopRequested()) << c.name;
    }
}

TEST(Closing, AWorkerWindowStopsOnlyItsOwnCopy) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, false);
    stopSignals.prepareToClose();
    EXPECT_TRUE(rig.window.events.empty());
    EXPECT_EQ(rig.shared("killall"), -1);
    // Its page is blanked: a harvest under way must not save the rest as the item's file.
    EXPECT_TRUE(rig.stop.stopRequested());
    EXPECT_EQ(rig.site.calls, (Items{"end-load-more", "blank"}));
}

TEST(StopRequest, OnlyAStopRequestOfOneStopsTheCopy) {
    const struct {
        int killall; // -1: not written
        bool stops;
    } cases[] = {{-1, false}, {0, false}, {2, false}, {1, true}};
    for (const auto &c : cases) {
        RunRig rig;
        if (c.killall >= 0)
            rig.writeShared("killall", c.killall);
        StopSignals stopSignals(*rig.context, false);
        EXPECT_EQ(stopSignals.checkStopRequest(), c.stops) << c.killall;
        EXPECT_EQ(rig.stop.stopRequested(), c.stops) << c.killall;
        EXPECT_EQ(rig.window.quitRequests, c.stops ? 1 : 0) << c.killall;
    }
}

TEST(HeartbeatTest, AWorkerReportsEverySecond) {
    RunRig rig;
    Heartbeat heartbeat(*rig.context, false);
    rig.writeShared("is_run", 0);
    heartbeat.tick();
    EXPECT_EQ(rig.shared("is_run"), 1);
}

TEST(HeartbeatTest, TheMainCopyCountsSilentSecondsAndResetsTheValue) {
    RunRig rig;
    Heartbeat heartbeat(*rig.context, true);
    // The value seen at each tick (-1: never written) and the count after it.
    const struct { int beat, silent; } ticks[] = {{-1, 1}, {0, 2}, {1, 0}, {0, 1}, {1, 0}, {1, 0}};
    for (const auto &t : ticks) {
        if (t.beat >= 0)
            rig.writeShared("is_run", t.beat);
        heartbeat.tick();
        EXPECT_EQ(rig.session.silentSeconds, t.silent);
        EXPECT_EQ(rig.shared("is_run"), 0);
    }
}

TEST(HeartbeatTest, TheMainCopyStopsListeningAfterThirtySilentSecondsOnlyOutsideARun) {
    RunRig rig;
    Heartbeat heartbeat(*rig.context, true);
    rig.session.monitoring = true;
    heartbeat.start();
    for (int i = 0; i < 40; ++i)
        heartbeat.tick();
    EXPECT_EQ(rig.session.silentSeconds, 40); // the monitor needs the full count during a run
    EXPECT_TRUE(heartbeat.isRunning());

    rig.session.monitoring = false;
    rig.session.silentSeconds = 29;
    heartbeat.tick();
    EXPECT_TRUE(heartbeat.isRunning());
    heartbeat.tick();
    EXPECT_FALSE(heartbeat.isRunning());
    EXPECT_EQ(rig.session.silentSeconds, 31);
}

} // namespace
} // namespace quorrel::test
