#pragma once

// Makes a file or a folder read-only for the life of the object. Permission bits do not stop
// root, so the path is also made immutable when it is still writable (ext4 and the like).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel::test {

class ReadOnlyPath {
public:
    ReadOnlyPath(const QString &path, bool folder) : path_(QFile::encodeName(path)), folder_(folder) {
        ::chmod(path_.constData(), folder_ ? 0555 : 0444);
        if (writable())
            immutable_ = setImmutable(true);
    }
    ~ReadOnlyPath() {
        if (immutable_)
            setImmutable(false);
        ::chmod(path_.constData(), folder_ ? 0700 : 0600);
    }
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    // Whether this process can still write there.
    bool writable() const {
        if (!folder_)
            return ::access(path_.constData(), W_OK) == 0 && openForWriting();
        const QByteArray probe = path_ + "/.probe";
        const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }

private:
    bool openForWriting() const {
        const int fd = ::open(path_.constData(), O_WRONLY);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    bool setImmutable(bool on) const {
        const int fd = ::open(path_.constData(), O_RDONLY | (folder_ ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = false;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray path_;
    bool folder_;
    bool immutable_ = false;
};

} // namespace quorrel::test
