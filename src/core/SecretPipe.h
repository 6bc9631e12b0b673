#pragma once

// A few bytes for a child's standard input, in a pipe: written in full before the child starts,
// so the parent never waits for it to read, and never in a file. The child gets the read end
// through setStandardInputFile(path()), which opens it anew; the object's own read end closes
// when it goes, so the data lives on only in the child's standard input.

#include <QByteArray>
#include <QString>

namespace quorrel {

class SecretPipe {
public:
    explicit SecretPipe(const QByteArray &bytes);
    ~SecretPipe();
    SecretPipe(const SecretPipe &) = delete;
    SecretPipe &operator=(const SecretPipe &) = delete;

    bool isValid() const { return readFd_ >= 0; }
    // What failed (the system's words) when it is not valid.
    const QString &errorString() const { return error_; }
    // The read end as a path this process can open: "/proc/self/fd/N".
    QString path() const;

private:
    int readFd_ = -1;
    QString error_;
};

} // namespace quorrel
