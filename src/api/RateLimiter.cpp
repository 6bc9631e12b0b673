/*
 * Keeps the times of recently counted requests in a deque, oldest first. acquire drops entries
 * older than a window and records a new one if fewer than perSecond remain; otherwise it waits for
 * the oldest entry to expire and checks again. settle moves the newest entry up to the moment its
 * answer came. SteadyClock and PumpWait build the clock and wait the limiter is given.
 */
#include "api/RateLimiter.h"

#include "site/MessageWait.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace quorrel::api {

RateLimiter::RateLimiter(int perSecond, Clock clock, Wait wait)
    : perSecond_(std::max(1, perSecond)), clock_(std::move(clock)), wait_(std::move(wait)) {}

void RateLimiter::setPerSecond(int perSecond) { perSecond_ = std::max(1, perSecond); }

bool RateLimiter::acquire() {
    for (;;) {
        const long long now = clock_();
        // A request counted at t leaves the second at t + window; the site forgets it only when
        // strictly more than a window has passed.
        while (!recent_.empty() && now - recent_.front() > kWindowMs)
            recent_.pop_front();
        if (static_cast<int>(recent_.size()) < perSecond_) {
            recent_.push_back(now);
            return true;
        }
        // With 3 per second, entries [0, 200, 400] and now 500, nothing has expired, so due is
        // 1001 and the wait is 501 ms; at 1001 the entry at 0 is dropped and the request fits.
        const long long due = recent_.front() + kWindowMs + 1;
        if (!wait_(static_cast<int>(std::max<long long>(1, due - now))))
            return false;
    }
}

void RateLimiter::settle() {
    if (!recent_.empty())
        recent_.back() = std::max(recent_.back(), clock_());
}

RateLimiter::Clock SteadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

RateLimiter::Wait PumpWait(MessagePump &pump, const StopFlag &stop) {
    return [&pump, &stop](int milliseconds) {
        return !WaitWhileHandlingMessages(
            pump, [&stop] { return stop.stopRequested(); }, milliseconds);
    };
}

} // namespace quorrel::api
