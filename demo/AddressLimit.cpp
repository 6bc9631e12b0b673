#include "AddressLimit.h"

namespace demo {

AddressLimit::AddressLimit(int perSecond) : perSecond_(perSecond) {}

bool AddressLimit::admit(const std::string &address, long long nowMs) {
    if (perSecond_ <= 0)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    forgetIdle(nowMs);
    std::deque<long long> &times = admitted_[address];
    while (!times.empty() && times.front() <= nowMs - kWindowMs)
        times.pop_front();
    if (static_cast<int>(times.size()) >= perSecond_)
        return false;
    times.push_back(nowMs);
    return true;
}

std::size_t AddressLimit::addressesKept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return admitted_.size();
}

// At most once a window, so that a busy site does not walk the whole table on every request.
void AddressLimit::forgetIdle(long long nowMs) {
    if (nowMs - lastSweepMs_ < kWindowMs)
        return;
    lastSweepMs_ = nowMs;
    for (auto it = admitted_.begin(); it != admitted_.end();) {
        if (it->second.empty() || it->second.back() <= nowMs - kWindowMs)
            it = admitted_.erase(it);
        else
            ++it;
    }
}

} // namespace demo
