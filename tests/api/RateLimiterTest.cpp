// The limiter on a clock of the test's own: when each request may go, given when it was asked for.

#include "api/RateLimiter.h"
#include "site/EventLoopPump.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

using quorrel::api::RateLimiter;

namespace {

struct FakeClock {
    long long now = 0;
    std::vector<int> waits;
    bool cutShort = false;
    RateLimiter limiter(int perSecond) {
        return RateLimiter(
            perSecond, [this] { return now; },
            [this](int ms) {
                waits.push_back(ms);
                if (cutShort)
                    return false;
                now += ms;
                return true;
            });
    }
};

TEST(RateLimiter, LetsAtMostNRequestsIntoAnySlidingSecond) {
    struct Case {
        const char *name;
        int perSecond;
        std::vector<long long> askedAt;
        std::vector<long long> sentAt;
    };
    const Case cases[] = {
        {"a burst waits for the second's first request to leave", 3, {0, 0, 0, 0, 0}, {0, 0, 0, 1001, 1001}},
        {"the window slides with each request", 3, {0, 500, 900, 950, 1000}, {0, 500, 900, 1001, 1501}},
        {"spaced requests never wait", 2, {0, 600, 1200, 1800}, {0, 600, 1200, 1800}},
        {"one a second", 1, {0, 10, 20}, {0, 1001, 2002}},
        {"below one counts as one", 0, {0, 0}, {0, 1001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        RateLimiter limiter = clock.limiter(c.perSecond);
        std::vector<long long> sent;
        for (long long at : c.askedAt) {
            clock.now = std::max(clock.now, at);
            ASSERT_TRUE(limiter.acquire());
            sent.push_back(clock.now);
        }
        EXPECT_EQ(sent, c.sentAt);
    }
}

TEST(RateLimiter, CountsARequestFromItsAnswerAndLetsARateBeChanged) {
    FakeClock clock;
    RateLimiter limiter = clock.limiter(2);
    ASSERT_TRUE(limiter.acquire()); // sent at 0, answered at 400: the site saw it at most then
    clock.now = 400;
    limiter.settle();
    ASSERT_TRUE(limiter.acquire());
    ASSERT_TRUE(limiter.acquire());
    EXPECT_EQ(clock.now, 1401);

    limiter.setPerSecond(5);
    EXPECT_EQ(limiter.perSecond(), 5);
    clock.waits.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(limiter.acquire());
    EXPECT_TRUE(clock.waits.empty());
}

TEST(RateLimiter, AWaitCutShortCountsNothing) {
    FakeClock clock;
    RateLimiter limiter = clock.limiter(1);
    ASSERT_TRUE(limiter.acquire());
    clock.cutShort = true;
    EXPECT_FALSE(limiter.acquire());
    EXPECT_EQ(clock.waits.size(), 1U);
    clock.cutShort = false;
    ASSERT_TRUE(limiter.acquire());
    EXPECT_EQ(clock.now, 1001); // only the one request counted before
}

// The real wait: it ends when its time is up although no message comes meanwhile (a guard timer
// ends a wait that overruns), and at once when a stop is asked for.
TEST(RateLimiter, PumpWaitEndsOnTimeOrAtAStop) {
    struct Stop : quorrel::StopFlag {
        bool stopped = false;
        bool stopRequested() const override { return stopped; }
    } stop;
    quorrel::EventLoopPump pump;
    const RateLimiter::Wait wait = quorrel::api::PumpWait(pump, stop);
    for (int i = 0; i < 5; ++i) {
        QTimer guard;
        guard.start(3000);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(wait(300));
        EXPECT_GE(clock.elapsed(), 300);
        EXPECT_LT(clock.elapsed(), 1000);
    }
    stop.stopped = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(wait(5000));
    EXPECT_LT(clock.elapsed(), 1000);
}

} // namespace
