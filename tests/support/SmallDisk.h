#pragma once

// Running a save against a disk that fills up. Both run the work in a forked child, so the
// limit or the mount never reaches the test program itself; the child reports by exit status.

#include <QString>

#include <functional>
#include <ostream>

namespace quorrel::test {

enum class SaveOutcome {
    Saved,   // the work returned
    Threw,   // the work threw quorrel::Error
    Failed,  // anything else: another exception, a signal, a failed check in the child
    NoTmpfs, // (RunOnSmallTmpfs) no tmpfs could be mounted here
};

void PrintTo(SaveOutcome outcome, std::ostream *os);

// Runs save with writes beyond limitBytes of any file failing (EFBIG, SIGXFSZ ignored).
SaveOutcome SaveUnderFileSizeLimit(long limitBytes, const std::function<void()> &save);

// Mounts a tmpfs of sizeKiB in a private mount namespace and runs work with its folder; work
// returns true when its checks held. The mount is gone when the child ends, so the checks of
// the files must be made inside work. NoTmpfs when the namespace or the mount is not allowed.
SaveOutcome RunOnSmallTmpfs(int sizeKiB, const std::function<bool(const QString &folder)> &work);

} // namespace quorrel::test
