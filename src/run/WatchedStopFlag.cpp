#include "run/WatchedStopFlag.h"

namespace quorrel {

WatchedStopFlag::WatchedStopFlag(StopRequest &own, std::function<void()> look, int intervalMs)
    : own_(own), look_(std::move(look)), intervalMs_(intervalMs) {}

bool WatchedStopFlag::stopRequested() const {
    if (own_.stopRequested() || !look_)
        return own_.stopRequested();
    // The monotonic clock goes on while the process is stopped, so the first question after a
    // freeze always looks.
    if (!sinceLook_.isValid() || sinceLook_.elapsed() >= intervalMs_) {
        sinceLook_.start();
        look_();
    }
    return own_.stopRequested();
}

} // namespace quorrel
