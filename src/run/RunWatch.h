#pragma once

// A worker's watch over the run it was started for. The run goes on for the worker while the
// shared store still holds that run, not ended and not asked to stop, and the main copy that
// runs it is still alive. Otherwise the worker goes, and saves nothing more: nobody would join
// what it writes, or it would land among the files of another run.

#include "store/RunProtocol.h"

#include <optional>
#include <string>

namespace quorrel {

class RunWatch {
public:
    enum class Verdict {
        GoesOn,
        StopRequested, // the main copy asked its workers to stop
        Replaced,      // another run has begun since
        Ended,         // the main copy completed the run or gave up on its workers
        OwnerGone,     // the main copy is no longer running
    };

    explicit RunWatch(RunProtocol &protocol) : protocol_(protocol) {}

    // One look at the store (and at the main copy's process). The first look adopts the run
    // the store holds: workers are started after their run has been written. Throws when the
    // store cannot be read; the caller looks again later.
    Verdict check();

private:
    RunProtocol &protocol_;
    std::optional<RunIdentity> run_;
};

// What the log says when a worker goes for this reason (Windows-1251); empty for a stop
// request, which the user asked for.
std::string RunWatchNote(RunWatch::Verdict verdict);

} // namespace quorrel
