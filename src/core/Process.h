#pragma once

#include <QString>

#include <optional>

namespace quorrel {

// Gives memory the process does not use back to the system.
void TrimWorkingSet();

// The four-part version compiled in, "major.minor.release.build"; empty without one.
QString GetExeVersion();

// A process told apart from a later one that is given the same id: its id and start time
// (clock ticks since boot, from /proc; 0 where unknown).
struct ProcessStamp {
    qint64 pid = 0;
    unsigned long long startTime = 0;
};

// This process.
ProcessStamp CurrentProcessStamp();
// The process with this id as it is now; nothing when no such process runs.
std::optional<ProcessStamp> StampOfProcess(qint64 pid);
// Whether the stamped process still runs: a zombie has ended, and another start time means the
// id now names another process. Without /proc only the id is asked about.
bool IsProcessAlive(const ProcessStamp &stamp);

// "pid:startTime", and back; nothing for a text that is no stamp.
QString FormatProcessStamp(const ProcessStamp &stamp);
std::optional<ProcessStamp> ParseProcessStamp(const QString &text);

} // namespace quorrel
