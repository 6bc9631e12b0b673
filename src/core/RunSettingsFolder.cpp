#include "core/RunSettingsFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel {

namespace {

const char kPrefix[] = "quorrel-run-";
// Holds the pid of the copy, written once the copy holds its lock: an empty file is a folder
// still being made.
const char kLockName[] = "copy.lock";

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

RunSettingsFolder::RunSettingsFolder(const QString &tempFolder) {
    QByteArray pattern = QFile::encodeName(tempFolder + QLatin1Char('/') + QLatin1String(kPrefix) +
                                           QStringLiteral("XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = systemError(errno);
        return;
    }
    const QString folder = QFile::decodeName(pattern);
    const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockName));
    lockFd_ = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Waited for: another copy looking at the new folder holds the lock only for a moment.
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0 ||
        ::write(lockFd_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        error_ = systemError(errno);
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = -1;
        QDir(folder).removeRecursively();
        return;
    }
    path_ = folder;
}

RunSettingsFolder::~RunSettingsFolder() {
    // Removed while the lock is held, so that no other copy takes it for a stale one meanwhile.
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString RunSettingsFolder::filePath(const QString &name) const { return path_ + QLatin1Char('/') + name; }

void RemoveStaleRunSettingsFolders(const QString &tempFolder) {
    const QDir temp(tempFolder);
    const QStringList names = temp.entryList({QLatin1String(kPrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = temp.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockName));
        const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // not one of ours, or one in its first moment
        struct stat lockInfo {};
        // A lock that can be taken whose file holds a pid: its copy has ended.
        const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &lockInfo) == 0 && lockInfo.st_size > 0;
        if (stale)
            QDir(folder).removeRecursively();
        ::close(fd);
    }
}

} // namespace quorrel
