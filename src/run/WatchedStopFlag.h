#pragma once

// The stop flag a worker's harvest asks, row by row and before it saves: besides the copy's own
// stop it has the shared store looked at, at most once per interval. A worker frozen for a
// while and then resumed so learns that its run has ended before it saves anything.

#include "core/StopRequest.h"

#include <QElapsedTimer>

#include <functional>

namespace quorrel {

class WatchedStopFlag : public StopFlag {
public:
    // look: reads the shared state and requests own's stop when the run is over for this copy;
    // empty for a copy that only has its own stop (the main copy).
    WatchedStopFlag(StopRequest &own, std::function<void()> look, int intervalMs = 1000);

    bool stopRequested() const override;

private:
    StopRequest &own_;
    std::function<void()> look_;
    int intervalMs_;
    mutable QElapsedTimer sinceLook_;
};

} // namespace quorrel
