#include "core/SecretPipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorrel {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

SecretPipe::SecretPipe(const QByteArray &bytes) {
    int ends[2] = {-1, -1};
    // Close-on-exec: no other child of this process inherits either end.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error_ = systemError();
        return;
    }
    // Non-blocking: bytes beyond what the pipe holds fail here instead of waiting for a reader.
    const int flags = ::fcntl(ends[1], F_GETFL);
    qsizetype written = 0;
    if (flags >= 0 && ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK) == 0) {
        while (written < bytes.size()) {
            const ssize_t put = ::write(ends[1], bytes.constData() + written,
                                        static_cast<size_t>(bytes.size() - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                break;
            written += put;
        }
    }
    if (written != bytes.size())
        error_ = systemError();
    ::close(ends[1]); // the reader sees the end of the data once it has read it
    if (!error_.isEmpty()) {
        ::close(ends[0]);
        return;
    }
    readFd_ = ends[0];
}

SecretPipe::~SecretPipe() {
    if (readFd_ >= 0)
        ::close(readFd_);
}

QString SecretPipe::path() const { return QStringLiteral("/proc/self/fd/%1").arg(readFd_); }

} // namespace quorrel
