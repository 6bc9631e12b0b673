#include "core/EventLog.h"

#include "core/ProgramPaths.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void throwUnableToWrite(const QString &fileName) {
    throw Error("Unable to write to " + ToCp1251(fileName));
}

} // namespace

void AppendLineToFile(const std::string &line, const QString &fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    Descriptor file{::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC,
                           S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)};
    if (file.fd < 0)
        throwUnableToWrite(fileName);

    // Copies appending at the same moment take turns, so the look at the last byte and the
    // write belong together. The lock goes with the descriptor.
    while (::flock(file.fd, LOCK_EX) != 0)
        if (errno != EINTR)
            throwUnableToWrite(fileName);

    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throwUnableToWrite(fileName);
    std::string text;
    text.reserve(line.size() + 4);
    if (info.st_size > 0) {
        char last = 0;
        if (::pread(file.fd, &last, 1, info.st_size - 1) != 1)
            throwUnableToWrite(fileName);
        if (last != '\n' && last != '\r')
            text += "\r\n"; // the file's last line had no line end
    }
    text += line;
    text += "\r\n";

    // One write call per line; a short write (a full disk) is continued, then reported.
    const char *data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throwUnableToWrite(fileName);
        data += written;
        left -= size_t(written);
    }
}

std::string FormatLogLine(const QDateTime &moment, const std::string &message) {
    // The short date and long time of a Russian locale, fixed so that every system writes
    // the same shape: two-digit day and month, hours without a leading zero.
    QString stamp = moment.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (moment.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + moment.time().toString(QStringLiteral("H:mm:ss"));
    return "[" + ToCp1251(stamp) + "] " + message;
}

bool IsDiagnosticMode(const QStringList &arguments) {
    // arguments[0] is the program itself, never a parameter.
    return arguments.size() >= 2 && arguments.last() == QLatin1String("error");
}

EventLog::EventLog(const QString &logFolder) : path_(logFolder) {
    if (!path_.isEmpty() && !path_.endsWith(QLatin1Char('/')))
        path_ += QLatin1Char('/');
    path_ += QStringLiteral("log.txt");
}

void EventLog::write(const std::string &message) const {
    MakeFolder(FolderOf(path_)); // a folder that cannot be made shows as the log not written
    AppendLineToFile(FormatLogLine(QDateTime::currentDateTime(), message), path_);
}

bool EventLog::tryWrite(const std::string &message) const {
    try {
        write(message);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace quorrel
