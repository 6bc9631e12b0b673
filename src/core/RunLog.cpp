/*
 * Appends a time-stamped line to log.txt in the program folder, reporting failure as false instead
 * of throwing.
 */
#include "core/RunLog.h"

#include "core/EventLog.h"

#include <QDateTime>

#include <exception>

namespace quorrel {

bool AppendRunLog(const QString &programFolder, const std::string &message) {
    QString path = programFolder;
    // An empty folder stays empty, giving a bare relative log.txt.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    try {
        AppendLineToFile(FormatLogLine(QDateTime::currentDateTime(), message), path + QStringLiteral("log.txt"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace quorrel
