#pragma once

// Stopping and the heartbeat: the closing of the window, the stop check of the worker driver and
// of the load-more pulse, and the once-a-second sign of life between the copies.

#include "run/RunContext.h"
#include "run/WorkerLauncher.h"

namespace quorrel {

class StopSignals {
public:
    // mainCopy: the copy the user started (it writes the stop request and watches the
    // heartbeat). launcher: the main copy's workers, ended directly should the stop request
    // fail to reach them; may be null.
    StopSignals(RunContext &context, bool mainCopy, WorkerLauncher *launcher = nullptr);

    // The window is about to close: the main copy saves the settings, writes "killall" = 1 and
    // marks itself stopping; a worker only marks itself stopping (its harvest under way ends
    // unsaved, its item pending); both roles end a load-more cycle and blank the page. A settings
    // file that cannot be written is reported and does not keep the stop from the workers.
    // Always true: closing is never refused.
    bool FormCloseQuery();

    // Reads "killall"; when it is 1, Tag := 666 and the copy is told to end. True on a stop.
    // A failed read counts as no stop (it is read again a second later).
    bool StopCheck();

    // Timer6: a worker writes "is_run" = 1; the main copy reads it, counts the seconds
    // without it and writes 0. Outside a run the main copy's timer stops after 30 silent
    // seconds; a run starts it again.
    void Timer6Timer();

    // Silent seconds after which the monitor gives up on the workers: 30, or twice the user's
    // delay when that is longer (a worker sleeps through its delay without a heartbeat).
    static int SilenceBoundSeconds(int delayMs);

private:
    RunContext &c_;
    bool mainCopy_;
    WorkerLauncher *launcher_;
};

} // namespace quorrel
