#pragma once

// What the run modules of one copy share: the window's services and the state of a run.

#include "core/StopRequest.h"

#include <QDateTime>
#include <functional>

namespace quorrel {

class MessagePump;
class Reporter;
class RunProtocol;
class RunSite;
class RunWindow;
struct RunState;

// The steps of a run's stage gauge: the controller advances it from the sign-in to the start of
// the workers, the monitor through the end of the run, which sets it full.
inline constexpr int kRunStageCount = 13;

// State of the run machinery beyond the run's own lists.
struct RunSession {
    // The main copy is closing: the monitor touches nothing any more.
    bool closing = false;
    // The monitor watches a run (from the end of the start to completion).
    bool monitoring = false;
    // The monitor completes a run (the report, the joins, the cities, the lists): a stop asked
    // for meanwhile lets the files be finished.
    bool completing = false;
    // Consecutive heartbeat ticks of the main copy without a sign of any worker.
    int silentSeconds = 0;
    // The delay saved for the workers of the run: they sleep through it without a heartbeat,
    // whatever the field holds later.
    int workerDelayMs = 0;
};

struct RunContext {
    RunProtocol &protocol;
    Reporter &reporter;
    MessagePump &pump;
    RunWindow &window;
    RunSite &site;
    RunState &state;
    StopRequest &stop;
    RunSession &session;
    std::function<QDateTime()> clock; // empty: the system clock
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    bool stopRequested() const { return stop.stopRequested(); }
};

} // namespace quorrel
