/*
 * Starts worker copies as detached processes of the given program and keeps a stamp for each so
 * later checks can ask about that exact process. The run's extra arguments are spliced in after
 * the batch, the environment loses its password variables, and any secrets reach the worker on its
 * standard input through a pipe. endAll asks the watched workers to end, then kills those still
 * alive after the grace. EventLoopWait keeps events flowing while it waits.
 */
#include "run/WorkerProcesses.h"

#include "core/Process.h"
#include "core/SecretHandoff.h"
#include "core/SecretPipe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <QTimer>
#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace quorrel {

ProcessLauncher::ProcessLauncher(QString program, int endGraceMs)
    : program_(std::move(program)), endGraceMs_(endGraceMs) {}

bool ProcessLauncher::start(const QStringList &arguments) {
    QStringList added = runArguments_;
    std::unique_ptr<SecretPipe> secrets;
    // A null handoff means no pipe and no secrets option; a pipe that cannot be made fails the
    // start before any process exists.
    if (!secrets_.isNull()) {
        secrets = std::make_unique<SecretPipe>(secrets_);
        if (!secrets->isValid())
            return false;
        added << QLatin1String(kSecretsOnStdinOption);
    }
    QStringList all = arguments;
    // After the batch ("a" or "t" and the items), or after a claiming worker's store ("w --store
    // ADDRESS").
    const qsizetype after = !all.isEmpty() && all.first() == QLatin1String("w") ? 3 : 2;
    for (int i = 0; i < added.size(); ++i)
        all.insert(std::min<qsizetype>(after + i, all.size()), added.at(i));
    QProcess process;
    process.setProgram(program_);
    process.setArguments(all);
    process.setProcessEnvironment(
        WithoutPasswordVariables(environment_.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment_));
    if (secrets)
        process.setStandardInputFile(secrets->path());
    if (outputDiscarded_) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return false;
    // Stamped at once: the id alone could name another process by the time it is asked about.
    workers_.push_back(StampOfProcess(pid).value_or(ProcessStamp{pid, 0}));
    return true;
}

bool ProcessLauncher::anyRunning() {
    for (const ProcessStamp &worker : workers_)
        if (IsProcessAlive(worker))
            return true;
    return false;
}

void ProcessLauncher::forget() { workers_.clear(); }

void ProcessLauncher::endAll() {
#ifdef Q_OS_UNIX
    const auto signalAll = [this](int signal) {
        for (const ProcessStamp &worker : workers_)
            if (IsProcessAlive(worker))
                ::kill(static_cast<pid_t>(worker.pid), signal);
    };
    signalAll(SIGTERM);
    QDeadlineTimer grace(endGraceMs_);
    // Events are dispatched during the grace so the window stays alive, and the loop stops as soon
    // as every worker has gone.
    while (anyRunning() && !grace.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    // Only workers still alive after the grace get this, since signalAll checks each one again.
    signalAll(SIGKILL);
#endif
}

void EventLoopWait::wait(int milliseconds) {
    // A zero or negative wait only dispatches the events already pending.
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quorrel
