#pragma once

// Worker copies as children of the worker host: QProcess children (not detached) so the host
// learns how each ended, started with an argument list and no shell. Their output is discarded
// (what a worker has to say goes to its log; why it could not work, to a note file of its own that
// the host reads when it ends), and they are told to end should the host die. The passwords reach
// them on their standard input, never in their environment.

#include "host/WorkerStarter.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace quorrel {

class ChildWorkerStarter : public WorkerStarter {
public:
    // program: the executable to start, normally the running program's own.
    explicit ChildWorkerStarter(QString program);
    // Every worker from now on gets these (EncodeSecretHandoff) on its standard input.
    void setSecrets(const QByteArray &handoff) { secrets_ = handoff; }
    ~ChildWorkerStarter() override;
    ChildWorkerStarter(const ChildWorkerStarter &) = delete;
    ChildWorkerStarter &operator=(const ChildWorkerStarter &) = delete;

    WorkerStart start(const QStringList &arguments) override;
    std::optional<WorkerExit> exited(qint64 pid) override;
    void terminate(qint64 pid) override;
    void kill(qint64 pid) override;

private:
    QProcess *find(qint64 pid) const;

    struct Child {
        std::unique_ptr<QProcess> process;
        QString notePath;
    };

    QString program_;
    QByteArray secrets_;
    QTemporaryDir notes_;
    int started_ = 0;
    std::map<qint64, Child> children_;
};

} // namespace quorrel
