#pragma once

// One run at a time per home: the store holds one run's marks, gate and stop request, so a second
// run begun beside a first would take them from under its workers. A run is going on while the
// store names a run that has not ended and whose main copy (pid and start time) still runs; a
// run whose main copy has gone is in nobody's way (it may be resumed). A run starts by claiming
// the store (RunProtocol::claimRun), which asks the same in the same transaction; RunGoingOn
// only looks, for a start that wants to refuse early.

#include "store/RunProtocol.h"

#include <optional>
#include <string>

namespace quorrel {

// The run under way in another copy, if any. Throws when the store cannot be read.
std::optional<RunDescription> RunGoingOn(RunProtocol &protocol);

// "Уже идет сбор сообщества club1 в папку /home/u/club1 (начат 13.12.2026 18:46:18). ..."
// (Windows-1251).
std::string RunGoingOnNote(const RunDescription &run);

} // namespace quorrel
