#include "run/WorkerProcesses.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

namespace quorrel {

namespace {

struct ProcessStat {
    char state = '?';
    unsigned long long startTime = 0;
};

// The state and start time of a process from /proc/<pid>/stat; nothing when it has no entry
// (the process is gone, or the system has no /proc).
std::optional<ProcessStat> readProcessStat(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    ProcessStat stat;
    if (!fields.isEmpty() && !fields.at(0).isEmpty())
        stat.state = fields.at(0).at(0);
    constexpr int kStartTimeField = 19; // field 22 of the line, counted after the name
    if (fields.size() > kStartTimeField)
        stat.startTime = fields.at(kStartTimeField).toULongLong();
    return stat;
}

bool hasProcFs() { return QFile::exists(QStringLiteral("/proc/self/stat")); }

} // namespace

ProcessLauncher::ProcessLauncher(QString program) : program_(std::move(program)) {}

bool ProcessLauncher::start(const QStringList &arguments) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program_, arguments, QString(), &pid) || pid <= 0)
        return false;
    Worker worker;
    worker.pid = pid;
    if (const auto stat = readProcessStat(pid))
        worker.startTime = stat->startTime;
    workers_.push_back(worker);
    return true;
}

bool ProcessLauncher::isRunning(const Worker &worker) {
    if (hasProcFs()) {
        const auto stat = readProcessStat(worker.pid);
        if (!stat)
            return false;
        // A zombie has ended; another start time means the id now names another process.
        if (stat->state == 'Z' || stat->state == 'X')
            return false;
        return worker.startTime == 0 || stat->startTime == worker.startTime;
    }
#ifdef Q_OS_UNIX
    return ::kill(static_cast<pid_t>(worker.pid), 0) == 0 || errno == EPERM;
#else
    return true; // cannot tell: counted as running
#endif
}

bool ProcessLauncher::anyRunning() {
    for (const Worker &worker : workers_)
        if (isRunning(worker))
            return true;
    return false;
}

void ProcessLauncher::forget() { workers_.clear(); }

void ProcessLauncher::endAll() {
#ifdef Q_OS_UNIX
    for (const Worker &worker : workers_)
        if (isRunning(worker))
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
