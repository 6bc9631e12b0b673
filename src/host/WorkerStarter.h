#pragma once

// How a worker host starts and ends its worker copies, kept behind an interface so that the
// host's decisions can be tested without processes.

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <optional>

namespace quorrel {

// A start: the worker's process id, or 0 and why it did not start.
struct WorkerStart {
    qint64 pid = 0;
    QString problem;
};

// How a worker ended: its exit code, or killed by a signal (crashed; the code means nothing then),
// and why it could not work when it said so (core/WorkerNote.h; empty otherwise).
struct WorkerExit {
    int code = 0;
    bool crashed = false;
    QString note{};
};

class WorkerStarter {
public:
    virtual ~WorkerStarter() = default;
    // Starts a copy of the program with these arguments, no shell in between.
    virtual WorkerStart start(const QStringList &arguments) = 0;
    // How the worker ended; nothing while it runs. Once told, the worker is forgotten.
    virtual std::optional<WorkerExit> exited(qint64 pid) = 0;
    // SIGTERM: the worker finishes its page and gives its items back.
    virtual void terminate(qint64 pid) = 0;
    // SIGKILL, for a worker deaf to SIGTERM.
    virtual void kill(qint64 pid) = 0;
};

} // namespace quorrel
