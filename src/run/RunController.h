#pragma once

// Starting a run in the main copy (RunApp): the output folder, a fresh shared key, sign-in, the
// lists of albums and topics, the pending marks, one worker copy per batch, then the monitor.
// In the wizard's mode it only signs in and builds the lists.

#include "run/BatchPlan.h"
#include "run/RunContext.h"
#include "run/WorkerLauncher.h"

#include <string>
#include <vector>

namespace quorrel {

class RunController {
public:
    // diagnostic: the copy runs in diagnostic mode and passes it on to its workers.
    RunController(RunContext &context, WorkerLauncher &launcher, ResponsiveWait &wait, bool diagnostic);

    // count: workers, or -1 to ask the user. fromWizard: only sign in and build the lists.
    void RunApp(int count, bool fromWizard);

private:
    bool prepare(int count, bool fromWizard, int &workers);
    bool listItems(bool albums, std::vector<std::string> &items);
    void endAfterListFailure(bool fromWizard);
    bool startWorkers(Role kind, const std::vector<WorkerBatch> &plan);
    void abandonStart();
    bool stopping() const;

    RunContext &c_;
    WorkerLauncher &launcher_;
    ResponsiveWait &wait_;
    bool diagnostic_;
    bool inRunApp_ = false; // a RunApp is under way further down the stack
};

} // namespace quorrel
