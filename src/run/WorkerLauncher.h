#pragma once

// Starting worker copies and telling whether they still run.

#include <QStringList>

namespace quorrel {

class WorkerLauncher {
public:
    virtual ~WorkerLauncher() = default;
    // Starts a worker copy of the program with these arguments (no shell in between); false
    // when it could not be started.
    virtual bool start(const QStringList &arguments) = 0;
    // Whether any worker started since the last forget() may still be running.
    virtual bool anyRunning() = 0;
    // A new run: the workers started so far are no longer watched.
    virtual void forget() = 0;
    // Ends the watched workers that still run (a run that could not be started in full, or
    // workers the monitor gave up on).
    virtual void endAll() = 0;
};

// Waiting while the window stays alive: timer ticks and the closing run meanwhile.
class ResponsiveWait {
public:
    virtual ~ResponsiveWait() = default;
    virtual void wait(int milliseconds) = 0;
};

} // namespace quorrel
