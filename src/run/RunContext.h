#pragma once

// What the run modules of one copy share: the window's services and the state of a run.

#include <QDateTime>

#include <functional>

namespace quorrel {

class MessagePump;
class RegistryStore;
class Reporter;
class RunSite;
class RunWindow;
struct MainState;

// State of the run machinery beyond the window's shared lists.
struct RunSession {
    // The main window is closing: the monitor touches nothing any more.
    bool closing = false;
    // The monitor watches a run (from the end of RunApp to completion).
    bool monitoring = false;
    // Consecutive heartbeat ticks of the main copy without a sign of any worker.
    int silentSeconds = 0;
    // The delay saved for the workers of the run: they sleep through it without a heartbeat,
    // whatever the field holds later.
    int workerDelayMs = 0;
};

struct RunContext {
    RegistryStore &store;
    Reporter &reporter;
    MessagePump &pump;
    RunWindow &window;
    RunSite &site;
    MainState &state; // ProgramFolder, DestFolder, RunStartTime, WorkItems
    int &tag;         // the window's Tag: 666 = stop requested; a worker counts its items here
    RunSession &session;
    std::function<QDateTime()> clock; // empty: the system clock

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    bool stopRequested() const { return tag == kStopTag; }

    static constexpr int kStopTag = 666;
};

} // namespace quorrel
