#include "run/WorkerProcesses.h"

#include "core/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace quorrel {

ProcessLauncher::ProcessLauncher(QString program) : program_(std::move(program)) {}

bool ProcessLauncher::start(const QStringList &arguments) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program_, arguments, QString(), &pid) || pid <= 0)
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
    for (const ProcessStamp &worker : workers_)
        if (IsProcessAlive(worker))
            ::kill(static_cast<pid_t>(worker.pid), SIGTERM);
#endif
}

void EventLoopWait::wait(int milliseconds) {
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quorrel
