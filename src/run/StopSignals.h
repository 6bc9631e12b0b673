#pragma once

// Stopping: the closing of a window, and the shared stop request that the worker driver and
// the load-more pulse check.

#include "run/RunContext.h"
#include "run/RunWatch.h"
#include "run/WorkerLauncher.h"

#include <optional>

namespace quorrel {

class ProgressMonitor;

class StopSignals {
public:
    // mainCopy: the copy the user started; it writes the shared stop request when it closes.
    // monitor: the main copy's, stopped first when it closes; may be null. launcher: the main
    // copy's workers, ended directly should the stop request fail to reach them; may be null.
    StopSignals(RunContext &context, bool mainCopy, ProgressMonitor *monitor = nullptr,
                WorkerLauncher *launcher = nullptr);

    // The window is about to close: the main copy saves the settings and, when a run of its own
    // is under way, requests the stop of its workers; both roles stop themselves (a worker's harvest under way ends
    // unsaved, its item pending), end a load-more cycle and blank the page. A settings file that cannot be written is
    // reported and does not keep the stop from the workers. Closing is never refused.
    void prepareToClose();

    // Reads the shared stop request; on a stop the copy stops and is told to end. True on a
    // stop. A failed read counts as no stop (it is read again a second later). A worker also
    // stops when its run is over for it (see RunWatch), and the log says why.
    bool checkStopRequest();

private:
    // This copy watches a run, or has started workers that may still run.
    bool runsWorkers();

    RunContext &c_;
    bool mainCopy_;
    ProgressMonitor *monitor_;
    WorkerLauncher *launcher_;
    std::optional<RunWatch> watch_; // a worker's
    bool goingNoted_ = false;
};

} // namespace quorrel
