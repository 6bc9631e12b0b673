#pragma once

// At most N requests in any sliding second, as the API allows one token. The clock and the wait
// are given, so that tests run on a clock of their own.

#include "core/Host.h"

#include <deque>
#include <functional>

namespace quorrel::api {

class RateLimiter {
public:
    static constexpr int kDefaultPerSecond = 3;
    static constexpr int kWindowMs = 1000;

    using Clock = std::function<long long()>;           // milliseconds, never going back
    using Wait = std::function<bool(int milliseconds)>; // false: cut short (a stop)

    RateLimiter(int perSecond, Clock clock, Wait wait);

    // Requests allowed in a second; below 1 counts as 1.
    void setPerSecond(int perSecond);
    int perSecond() const { return perSecond_; }

    // Waits until one more request fits in the second, and counts it from now. False when the
    // wait was cut short: nothing is counted.
    bool acquire();
    // The request last counted got its answer: it counts from now, since the site saw it at some
    // moment before the answer, and the next second is measured from the latest such moment.
    void settle();

private:
    int perSecond_;
    Clock clock_;
    Wait wait_;
    std::deque<long long> recent_; // when the requests of the last second were counted
};

// A monotonic clock in milliseconds.
RateLimiter::Clock SteadyClock();
// A wait that handles messages and ends early once stop is asked for.
RateLimiter::Wait PumpWait(MessagePump &pump, const StopFlag &stop);

} // namespace quorrel::api
