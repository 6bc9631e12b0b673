#pragma once

// The site's limit on page requests per client address: at most N within any one second (a
// sliding window, so no stretch of a second ever holds more, wherever it starts). A request
// beyond it is refused and does not count, so a client that waits gets through again. Addresses
// idle for longer than the window are forgotten, so the table holds only recent clients.

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace demo {

class AddressLimit {
public:
    // perSecond 0: every request is admitted and nothing is kept.
    explicit AddressLimit(int perSecond);

    // Whether a request from the address at nowMs (a monotonic clock) is served. Safe from any
    // thread.
    bool admit(const std::string &address, long long nowMs);

    // Addresses remembered now; never more than those heard from in the last two windows.
    std::size_t addressesKept() const;

    static constexpr long long kWindowMs = 1000;

private:
    void forgetIdle(long long nowMs);

    const int perSecond_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<long long>> admitted_; // times within the window
    long long lastSweepMs_ = 0;
};

} // namespace demo
