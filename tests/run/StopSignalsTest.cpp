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
    EXPECT_TRUE(rig.protocol->isStopRequested());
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
    EXPECT_TRUE(rig.protocol->isStopRequested());
    EXPECT_TRUE(rig.stop.stopRequested());
}

// A second main copy, opened while another runs, must not stop that run's workers when it
// closes; a copy that has started workers of its own stops them even before it watches them.
TEST(Closing, OnlyTheCopyWhoseRunIsUnderWayRequestsTheStop) {
    const struct {
        const char *name;
        bool monitoring;
        bool workersStarted;
        bool stopsWorkers;
    } cases[] = {
        {"idle", false, false, false},
        {"watching its run", true, false, true},
        {"still starting its workers", false, true, true},
    };
    for (const auto &c : cases) {
        RunRig rig;
        FakeLauncher launcher;
        if (c.workersStarted)
            launcher.start({QStringLiteral("a"), QStringLiteral("album-1_1;")});
        rig.session.monitoring = c.monitoring;
        StopSignals stopSignals(*rig.context, true, nullptr, &launcher);
        stopSignals.prepareToClose();
        EXPECT_EQ(rig.protocol->isStopRequested(), c.stopsWorkers) << c.name;
        EXPECT_TRUE(rig.window.saw("save-settings")) << c.name;
        EXPECT_TRUE(rig.stop.stopRequested()) << c.name;
    }
}

TEST(Closing, AWorkerWindowStopsOnlyItsOwnCopy) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, false);
    stopSignals.prepareToClose();
    EXPECT_TRUE(rig.window.events.empty());
    EXPECT_FALSE(rig.protocol->isStopRequested());
    // Its page is blanked: a harvest under way must not save the rest as the item's file.
    EXPECT_TRUE(rig.stop.stopRequested());
    EXPECT_EQ(rig.site.calls, (Items{"end-load-more", "blank"}));
}

// Which stored stop marks count as a request is pinned with the store's format.
TEST(StopRequest, OnlyARequestedStopStopsTheCopy) {
    for (const bool requested : {false, true}) {
        RunRig rig;
        if (requested)
            rig.protocol->requestStop();
        StopSignals stopSignals(*rig.context, false);
        EXPECT_EQ(stopSignals.checkStopRequest(), requested) << requested;
        EXPECT_EQ(rig.stop.stopRequested(), requested) << requested;
        EXPECT_EQ(rig.window.quitRequests, requested ? 1 : 0) << requested;
    }
}

TEST(HeartbeatTest, AWorkerReportsEverySecond) {
    RunRig rig;
    Heartbeat heartbeat(*rig.context, false);
    ASSERT_FALSE(rig.protocol->takeHeartbeat());
    heartbeat.tick();
    EXPECT_TRUE(rig.protocol->takeHeartbeat());
}

TEST(HeartbeatTest, TheMainCopyCountsSilentSecondsAndResetsTheValue) {
    RunRig rig;
    Heartbeat heartbeat(*rig.context, true);
    // Whether a worker beat before each tick, and the count after it.
    const struct {
        bool beat;
        int silent;
    } ticks[] = {{false, 1}, {false, 2}, {true, 0}, {false, 1}, {true, 0}, {true, 0}};
    for (const auto &t : ticks) {
        if (t.beat)
            rig.protocol->beat();
        heartbeat.tick();
        EXPECT_EQ(rig.session.silentSeconds, t.silent);
        EXPECT_FALSE(rig.protocol->takeHeartbeat()); // taken by the tick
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
