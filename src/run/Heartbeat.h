#pragma once

// The once-a-second sign of life between the copies: a worker beats, the main copy takes the
// beat and counts the seconds without one. Outside a run the main copy stops listening after 30
// silent seconds; a run starts it again.

#include "run/RunContext.h"

#include <QTimer>

namespace quorrel {

class Heartbeat {
public:
    // mainCopy: the copy that listens; a worker beats.
    Heartbeat(RunContext &context, bool mainCopy);

    void start() { timer_.start(); }
    bool isRunning() const { return timer_.isActive(); }

    // One second: a worker beats; the main copy takes the beat and counts the silence. A store
    // that is busy or broken is tried again a second later.
    void tick();

    // Silent seconds after which the monitor gives up on the workers: 30, or twice the user's
    // delay when that is longer (a worker sleeps through its delay without a beat).
    static int silenceBoundSeconds(int delayMs);

private:
    RunContext &c_;
    bool mainCopy_;
    QTimer timer_;
};

} // namespace quorrel
