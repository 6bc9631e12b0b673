#pragma once

// Worker copies as real processes: started detached from the program's own executable with an
// argument list (no shell in between), watched through their process ids. No worker gets the
// password variables in its environment; the passwords it needs come on its standard input.

#include "core/Process.h"
#include "run/WorkerLauncher.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorrel {

class ProcessLauncher : public WorkerLauncher {
public:
    // How long a worker told to end may take before it is killed.
    static constexpr int kEndGraceMs = 5000;

    // program: the executable to start, normally the running program's own.
    explicit ProcessLauncher(QString program, int endGraceMs = kEndGraceMs);

    bool start(const QStringList &arguments) override;
    bool anyRunning() override;
    void forget() override;
    // SIGTERM, so a worker stops as on the stop request; a worker still there after the grace
    // (frozen, or deaf to it) gets SIGKILL. Messages are handled while it waits.
    void endAll() override;

    int started() const { return static_cast<int>(workers_.size()); }

    // What the workers of an unattended run get beyond a window run's: arguments put right
    // after the batch, an environment of their own (empty: this copy's), and the passwords
    // (EncodeSecretHandoff) on their standard input (null: none, the workers read their settings
    // file's).
    void setRunArguments(const QStringList &arguments) { runArguments_ = arguments; }
    void setEnvironment(const QProcessEnvironment &environment) { environment_ = environment; }
    void setSecrets(const QByteArray &handoff) { secrets_ = handoff; }
    // The toolkit's and the engine's chatter of the workers kept off the terminal: what a worker
    // has to say goes to its log.
    void setOutputDiscarded(bool discarded) { outputDiscarded_ = discarded; }

private:
    QString program_;
    int endGraceMs_;
    QStringList runArguments_;
    QProcessEnvironment environment_;
    QByteArray secrets_;
    bool outputDiscarded_ = false;
    std::vector<ProcessStamp> workers_;
};

// Waits in a nested event loop, so timers, the heartbeat and the closing go on meanwhile. It
// returns early once the application has been told to quit.
class EventLoopWait : public ResponsiveWait {
public:
    void wait(int milliseconds) override;
};

} // namespace quorrel
