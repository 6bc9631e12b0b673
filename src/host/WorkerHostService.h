#pragma once

// The worker host of a shared store ("quorrel serve"): once a second it tells the store it is
// alive and what it serves, lists the open runs and keeps up to N worker copies running, the
// oldest open run first. Each worker claims its items one by one and ends by itself when nothing
// is left to claim; the host replaces those that end while their run still has items, holds off
// a run whose workers die right after their start, and ends the workers of a run that was ended
// or stopped when they do not end by themselves. The store may go away for a while: the host
// keeps its workers and asks again every few seconds. Window-free.

#include "host/WorkerStarter.h"
#include "store/RunTypes.h"

#include <QString>
#include <QTimer>

#include <QtGlobal>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorrel {

class RunBackend;

struct WorkerHostSettings {
    QString hostName;     // how the store knows this machine
    int workers = 1;      // at most this many worker copies at once, over all runs
    QString storeAddress; // handed to the workers
    QString settingsFile; // handed to the workers; empty: the program's own settings file
};

class WorkerHostService {
public:
    // One line of the host's log, Windows-1251.
    using Log = std::function<void(const std::string &line)>;
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;

    static constexpr int kTickMs = 1000;
    // A worker that ends this soon after its start did no work; twice in a row holds its run off.
    static constexpr qint64 kQuickExitMs = 10000;
    static constexpr qint64 kHoldOffMs = 60000;
    // The workers of a run that was ended or stopped get this long to end by themselves before
    // SIGTERM, and as long again before SIGKILL.
    static constexpr qint64 kRunEndGraceMs = 30000;
    // After requestEnd, a worker still running this long gets SIGKILL.
    static constexpr qint64 kEndBoundMs = 60000;
    static constexpr qint64 kStoreRetryMs = 5000;

    // The backend is bound to no run: it lists them. The clock defaults to a monotonic one.
    WorkerHostService(RunBackend &backend, WorkerStarter &starter, WorkerHostSettings settings, Log log,
                      Clock clock = {});
    WorkerHostService(const WorkerHostService &) = delete;
    WorkerHostService &operator=(const WorkerHostService &) = delete;

    // Ticks now and then every kTickMs from the event loop.
    void start();
    // One round: the workers that ended, the store, the workers to start or end.
    void tick();
    // No new workers; SIGTERM to each, SIGKILL to those left after kEndBoundMs. Once none is
    // left, whenDone is called (once).
    void requestEnd();
    void setWhenDone(std::function<void()> whenDone) { whenDone_ = std::move(whenDone); }

    bool isDone() const { return done_; }
    int runningWorkers() const { return static_cast<int>(workers_.size()); }
    // How many of them serve the run.
    int workersOf(const QString &runId) const;

private:
    struct Worker {
        qint64 pid = 0;
        QString runId;
        qint64 startedMs = 0;
    };
    // What the host knows of a run it served or serves.
    struct RunWatch {
        int quickExitsInARow = 0;
        qint64 heldOffUntilMs = 0;
        qint64 overSinceMs = -1; // ended or stopped since then; -1: not known to be over
        bool terminated = false;
        bool killed = false;
    };

    void reapEnded(qint64 now);
    bool talkToStore(qint64 now, std::vector<OpenRun> &open);
    void watchRunsNoLongerOpen(const std::vector<OpenRun> &open, qint64 now);
    void endOverRuns(qint64 now);
    void fill(const std::vector<OpenRun> &open, qint64 now);
    void beat();
    void finishEnding(qint64 now);
    void signalRun(const QString &runId, bool kill);
    std::string runName(const QString &runId) const;

    RunBackend &backend_;
    WorkerStarter &starter_;
    WorkerHostSettings settings_;
    Log log_;
    Clock clock_;
    QTimer timer_;
    std::function<void()> whenDone_;

    std::vector<Worker> workers_;
    std::map<QString, RunWatch> runs_;
    std::map<QString, std::string> communities_; // Windows-1251, for the log lines
    std::vector<QString> servedOrder_;           // the open runs by age, as last listed

    bool storeFailing_ = false;
    qint64 nextStoreTryMs_ = 0;
    bool startFailing_ = false;
    // Why the latest workers ended right after their start; cleared by one that worked and ended.
    QString problem_;

    bool ending_ = false;
    qint64 endingSinceMs_ = 0;
    bool endKilled_ = false;
    bool done_ = false;
};

} // namespace quorrel
