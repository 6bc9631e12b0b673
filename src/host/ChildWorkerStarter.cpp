#include "host/ChildWorkerStarter.h"

#include "core/SecretHandoff.h"
#include "core/SecretPipe.h"
#include "core/WorkerNote.h"

#include <QProcessEnvironment>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace quorrel {

namespace {

// Long enough for the system to load the program; a start is otherwise immediate.
constexpr int kStartWaitMs = 10000;

} // namespace

ChildWorkerStarter::ChildWorkerStarter(QString program) : program_(std::move(program)) {}

ChildWorkerStarter::~ChildWorkerStarter() {
    // The host ends its workers before it ends; one still here would otherwise outlive it with
    // its claims held until their lease runs out.
    for (auto &[pid, child] : children_) {
        QProcess *process = child.process.get();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kStartWaitMs);
        }
    }
}

WorkerStart ChildWorkerStarter::start(const QStringList &arguments) {
    std::unique_ptr<SecretPipe> secrets;
    QStringList all = arguments;
    if (!secrets_.isNull()) {
        secrets = std::make_unique<SecretPipe>(secrets_);
        if (!secrets->isValid())
            return WorkerStart{0, secrets->errorString()};
        // Before any "error" at the end, which only the last argument may be.
        all.insert(std::min<qsizetype>(3, all.size()), QLatin1String(kSecretsOnStdinOption));
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(program_);
    process->setArguments(all);
    QProcessEnvironment environment = WithoutPasswordVariables(QProcessEnvironment::systemEnvironment());
    if (secrets)
        process->setStandardInputFile(secrets->path());
    // What a worker has to say goes to its log; the toolkit's and the engine's chatter would bury
    // the host's own lines.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QString notePath;
    if (notes_.isValid()) {
        notePath = notes_.filePath(QStringLiteral("worker-%1.txt").arg(++started_));
        environment.insert(QLatin1String(kWorkerNoteVariable), notePath);
    }
    process->setProcessEnvironment(environment);
#ifdef Q_OS_LINUX
    // A host that dies without ending its workers (killed, crashed) still gets its items back:
    // each worker takes SIGTERM as a request to end.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process->start();
    if (!process->waitForStarted(kStartWaitMs)) {
        WorkerStart failed;
        failed.problem = process->errorString();
        return failed;
    }
    WorkerStart started;
    started.pid = process->processId();
    children_[started.pid] = Child{std::move(process), notePath};
    return started;
}

QProcess *ChildWorkerStarter::find(qint64 pid) const {
    const auto it = children_.find(pid);
    return it == children_.end() ? nullptr : it->second.process.get();
}

std::optional<WorkerExit> ChildWorkerStarter::exited(qint64 pid) {
    QProcess *process = find(pid);
    if (!process)
        return std::nullopt;
    // Polls without waiting: the host asks from its timer, with or without an event loop running.
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(0))
        return std::nullopt;
    WorkerExit exit;
    exit.crashed = process->exitStatus() == QProcess::CrashExit;
    exit.code = exit.crashed ? 0 : process->exitCode();
    const QString notePath = children_[pid].notePath;
    if (!notePath.isEmpty())
        exit.note = TakeWorkerNote(notePath);
    children_.erase(pid);
    return exit;
}

void ChildWorkerStarter::terminate(qint64 pid) {
    if (QProcess *process = find(pid); process && process->state() != QProcess::NotRunning)
        process->terminate();
}

void ChildWorkerStarter::kill(qint64 pid) {
    if (QProcess *process = find(pid); process && process->state() != QProcess::NotRunning)
        process->kill();
}

} // namespace quorrel
