/*
 * Converts Windows-1251 messages to QString for the terminal: MessageAsOneLine turns CR LF and LF
 * into blanks and collapses whitespace, while MessageAsLines only turns CR LF into LF.
 */
#include "console/MessageLines.h"

#include "text/Cp1251.h"

namespace quorrel {

QString MessageAsOneLine(const std::string &text) {
    QString line = FromCp1251(text);
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.simplified();
}

QString MessageAsLines(const std::string &text) {
    QString shown = FromCp1251(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace quorrel
