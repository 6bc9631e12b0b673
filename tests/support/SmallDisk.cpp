/*
 * Runs a piece of work in a forked child and reports how it ended. One entry point caps the size
 * of any file the child writes; the other mounts a small tmpfs in a private mount namespace. The
 * child runs the work through RunGuarded, which turns a return or an exception into an exit code,
 * and then leaves by _exit. InChild waits for the child and maps its exit status back to a
 * SaveOutcome.
 */
#include "SmallDisk.h"

#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorrel::test {
namespace {

// Exit codes the child reports; InChild maps any other code, such as 1, to Failed.
constexpr int kSaved = 0;
constexpr int kThrew = 10;
constexpr int kFailed = 11;
constexpr int kNoTmpfs = 12;

// The child leaves by _exit: no destructors, no test framework teardown, no temporary folder
// removed from under the parent.
int RunGuarded(const std::function<bool()> &work) {
    try {
        // A work that returns false counts as Failed, the same as an exception other than Error.
        return work() ? kSaved : kFailed;
    } catch (const Error &) {
        return kThrew;
    } catch (...) {
        return kFailed;
    }
}

SaveOutcome InChild(const std::function<int()> &child) {
    const pid_t pid = ::fork();
    // fork failed, so no child ever ran.
    if (pid < 0)
        return SaveOutcome::Failed;
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return SaveOutcome::Failed;
    switch (WEXITSTATUS(status)) {
    case kSaved:
        return SaveOutcome::Saved;
    case kThrew:
        return SaveOutcome::Threw;
    case kNoTmpfs:
        return SaveOutcome::NoTmpfs;
    default:
        return SaveOutcome::Failed;
    }
}

bool WriteProcFile(const char *path, const QByteArray &text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // A short write counts as failure, because the kernel takes the whole map in one write.
    const bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of our own: as root directly, otherwise inside a user namespace that maps
// the caller to root.
bool EnterPrivateMounts() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Unsharing the mount namespace alone needs root rights; when that fails, a new user namespace
    // makes the caller root inside it.
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // setgroups is set to deny before gid_map is written; its own result is not checked.
        WriteProcFile("/proc/self/setgroups", "deny");
        // 0 uid 1 maps root inside to the caller's own uid outside; the gid map does the same for
        // the group.
        if (!WriteProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Marking every mount private keeps the tmpfs mount from reaching the parent's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

void PrintTo(SaveOutcome outcome, std::ostream *os) {
    // The names array is indexed by the enum's value, so its order must follow SaveOutcome.
    static const char *const names[] = {"Saved", "Threw", "Failed", "NoTmpfs"};
    *os << names[static_cast<int>(outcome)];
}

SaveOutcome SaveUnderFileSizeLimit(long limitBytes, const std::function<void()> &save) {
    return InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child; the soft and hard limits are both set to limitBytes.
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return kFailed;
        return RunGuarded([&] {
            save();
            return true;
        });
    });
}

SaveOutcome RunOnSmallTmpfs(int sizeKiB, const std::function<bool(const QString &folder)> &work) {
    // The folder is made in the parent, so the parent removes it; the child's _exit leaves it in
    // place.
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid())
        return SaveOutcome::Failed;
    return InChild([&] {
        const QByteArray path = QFile::encodeName(mountPoint.path());
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k";
        // Any failure to get a private namespace or to mount the tmpfs reports NoTmpfs, not
        // Failed.
        if (!EnterPrivateMounts() || ::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0)
            return kNoTmpfs;
        return RunGuarded([&] { return work(mountPoint.path()); });
    });
}

} // namespace quorrel::test
