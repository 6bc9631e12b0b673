/*
 * Tells one process apart from a later one that reuses its id, by pairing the pid with the start
 * time read from /proc/<pid>/stat. StampOfProcess looks a pid up as it is now, and IsProcessAlive
 * compares that with a stored stamp. Stamps travel as "pid:startTime" text through
 * FormatProcessStamp and ParseProcessStamp. The file also returns free heap memory to the system
 * and builds the compiled-in version string.
 */
#include "core/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorrel {

namespace {

struct ProcessStat {
    char state = '?';
    unsigned long long startTime = 0;
};

// The state and start time from /proc/<pid>/stat; nothing when it has no entry (the process
// is gone, or the system has no /proc).
std::optional<ProcessStat> readProcessStat(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // The text after the name starts at field 3, the state, so field n of the line sits at index
    // n-3.
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    ProcessStat stat;
    if (!fields.isEmpty() && !fields.at(0).isEmpty())
        stat.state = fields.at(0).at(0);
    constexpr int kStartTimeField = 19; // field 22 of the line, counted after the name
    if (fields.size() > kStartTimeField)
        stat.startTime = fields.at(kStartTimeField).toULongLong();
    return stat;
}

bool hasProcFs() { return QFile::exists(QStringLiteral("/proc/self/stat")); }

} // namespace

ProcessStamp CurrentProcessStamp() {
    ProcessStamp stamp;
    stamp.pid = QCoreApplication::applicationPid();
    if (const auto stat = readProcessStat(stamp.pid))
        stamp.startTime = stat->startTime;
    return stamp;
}

std::optional<ProcessStamp> StampOfProcess(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    ProcessStamp stamp;
    stamp.pid = pid;
    if (hasProcFs()) {
        const auto stat = readProcessStat(pid);
        // 'Z' (zombie) and 'X' (dead) mean the process has already ended, even though its entry is
        // still there.
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            return std::nullopt;
        stamp.startTime = stat->startTime;
        return stamp;
    }
#ifdef Q_OS_UNIX
    // Signal 0 only checks that the id exists; EPERM means it exists but belongs to another user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
        return stamp;
    return std::nullopt;
#else
    return stamp; // cannot tell: counted as running
#endif
}

bool IsProcessAlive(const ProcessStamp &stamp) {
    const auto now = StampOfProcess(stamp.pid);
    if (!now)
        return false;
    // A start time of 0 on either side is unknown, so only the pid decides.
    return stamp.startTime == 0 || now->startTime == 0 || now->startTime == stamp.startTime;
}

QString FormatProcessStamp(const ProcessStamp &stamp) {
    return QStringLiteral("%1:%2").arg(stamp.pid).arg(stamp.startTime);
}

std::optional<ProcessStamp> ParseProcessStamp(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // "1234:567" gives pid 1234 and start time 567; "1234" and "1:2:3" give nothing.
    if (parts.size() != 2)
        return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    ProcessStamp stamp;
    stamp.pid = parts.at(0).toLongLong(&pidOk);
    stamp.startTime = parts.at(1).toULongLong(&startOk);
    if (!pidOk || !startOk || stamp.pid <= 0)
        return std::nullopt;
    return stamp;
}

void TrimWorkingSet() {
#ifdef __GLIBC__
    // Only with glibc; elsewhere the call does nothing.
    malloc_trim(0);
#endif
}

// The second level expands the macro argument before turning it into text, so a part defined as 2
// becomes "2" and a part defined empty becomes "".
#define QUORREL_STRINGIFY_(x) #x
#define QUORREL_STRINGIFY(x) QUORREL_STRINGIFY_(x)

QString GetExeVersion() {
#if defined(QUORREL_VERSION_MAJOR) && defined(QUORREL_VERSION_MINOR) && defined(QUORREL_VERSION_PATCH) &&              \
    defined(QUORREL_VERSION_TWEAK)
    // A version given with fewer than four parts leaves the rest empty; they count as 0.
    const char *parts[] = {QUORREL_STRINGIFY(QUORREL_VERSION_MAJOR), QUORREL_STRINGIFY(QUORREL_VERSION_MINOR),
                           QUORREL_STRINGIFY(QUORREL_VERSION_PATCH), QUORREL_STRINGIFY(QUORREL_VERSION_TWEAK)};
    // An empty major part means no version was given, so the result is empty.
    if (!*parts[0])
        return QString();
    QStringList numbers;
    for (const char *part : parts)
        numbers << (*part ? QString::fromLatin1(part) : QStringLiteral("0"));
    return numbers.join(QLatin1Char('.'));
#else
    return QString();
#endif
}

} // namespace quorrel
