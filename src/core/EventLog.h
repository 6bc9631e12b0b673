#pragma once

// log.txt in the program's folder: one time-stamped line per event, Windows-1251, CR LF.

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

// Diagnostic mode: the last command-line argument (arguments[0] is the program) is exactly
// "error".
bool IsDiagnosticMode(const QStringList &arguments);

} // namespace quorrel
