#pragma once

// The main copy's monitor: once a second it shows the elapsed time, opens the start
// gate and counts the items the workers have marked done. When all are done, or when every
// worker has ended (or gone silent) while items are still pending, it completes the run: silent
// workers ended, the run's report written, the item files joined per kind, cities added when
// asked, the "small_" lists written, the window handed back.

#include "run/HostWait.h"
#include "run/ResultFiles.h"
#include "run/RunContext.h"
#include "run/WorkerLauncher.h"
#include "store/RunProtocol.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorrel {

class ProgressMonitor {
public:
    ProgressMonitor(RunContext &context, ResultFiles &results, WorkerLauncher &launcher);

    // Watching a run: started at the end of a run's start, stopped when the run completes or
    // the window closes.
    void start() {
        seenDone_.clear();
        deliveryFailureShown_.clear();
        shownHosts_.clear();
        hostWait_ = HostWait();
        lastDone_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    bool isRunning() const { return timer_.isActive(); }

    // One second of watching.
    void tick();

private:
    struct Poll {
        int total = 0;
        int done = 0;
        std::vector<std::string> pending;
        bool interrupted = false; // the window began to close meanwhile
    };
    Poll poll(const std::vector<std::string> &items);
    // Whether the run's workers are gone with items pending; waitingForHosts: none of its own
    // runs, and on a shared store the worker hosts decide (hostsGaveUp).
    bool workersGone(int delayMs, bool &waitingForHosts);
    bool hostsGaveUp(int done, int boundSec);
    // A shared store's finished items written to the output folder.
    void deliverRows();
    // The worker hosts serving the run, told to the window when they change.
    void showHosts();
    // The store stopped answering the ticks: said once, with why, until a tick gets through,
    // which says so (storeRegained).
    void reportPollFailure(const std::string &reason);
    void storeRegained();
    // The output folder went in the middle of the run: the workers are told to stop, the run
    // is left as it is in the store (to be resumed) and the client hears why.
    void stopForLostFolder(const std::string &problem);
    void complete(const std::string &community, bool withCity, const std::vector<std::string> &items,
                  const std::vector<std::string> &missing);
    // Runs one stage of the completion; a failure is reported with its reason (also left in why).
    bool stage(const char *failureMessage, const std::function<void()> &work, std::string &why);
    void recordJoin(const std::vector<std::string> &items, const QString &dest, CommentKind kind,
                    const QString &joinedFile);
    void recordCities(const QString &joinedFile);
    void forgetJoins(const std::vector<QString> &joinedFiles);

    RunContext &c_;
    ResultFiles &results_;
    WorkerLauncher &launcher_;
    QTimer timer_;
    bool inTick_ = false;
    bool pollFailureShown_ = false;
    QElapsedTimer busySince_;        // the store has been locked at every tick since
    std::set<std::string> seenDone_; // items already told as finished
    std::set<std::string> deliveryFailureShown_;
    QStringList shownHosts_;
    HostWait hostWait_;
    int lastDone_ = 0;                    // items done at the last look at the hosts
    std::map<QString, JoinRecord> joins_; // what the store was told of each joined file
};

// "Потоки завершились, не собрав: " + the items, separated by ", " (Windows-1251).
// withWorkers: a run with worker copies says the workers ended; one without them (through the
// API) only names the items.
std::string NotHarvestedNote(const std::vector<std::string> &items, bool withWorkers = true);

} // namespace quorrel
