// The passes of the load-more cycle and its pulse, over a scripted page: what ends a cycle and
// how, the pauses, the caller's steps and the reports.

#include "site/PulsedLoadMore.h"
#include "support/FakeSite.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace quorrel::test {
namespace {

// A page whose load-more element shows the given display values one check after another (the
// last one repeating), and whose size grows by `growth` elements per pass.
class ScriptedPage : public Browser {
public:
    bool present = true;
    bool noDocument = false;
    bool displayThrows = false;
    std::vector<QString> displays{QStringLiteral("none")};
    long long size = 100;
    int growth = 0;
    int reloadEvery = 0;     // the page reloads after this many checks and regrows
    qint64 *clock = nullptr; // when set, each check takes siteMs of it
    int siteMs = 0;

    int finds = 0;
    int checks = 0;
    std::vector<std::string> navigations;
    int waitDepth = 0, deepestWait = 0;
    std::function<void()> duringWait;

    void navigateTo(const std::string &address) override { navigations.push_back(address); }
    bool waitForPage() override {
        deepestWait = std::max(deepestWait, ++waitDepth);
        if (duringWait)
            duringWait();
        --waitDepth;
        return true;
    }
    void openPage(const std::string &address) override { address_ = address; }
    void submitForm(const std::string &address, const std::string &) override { address_ = address; }
    bool lastLoadFailed() const override { return false; }
    const std::string &pageAddress() const override { return address_; }
    std::string readPageText() override { return {}; }
    std::optional<Element> findElement(const std::string &name) override {
        ++finds;
        if (noDocument)
            throw Error("no document");
        return present ? std::optional<Element>(Element{name}) : std::nullopt;
    }
    std::string elementHtml(const Element &) override { return {}; }
    QString elementDisplay(const Element &) override {
        if (displayThrows)
            throw Error("unreadable");
        const QString display = displays[std::min<std::size_t>(checks, displays.size() - 1)];
        ++checks;
        if (clock)
            *clock += siteMs;
        size = reloadEvery > 0 ? 100 + growth * (checks % reloadEvery) : size + growth;
        return display;
    }
    void runPageScript(const std::string &) override {}
    void scrollBrowserToBottom() override {}
    void stopLoading() override {}
    void scrollUnderCursor(int) override {}
    void clearCookies() override {}
    bool waitForCookie(const std::string &, int) override { return true; }

private:
    std::string address_ = "http://site/topic-1_2#bt_load_more";
};

class Pump : public MessagePump {
public:
    std::function<void()> onPending;
    std::vector<int> pauses;
    bool realSleep = false;
    qint64 *clock = nullptr; // when set, a pause takes its time on it
    void processPendingMessages() override {
        if (onPending)
            onPending();
        QCoreApplication::processEvents();
    }
    void handleOneMessage() override { processPendingMessages(); }
    void sleepBlocking(int ms) override {
        pauses.push_back(ms);
        if (clock)
            *clock += ms;
        if (realSleep)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
};

struct Stop : StopFlag {
    bool requested = false;
    bool stopRequested() const override { return requested; }
};

class LoadMorePasses : public ::testing::Test {
protected:
    ScriptedPage page;
    Pump pump;
    Stop stop;
    FakeReporter reporter;
    std::unique_ptr<PulsedLoadMore> current; // the cycle under test; it owns the pulse
    QTimer &pulse() { return current->pulseTimer(); }
    int before = 0, after = 0;
    std::vector<QString> visible;

    PulsedLoadMore *cycle(int boundMs = 60000) {
        current = std::make_unique<PulsedLoadMore>(
            page, pump, stop, reporter, nullptr, [this] { return page.size; }, LoadMoreLimits{boundMs});
        return current.get();
    }
    LoadMoreSteps steps(int pauseMs = 100) {
        LoadMoreSteps s;
        s.element = "bt_load_more";
        s.pauseMs = pauseMs;
        s.beforeCheck = [this] { ++before; };
        s.whileVisible = [this](const QString &display) { visible.push_back(display); };
        s.afterCheck = [this] { ++after; };
        return s;
    }
};

TEST_F(LoadMorePasses, AnElementHiddenFromTheStartTakesOnePassAndOnePause) {
    EXPECT_EQ(cycle()->loadMoreCycle(steps(250)), CycleResult::Completed);
    EXPECT_EQ(pump.pauses, std::vector<int>{250});
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(visible.empty());
    EXPECT_FALSE(pulse().isActive());
    EXPECT_TRUE(reporter.shown.empty());
}

TEST_F(LoadMorePasses, VisiblePassesRunTheCallersStepsUntilNoneHidesTheElement) {
    page.displays = {"", "block", "nones", "no ne", "none"};
    EXPECT_EQ(cycle()->loadMoreCycle(steps()), CycleResult::Completed);
    EXPECT_EQ(visible, (std::vector<QString>{"", "block", "nones", "no ne"}));
    EXPECT_EQ(before, 5);
    EXPECT_EQ(after, 5);
    EXPECT_EQ(pump.pauses.size(), 5u);
}

// A page may write the keyword in any case and with blanks around it (an inline style as typed).
TEST_F(LoadMorePasses, NoneInAnyCaseAndWithBlanksHidesTheElement) {
    for (const char *hidden : {"NONE", "None", " none ", "\tNone\n"}) {
        ScriptedPage fresh;
        fresh.displays = {"block", QString::fromLatin1(hidden), "block"};
        page = fresh;
        visible.clear();
        // A short bound: an element that stays "visible" ends there, with a notice.
        EXPECT_EQ(cycle(500)->loadMoreCycle(steps()), CycleResult::Completed) << hidden;
        EXPECT_EQ(visible.size(), 1u) << hidden; // the first pass only
        EXPECT_FALSE(pulse().isActive()) << hidden;
        EXPECT_TRUE(reporter.shown.empty()) << hidden;
    }
}

TEST_F(LoadMorePasses, AStopEndsTheCycleAtOnceAndLeavesThePulseRunning) {
    struct Case {
        const char *what;
        bool stopBefore;
        bool endsThePulseToo; // the main copy's closing does both
    };
    for (const Case c : {Case{"stop already requested", true, false}, Case{"stop during a pass", false, false},
                         Case{"main window closed during a pass", false, true}}) {
        ScriptedPage fresh;
        fresh.displays = {"block"};
        page = fresh;
        stop.requested = c.stopBefore;
        int pending = 0;
        pump.onPending = [&] {
            if (++pending == 2) {
                stop.requested = true;
                if (c.endsThePulseToo)
                    pulse().stop();
            }
        };
        EXPECT_EQ(cycle()->loadMoreCycle(steps()), CycleResult::Abandoned) << c.what;
        EXPECT_EQ(pulse().isActive(), !c.endsThePulseToo) << c.what;
        if (c.stopBefore) {
            EXPECT_EQ(page.finds, 0) << c.what;
        }
        stop.requested = false;
    }
}

// The site has not hidden the element: what was loaded may be only part of the list.
TEST_F(LoadMorePasses, ClosingAWorkerWindowEndsTheCycleAsCut) {
    page.displays = {"block"};
    int pending = 0;
    pump.onPending = [&] {
        if (++pending == 3)
            pulse().stop();
    };
    EXPECT_EQ(cycle()->loadMoreCycle(steps()), CycleResult::Cut);
}

TEST_F(LoadMorePasses, AnErrorInAPassIsShownWithTheElementNameAndTheCycleGoesOn) {
    page.displayThrows = true;
    int passes = 0;
    pump.onPending = [&] {
        if (++passes == 4) // cycle start + three passes
            page.displayThrows = false;
    };
    EXPECT_EQ(cycle()->loadMoreCycle(steps()), CycleResult::Completed);
    EXPECT_EQ(reporter.count("Ошибка при обращении к элементу!"), 2);
    EXPECT_EQ(reporter.shown.front().second, "bt_load_more");
    EXPECT_EQ(pump.pauses.size(), 3u);
}

TEST_F(LoadMorePasses, NoDocumentReachesTheCallerWithThePulseLeftRunning) {
    page.noDocument = true;
    EXPECT_THROW(cycle()->loadMoreCycle(steps()), Error);
    EXPECT_TRUE(pulse().isActive());
}

TEST_F(LoadMorePasses, APageThatStopsChangingEndsAtTheBound) {
    struct Case {
        const char *what;
        bool present;
        int reloadEvery;
        const char *notice;
    };
    const Case cases[] = {
        {"element never there", false, 0, "Элемент \"bt_load_more\" не найден за 1 с: загрузка закончена"},
        {"element never hidden", true, 0,
         "Страница не менялась 1 с, элемент \"bt_load_more\" не скрыт: загрузка закончена"},
        {"page reloads again and again", true, 3,
         "Страница не менялась 1 с, элемент \"bt_load_more\" не скрыт: загрузка закончена"},
    };
    for (const Case &c : cases) {
        ScriptedPage fresh;
        fresh.present = c.present;
        fresh.displays = {"block"};
        fresh.reloadEvery = c.reloadEvery;
        fresh.growth = c.reloadEvery > 0 ? 20 : 0;
        page = fresh;
        reporter.shown.clear();
        pump.pauses.clear();
        pump.realSleep = true;

        EXPECT_EQ(cycle(300)->loadMoreCycle(steps(20)), CycleResult::Cut) << c.what;
        EXPECT_FALSE(pulse().isActive()) << c.what;
        ASSERT_EQ(reporter.shown.size(), 1u) << c.what;
        EXPECT_EQ(reporter.shown[0].first, Cp1251("Это не ошибка!"));
        EXPECT_EQ(reporter.shown[0].second, Cp1251(c.notice));
        if (!c.present) {
            EXPECT_TRUE(pump.pauses.empty()) << "a pass without the element does not pause";
        }
    }
}

TEST_F(LoadMorePasses, APageThatKeepsGrowingIsNotCutOffByTheBound) {
    page.displays = std::vector<QString>(40, "block");
    page.displays.push_back("none");
    page.growth = 20;
    pump.realSleep = true;
    // 41 passes of 20 ms each last far longer than the bound of 100 ms.
    EXPECT_EQ(cycle(100)->loadMoreCycle(steps(20)), CycleResult::Completed);
    EXPECT_EQ(visible.size(), 40u);
    EXPECT_TRUE(reporter.shown.empty());
}

// The pause of each pass is the user's delay, which may well outlast the bound: beyond a pulse
// interval it only holds the site up, so the bound must not count it.
TEST_F(LoadMorePasses, ThePausesBeyondAPulseIntervalDoNotCountTowardsTheBound) {
    struct Case {
        const char *what;
        bool realClock;    // the cycle's own clock, real pauses and a pulse of 100 ms
        int pauseMs;       // of each pass
        int siteMs;        // the site's time in each pass, on the test's clock
        int visiblePasses; // before the element is hidden; -1: never
        int boundMs;
        CycleResult expected;
        std::size_t passesSeen;
    };
    const Case cases[] = {
        {"a delay past the bound, real time", true, 400, 0, 3, 300, CycleResult::Completed, 3},
        {"a delay twice the bound", false, 60000, 10, 10, 30000, CycleResult::Completed, 10},
        // 1 s of the site's and 2 s of the pause (a pulse interval) a pass: 6 s after the first.
        {"the site's time reaches the bound", false, 60000, 1000, -1, 5000, CycleResult::Cut, 3},
    };
    for (const Case &c : cases) {
        ScriptedPage fresh;
        fresh.displays = std::vector<QString>(c.visiblePasses < 0 ? 1 : c.visiblePasses, "block");
        if (c.visiblePasses >= 0)
            fresh.displays.push_back("none");
        qint64 now = 0;
        if (!c.realClock) {
            fresh.clock = &now;
            fresh.siteMs = c.siteMs;
        }
        page = fresh;
        pump = Pump();
        pump.realSleep = c.realClock;
        pump.clock = c.realClock ? nullptr : &now;
        reporter.shown.clear();
        visible.clear();
        PulsedLoadMore *loadMore = cycle(c.boundMs);
        if (c.realClock)
            loadMore->pulseTimer().setInterval(100);
        else
            loadMore->setClock([&now] { return now; });

        EXPECT_EQ(loadMore->loadMoreCycle(steps(c.pauseMs)), c.expected) << c.what;
        EXPECT_EQ(visible.size(), c.passesSeen) << c.what;
        EXPECT_EQ(reporter.shown.size(), c.expected == CycleResult::Cut ? 1u : 0u) << c.what;
    }
}

TEST_F(LoadMorePasses, ThePulseReopensThePageAtItsAddressAndNeverNests) {
    page.displays = {"block"};
    int stopChecks = 0;
    PulsedLoadMore loadMore(
        page, pump, stop, reporter, [&] { ++stopChecks; }, [this] { return page.size; }, LoadMoreLimits{60000});
    loadMore.pulseTimer().setInterval(5);
    // Each wait for a page lasts 30 ms of handled messages, so later ticks fall inside it.
    page.duringWait = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    pump.onPending = [&] {
        if (loadMore.pulses() >= 3)
            stop.requested = true;
    };
    EXPECT_EQ(loadMore.loadMoreCycle(steps(1)), CycleResult::Abandoned);
    EXPECT_GE(loadMore.pulses(), 3);
    EXPECT_EQ(stopChecks, loadMore.pulses());
    EXPECT_EQ(page.navigations.size(), static_cast<std::size_t>(loadMore.pulses()));
    EXPECT_EQ(page.navigations.front(), "http://site/topic-1_2#bt_load_more");
    EXPECT_EQ(page.deepestWait, 1);
}

// Another copy makes the site wait while a cycle runs: no further portion is asked for and the
// page is not opened again until the pause is over, the pulse keeps trying meanwhile, and the
// pause counts against no bound. A stop during the pause abandons the cycle.
TEST_F(LoadMorePasses, TheSitesPauseHoldsEveryPassAndPulseUntilItIsOver) {
    struct TimedPage : ScriptedPage {
        QElapsedTimer clock;
        std::vector<qint64> checkedAt, openedAt;
        std::function<void()> onCheck;
        QString elementDisplay(const Element &element) override {
            checkedAt.push_back(clock.elapsed());
            if (onCheck)
                onCheck();
            return ScriptedPage::elementDisplay(element);
        }
        void navigateTo(const std::string &address) override {
            openedAt.push_back(clock.elapsed());
            ScriptedPage::navigateTo(address);
        }
    };
    // The site is paused from the first check for 400 ms, twice the bound.
    struct Pause : SitePauseWait {
        QElapsedTimer *clock = nullptr;
        qint64 from = -1, until = -1;
        bool stopInPause = false;
        int waits = 0;
        bool waitOutSitePause() override {
            if (from < 0 || clock->elapsed() >= until)
                return true;
            ++waits;
            if (stopInPause)
                return false;
            while (clock->elapsed() < until)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            return true;
        }
    };
    for (const bool stopInPause : {false, true}) {
        SCOPED_TRACE(stopInPause ? "stopped in the pause" : "the pause ends");
        TimedPage timed;
        timed.displays = {"block", "block", "block", "none"};
        Pause pause;
        pause.clock = &timed.clock;
        pause.stopInPause = stopInPause;
        timed.onCheck = [&] {
            if (pause.from < 0) {
                pause.from = timed.clock.elapsed();
                pause.until = pause.from + 400;
            }
        };
        timed.clock.start();
        pump.realSleep = true;
        PulsedLoadMore loadMore(
            timed, pump, stop, reporter, nullptr, [&timed] { return timed.size; }, LoadMoreLimits{200});
        loadMore.setSitePause(&pause);
        loadMore.pulseTimer().setInterval(20);

        const CycleResult result = loadMore.loadMoreCycle(steps(5));
        EXPECT_GE(pause.waits, 1);
        if (stopInPause) {
            EXPECT_EQ(result, CycleResult::Abandoned);
            EXPECT_EQ(timed.checkedAt.size(), 1u);
            continue;
        }
        EXPECT_EQ(result, CycleResult::Completed);
        ASSERT_EQ(timed.checkedAt.size(), 4u);
        for (std::size_t i = 1; i < timed.checkedAt.size(); ++i)
            EXPECT_GE(timed.checkedAt[i], pause.until) << "a portion asked for in the pause";
        for (const qint64 at : timed.openedAt)
            EXPECT_TRUE(at < pause.from || at >= pause.until) << "the page opened again in the pause, at " << at;
        EXPECT_GE(pause.waits, 2); // the pass, and the pulse that came in the pause, both waited
        EXPECT_TRUE(reporter.shown.empty());
    }
}

TEST(LoadMorePulse, ThePulseIsTwoSecondsApartAndIdleUntilACycle) {
    ScriptedPage page;
    Pump pump;
    Stop stop;
    FakeReporter reporter;
    PulsedLoadMore loadMore(page, pump, stop, reporter, nullptr, nullptr);
    EXPECT_EQ(loadMore.pulseTimer().interval(), 2000);
    EXPECT_FALSE(loadMore.pulseTimer().isActive());
}

} // namespace
} // namespace quorrel::test
