#pragma once

// log.txt in the log folder (core/ProgramPaths.h): one time-stamped line per event, Windows-1251,
// CR LF.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>

namespace quorrel {

// Appends one line (plus CR LF) to the file, creating it when missing. The file is opened for
// appending, so copies writing at the same moment lose no line; a last line without a line end
// gets one first. Throws quorrel::Error when the file cannot be written.
void AppendLineToFile(const std::string &line, const QString &fileName);

// "[" + day.month.year hours:minutes:seconds + "] " + message; the time part is left out at
// exactly midnight.
std::string FormatLogLine(const QDateTime &moment, const std::string &message);

// The program's event log, logFolder + "log.txt".
class EventLog {
public:
    explicit EventLog(const QString &logFolder);

    // Appends the time-stamped message, making the folder first when it is missing. Throws
    // quorrel::Error when the log cannot be written.
    void write(const std::string &message) const;
    // The same for lines that must not wait for anybody (a worker runs unattended, the end of a
    // run shows its own box): false when the log cannot be written, nothing thrown.
    bool tryWrite(const std::string &message) const;

    const QString &path() const { return path_; }

private:
    QString path_;
};

// Diagnostic mode: the last command-line argument (arguments[0] is the program) is exactly
// "error".
bool IsDiagnosticMode(const QStringList &arguments);

} // namespace quorrel
