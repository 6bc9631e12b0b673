// Closing the window, the stop check and the heartbeat between the copies.

#include "RunFakes.h"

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
    StopSignals stopSignals(*rig.context, true, &launcher);
    EXPECT_TRUE(stopSignals.FormCloseQuery());
    EXPECT_EQ(rig.window.events, (Items{"timer2-off", "monitor-off", "save-settings"}));
    EXPECT_EQ(rig.shared("killall"), 1);
    EXPECT_EQ(rig.tag, RunContext::kStopTag);
    EXPECT_TRUE(rig.session.closing);
    EXPECT_EQ(rig.site.calls, (Items{"blank"}));
    EXPECT_TRUE(rig.reporter.logged.empty());
    EXPECT_EQ(launcher.ends, 0);
}

TEST(Closing, SettingsThatCannotBeSavedDoNotKeepTheStopFromTheWorkers) {
    RunRig rig;
    rig.window.onSaveSettings = [] { throw Error("Unable to write to /ro/tools.ini"); };
    StopSignals stopSignals(*rig.context, true);
    EXPECT_TRUE(stopSignals.FormCloseQuery());
    ASSERT_EQ(rig.reporter.logged.size(), 1u);
    EXPECT_EQ(rig.reporter.logged[0], Cp1251("Настройки не сохранены: ") + "Unable to write to /ro/tools.ini");
    EXPECT_EQ(rig.shared("killall"), 1);
    EXPECT_EQ(rig.tag, RunContext::kStopTag);
}

TEST(Closing, AWorkerWindowStopsOnlyItsOwnCopy) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, false);
    EXPECT_TRUE(stopSignals.FormCloseQuery());
    EXPECT_EQ(rig.window.events, (Items{"timer2-off"}));
    EXPECT_EQ(rig.shared("killall"), -1);
    // Its page is blanked: a harvest under way must not save the rest as the item's file.
    EXPECT_EQ(rig.tag, RunContext::kStopTag);
    EXPECT_EQ(rig.site.calls, (Items{"blank"}));
}

TEST(StopCheck, OnlyAStopRequestOfOneStopsTheCopy) {
    const struct {
        int killall; // -1: not written
        bool stops;
    } cases[] = {{-1, false}, {0, false}, {2, false}, {1, true}};
    for (const auto &c : cases) {
        RunRig rig;
        if (c.killall >= 0)
            rig.writeShared("killall", c.killall);
        StopSignals stopSignals(*rig.context, false);
        EXPECT_EQ(stopSignals.StopCheck(), c.stops) << c.killall;
        EXPECT_EQ(rig.tag, c.stops ? RunContext::kStopTag : 0) << c.killall;
        EXPECT_EQ(rig.window.quitRequests, c.stops ? 1 : 0) << c.killall;
    }
}

TEST(Heartbeat, AWorkerReportsEverySecond) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, false);
    rig.writeShared("is_run", 0);
    stopSignals.Timer6Timer();
    EXPECT_EQ(rig.shared("is_run"), 1);
}

TEST(Heartbeat, TheMainCopyCountsSilentSecondsAndResetsTheValue) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, true);
    // The value seen at each tick (-1: never written) and the count after it.
    const struct {
        int beat, silent;
    } ticks[] = {{-1, 1}, {0, 2}, {1, 0}, {0, 1}, {1, 0}, {1, 0}};
    for (const auto &t : ticks) {
        if (t.beat >= 0)
            rig.writeShared("is_run", t.beat);
        stopSignals.Timer6Timer();
        EXPECT_EQ(rig.session.silentSeconds, t.silent);
        EXPECT_EQ(rig.shared("is_run"), 0);
    }
}

TEST(Heartbeat, TheMainCopyStopsListeningAfterThirtySilentSecondsOnlyOutsideARun) {
    RunRig rig;
    StopSignals stopSignals(*rig.context, true);
    rig.session.monitoring = true;
    for (int i = 0; i < 40; ++i)
        stopSignals.Timer6Timer();
    EXPECT_EQ(rig.session.silentSeconds, 40); // the monitor needs the full count during a run
    EXPECT_TRUE(rig.window.heartbeatRunning);

    rig.session.monitoring = false;
    rig.session.silentSeconds = 29;
    stopSignals.Timer6Timer();
    EXPECT_TRUE(rig.window.heartbeatRunning);
    stopSignals.Timer6Timer();
    EXPECT_FALSE(rig.window.heartbeatRunning);
    EXPECT_EQ(rig.session.silentSeconds, 31);
}

} // namespace
} // namespace quorrel::test
