/*
 * Runs a worker host as a loop driven by a timer. Each tick first removes the workers whose
 * processes ended. Unless the host is ending, it then lists the open runs oldest first and marks
 * served runs that were ended or stopped as over. It starts workers up to the limit and sends the
 * host's beat. Last, it pushes the workers of over runs out with SIGTERM and then SIGKILL. While
 * the store fails, workers keep running and the store is asked again only after kStoreRetryMs.
 * requestEnd switches every later tick to waiting for the workers to go.
 */
#include "host/WorkerHostService.h"

#include "core/CommandLine.h"
#include "store/RunBackend.h"
#include "text/Cp1251.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

namespace quorrel {

namespace {

// The default clock: only differences between its readings mean anything, and they never go
// backward when the wall clock is changed.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string number(qint64 value) { return std::to_string(value); }

// The address as the log may show it: a password written into it stays out.
std::string loggableAddress(const QString &address) { return ToCp1251(QUrl(address).toString(QUrl::RemovePassword)); }

} // namespace

WorkerHostService::WorkerHostService(RunBackend &backend, WorkerStarter &starter, WorkerHostSettings settings, Log log,
                                     Clock clock)
    : backend_(backend),
      starter_(starter),
      settings_(std::move(settings)),
      log_(std::move(log)),
      clock_(clock ? std::move(clock) : Clock(steadyMs)) {
    // The timer is only armed here; start() is what starts it.
    timer_.setInterval(kTickMs);
    timer_.callOnTimeout([this] { tick(); });
}

void WorkerHostService::start() {
    log_(Cp1251("Рабочий узел ") + ToCp1251(settings_.hostName) + Cp1251(" ждет сборов в общем хранилище ") +
         loggableAddress(settings_.storeAddress) + Cp1251(": потоков не больше ") + number(settings_.workers));
    // The first tick happens at once, so workers start without waiting a second; the timer runs
    // only if that tick left the service not done.
    tick();
    if (!done_)
        timer_.start();
}

int WorkerHostService::workersOf(const QString &runId) const {
    return static_cast<int>(
        std::count_if(workers_.begin(), workers_.end(), [&](const Worker &w) { return w.runId == runId; }));
}

// The run's identifier, plus the community in guillemets when the latest listing gave one that is
// not empty.
std::string WorkerHostService::runName(const QString &runId) const {
    std::string name = ToCp1251(runId);
    const auto it = communities_.find(runId);
    if (it != communities_.end() && !it->second.empty())
        name += Cp1251(" («") + it->second + Cp1251("»)");
    return name;
}

void WorkerHostService::tick() {
    if (done_)
        return;
    const qint64 now = clock_();
    // Reaping comes before filling, so the slots of workers that ended are free in the same tick.
    reapEnded(now);
    // An ending host neither asks the store nor starts workers; it only waits for its workers to
    // go.
    if (ending_) {
        finishEnding(now);
        return;
    }
    // For example, a failure at 10000 ms sets the next try to 15000 ms, and the ticks at 11000 to
    // 14000 skip the store.
    if (!storeFailing_ || now >= nextStoreTryMs_) {
        try {
            std::vector<OpenRun> open = backend_.openRuns();
            // A stable sort keeps the store's order among runs started in the same millisecond.
            std::stable_sort(open.begin(), open.end(),
                             [](const OpenRun &a, const OpenRun &b) { return a.startedMs < b.startedMs; });
            watchRunsNoLongerOpen(open, now);
            fill(open, now);
            beat();
            if (storeFailing_)
                log_(Cp1251("Связь с общим хранилищем восстановлена"));
            storeFailing_ = false;
        } catch (const std::exception &e) {
            // Once per streak: a server away for an hour would otherwise fill the log.
            if (!storeFailing_)
                log_(Cp1251("Общее хранилище недоступно: ") + e.what() +
                     Cp1251(". Потоки продолжают работу, хранилище опрашивается снова каждые ") +
                     number(kStoreRetryMs / 1000) + Cp1251(" с"));
            storeFailing_ = true;
            nextStoreTryMs_ = now + kStoreRetryMs;
        }
    }
    // Runs outside the store block, so over runs still get their SIGTERM and SIGKILL while the
    // store is away.
    endOverRuns(now);
}

void WorkerHostService::reapEnded(qint64 now) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        const std::optional<WorkerExit> exit = starter_.exited(it->pid);
        if (!exit) {
            ++it;
            continue;
        }
        const Worker worker = *it;
        it = workers_.erase(it);
        const std::string how = exit->crashed ? Cp1251(") прерван сигналом")
                                              : Cp1251(") завершился с кодом ") + number(exit->code);
        log_(Cp1251("Поток сбора ") + runName(worker.runId) + Cp1251(" (процесс ") + number(worker.pid) + how +
             (exit->note.isEmpty() ? std::string() : ": " + ToCp1251(exit->note)));
        RunWatch &watch = runs_[worker.runId];
        // While the host ends, or once a run is over, early exits are expected and count toward no
        // hold-off.
        if (ending_ || watch.overSinceMs >= 0)
            continue;
        // A worker that said it could not work (its sign-in refused) did none, however long its
        // engine took to start.
        if (now - worker.startedMs >= kQuickExitMs && exit->note.isEmpty()) {
            // A worker that lived at least kQuickExitMs and gave no note counts as having worked:
            // the streak and the reported problem are reset.
            watch.quickExitsInARow = 0;
            problem_.clear();
            continue;
        }
        // Told to the store with the beats, so that the main copy waiting for hosts can say why.
        problem_ = !exit->note.isEmpty()
                       ? exit->note
                       : FromCp1251(exit->crashed
                                        ? Cp1251("поток прерван сигналом сразу после запуска")
                                        : Cp1251("поток завершился сразу после запуска с кодом ") + number(exit->code));
        // A worker that cannot sign in, reach the store or start its engine ends at once; started
        // again every second it would only fill the log.
        if (++watch.quickExitsInARow >= 2) {
            // For example, exits 4 s and 6 s after start hold the run off for 60 s. The counter
            // restarts, so a further hold-off needs two more quick exits.
            watch.quickExitsInARow = 0;
            watch.heldOffUntilMs = now + kHoldOffMs;
            log_(Cp1251("Потоки сбора ") + runName(worker.runId) +
                 Cp1251(" завершаются сразу после запуска: сбор пропускается на ") + number(kHoldOffMs / 1000) +
                 Cp1251(" с"));
        }
    }
}

// A run leaves the open ones when all its items are claimed (its workers finish them and end by
// themselves) or when it was ended or stopped; only the latter ends its workers from here.
void WorkerHostService::watchRunsNoLongerOpen(const std::vector<OpenRun> &open, qint64 now) {
    std::set<QString> openIds;
    for (const OpenRun &run : open) {
        openIds.insert(run.id);
        communities_[run.id] = run.community;
        RunWatch &watch = runs_[run.id];
        // Open again (a stop taken back): its workers are no longer ended from here.
        watch.overSinceMs = -1;
        watch.terminated = false;
        watch.killed = false;
    }
    std::set<QString> served;
    for (const Worker &worker : workers_)
        served.insert(worker.runId);
    // A served run missing from the listing is only asked about once it is not already over. A run
    // whose items were all claimed is neither ended nor stopped, so its workers end by themselves.
    for (const QString &runId : served) {
        RunWatch &watch = runs_[runId];
        if (openIds.count(runId) || watch.overSinceMs >= 0)
            continue;
        // The backend is bound to each such run in turn before asking about its state.
        backend_.bindRun(runId);
        const bool ended = backend_.isRunEnded();
        if (!ended && !backend_.isStopRequested())
            continue;
        watch.overSinceMs = now;
        log_(Cp1251("Сбор ") + runName(runId) + (ended ? Cp1251(" завершен") : Cp1251(" остановлен")) +
             Cp1251(": его потоки заканчивают работу"));
    }
    // What is left of runs neither open nor served: their hold-off runs out unused.
    for (auto it = runs_.begin(); it != runs_.end();) {
        // A held-off run keeps its watch until the hold-off passes, so a run that shows up again
        // within the hold-off is still skipped.
        if (!openIds.count(it->first) && !served.count(it->first) && it->second.heldOffUntilMs <= now)
            it = runs_.erase(it);
        else
            ++it;
    }
    servedOrder_.clear();
    for (const OpenRun &run : open)
        servedOrder_.push_back(run.id);
}

void WorkerHostService::fill(const std::vector<OpenRun> &open, qint64 now) {
    // The oldest open run takes every free slot before a newer one gets any, because the worker
    // count is shared across all runs.
    for (const OpenRun &run : open) {
        if (runs_[run.id].heldOffUntilMs > now)
            continue;
        while (runningWorkers() < settings_.workers) {
            const WorkerStart started = starter_.start(
                ClaimWorkerArguments(settings_.storeAddress, run.id, settings_.settingsFile, false));
            if (started.pid <= 0) {
                // Said once per streak: the cause (the program gone, no memory) outlasts a tick.
                if (!startFailing_)
                    log_(Cp1251("Поток сбора ") + runName(run.id) + Cp1251(" не запущен: ") +
                         ToCp1251(started.problem));
                startFailing_ = true;
                // Returning leaves the newer runs unfilled for this tick; the next tick tries
                // again.
                return;
            }
            startFailing_ = false;
            workers_.push_back(Worker{started.pid, run.id, now});
            log_(Cp1251("Запущен поток сбора ") + runName(run.id) + Cp1251(", процесс ") + number(started.pid));
        }
    }
}

void WorkerHostService::beat() {
    HostBeat beat;
    beat.name = settings_.hostName;
    beat.workers = runningWorkers();
    beat.problem = problem_;
    // The beat names the oldest open run that has a worker. Failing that, it names the run of the
    // first worker, for example one no longer open.
    for (const QString &runId : servedOrder_) {
        if (workersOf(runId) > 0) {
            beat.runId = runId;
            break;
        }
    }
    if (beat.runId.isEmpty() && !workers_.empty())
        beat.runId = workers_.front().runId;
    backend_.hostBeat(beat);
}

void WorkerHostService::signalRun(const QString &runId, bool kill) {
    for (const Worker &worker : workers_) {
        if (worker.runId != runId)
            continue;
        if (kill)
            starter_.kill(worker.pid);
        else
            starter_.terminate(worker.pid);
    }
}

// For example, a run over since 0 ms gets SIGTERM at 30000 ms and SIGKILL at 60000 ms. The else-if
// keeps the two signals in different ticks. The watch is dropped once no worker is left.
void WorkerHostService::endOverRuns(qint64 now) {
    for (auto it = runs_.begin(); it != runs_.end();) {
        RunWatch &watch = it->second;
        if (watch.overSinceMs < 0) {
            ++it;
            continue;
        }
        const int left = workersOf(it->first);
        if (left == 0) {
            it = runs_.erase(it);
            continue;
        }
        if (!watch.terminated && now - watch.overSinceMs >= kRunEndGraceMs) {
            watch.terminated = true;
            log_(Cp1251("Потоки сбора ") + runName(it->first) + Cp1251(" (") + number(left) +
                 Cp1251(") не закончили работу за ") + number(kRunEndGraceMs / 1000) +
                 Cp1251(" с после его конца: им отправлен SIGTERM"));
            signalRun(it->first, false);
        } else if (watch.terminated && !watch.killed && now - watch.overSinceMs >= 2 * kRunEndGraceMs) {
            watch.killed = true;
            log_(Cp1251("Потоки сбора ") + runName(it->first) + Cp1251(" (") + number(left) +
                 Cp1251(") не завершились после SIGTERM: им отправлен SIGKILL"));
            signalRun(it->first, true);
        }
        ++it;
    }
}

void WorkerHostService::requestEnd() {
    // Repeated calls do nothing, so the SIGTERM goes out once.
    if (ending_ || done_)
        return;
    ending_ = true;
    endingSinceMs_ = clock_();
    log_(Cp1251("Рабочий узел завершается: потокам (") + number(runningWorkers()) +
         Cp1251(") отправлен SIGTERM, они дочитывают текущую страницу и возвращают свои элементы"));
    for (const Worker &worker : workers_)
        starter_.terminate(worker.pid);
    // Called at once, so a host with no workers is done without waiting for a tick.
    finishEnding(endingSinceMs_);
}

void WorkerHostService::finishEnding(qint64 now) {
    if (workers_.empty()) {
        // done_ makes tick and requestEnd return early, so whenDone_ runs only once.
        done_ = true;
        timer_.stop();
        log_(Cp1251("Рабочий узел завершен"));
        if (whenDone_)
            whenDone_();
        return;
    }
    // endKilled_ limits SIGKILL to one round, after kEndBoundMs counted from the requestEnd call.
    if (!endKilled_ && now - endingSinceMs_ >= kEndBoundMs) {
        endKilled_ = true;
        log_(Cp1251("Потоки (") + number(runningWorkers()) + Cp1251(") не завершились за ") +
             number(kEndBoundMs / 1000) + Cp1251(" с: им отправлен SIGKILL"));
        for (const Worker &worker : workers_)
            starter_.kill(worker.pid);
    }
}

} // namespace quorrel
