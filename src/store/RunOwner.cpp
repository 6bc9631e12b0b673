/*
 * Decides whether a run's main copy is still a live, separate process by checking the run's stored
 * process stamp against this process.
 */
#include "store/RunOwner.h"

#include "core/Process.h"

namespace quorrel {

bool RunOwnerStillRuns(const RunIdentity &run) {
    if (run.id.isEmpty())
        return false;
    const auto owner = ParseProcessStamp(run.owner);
    // An unparsable stamp or a dead process means the run can be taken over.
    if (!owner || !IsProcessAlive(*owner))
        return false;
    const ProcessStamp self = CurrentProcessStamp();
    // Pid and start time together identify this process, so a reused pid alone does not count as
    // this process.
    return !(owner->pid == self.pid && owner->startTime == self.startTime);
}

} // namespace quorrel
