/*
 * Test helpers that move whole files as raw bytes and run a function in a forked child, passing
 * its text result back through a pipe.
 */
#include "FileHelpers.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace quorrel::test {

std::string readBytes(const QString &path) {
    QFile file(path);
    // A marker string instead of an exception lets a failing EXPECT_EQ show the mismatch.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void writeBytes(const QString &path, const std::string &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    file.write(bytes.data(), qint64(bytes.size()));
}

std::string runInChild(const std::function<std::string()> &fn) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = fn();
        } catch (const std::exception &e) {
            text = std::string("<exception> ") + e.what();
        }
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // The parent has closed its write end, so read returns 0 once the child exits and its end
    // closes.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed or crashed is reported along with whatever text it had sent.
    if (pid < 0 || !WIFEXITED(status))
        return "<child failed> " + text;
    return text;
}

} // namespace quorrel::test
