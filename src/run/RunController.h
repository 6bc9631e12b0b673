#pragma once

// Starting a run in the main copy: the output folder, a fresh run in the shared store, sign-in,
// the lists of albums and topics, the pending marks, one worker copy per batch, then the
// monitor and the heartbeat. For the wizard it only signs in and builds the lists.

#include "core/SettingsFile.h"
#include "run/BatchPlan.h"
#include "run/RunContext.h"
#include "run/WorkerLauncher.h"
#include "store/RunProtocol.h"

#include <string>
#include <vector>

namespace quorrel {

class Heartbeat;
struct RefusedEntry;
struct WorkList;
class ProgressMonitor;

class RunController {
public:
    // diagnostic: the copy runs in diagnostic mode and passes it on to its workers.
    RunController(RunContext &context, WorkerLauncher &launcher, ResponsiveWait &wait, ProgressMonitor &monitor,
                  Heartbeat &heartbeat, bool diagnostic);

    // A run with this many workers (at least 1).
    void start(int workers);
    // A run with as many workers as the user chooses in the worker-count dialog.
    void startAskingWorkerCount();
    // For the wizard: signs in and builds both lists, nothing more.
    void buildLists();

private:
    enum class Mode { Run, WizardLists };
    static constexpr int kAskUser = -1;

    void run(int workers, Mode mode);
    bool prepare(int requested, Mode mode, int &workers);
    bool requestUsable(Mode mode);
    // Claims the store for this run (claimed_); false (reported) while another copy runs a run
    // for this home: resetting the store would take it from under that run's workers.
    bool claimStore(Mode mode);
    // Says why a run or the wizard's lists cannot start, gives the wizard its buttons back; false.
    bool refuseStart(const std::string &problem, Mode mode);
    bool folderWritable(const QString &folder);
    void reportRefused(const std::vector<RefusedEntry> &refused);
    // Sets aside the item files an earlier run left in the output folder; false (reported) when
    // one cannot be moved.
    // Item files of an interrupted run of the same items: on the user's word the run goes on
    // from them (those items marked done and left out of the batches), or they are set aside.
    // False when the run cannot start.
    bool resumeOrSetAside(WorkList &work);
    // The records of the items whose files lie in the folder, and of the joined files of the run
    // that left them, kept before the store is reset.
    void keepLeftRecords(const QString &folder, const std::string &community);
    // The items of the work list whose rows only a joined file of the interrupted run holds.
    std::vector<std::string> itemsInLeftJoins(const std::vector<std::string> &items);
    // Their files written back from those joined files; the items that have a file again.
    std::vector<std::string> restoreFromLeftJoins(const std::vector<std::string> &items);
    // The record of a resumed item whose interrupted run left none.
    ItemRecord unrecordedItem(const std::string &item);
    bool setAsideLeftovers(const std::vector<std::string> &items);
    // The list of the memo, or the community's list built, in a run again after a failure or a
    // cut (kMaxAttempts in all). False when it failed in the wizard; a run goes on with what was
    // listed, and the run's report says it is not complete.
    bool listItems(bool albums, const MainSettings &settings, std::vector<std::string> &items, Mode mode);
    void endAfterListFailure(Mode mode);
    bool startWorkers(Role kind, const std::vector<WorkerBatch> &plan);
    // That many workers claiming the items of a run on a shared store (none: the worker hosts'
    // alone).
    bool startClaimingWorkers(int workers);
    void abandonStart();
    bool stopping() const;

    RunContext &c_;
    WorkerLauncher &launcher_;
    ResponsiveWait &wait_;
    ProgressMonitor &monitor_;
    Heartbeat &heartbeat_;
    bool diagnostic_;
    bool starting_ = false; // a start is under way further down the stack
    RunIdentity claimed_;   // the run this start claimed the store for
};

} // namespace quorrel
