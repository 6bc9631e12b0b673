#pragma once

// Whether a run is in the way of a new one on this home: its main copy, named by the process
// stamp the run keeps, still runs and is another process. A run that names no process cannot be
// told alive, and this copy's own earlier run is over; either may be taken over (and resumed).

#include "store/RunTypes.h"

namespace quorrel {

bool RunOwnerStillRuns(const RunIdentity &run);

} // namespace quorrel
