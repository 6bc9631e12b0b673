/*
 * Formats the terminal progress lines: the line for a finished item, the live line with its
 * estimate of time left, and the list of serving hosts. Item fields arrive in Windows-1251 and go
 * through FromCp1251, and times go through ElapsedText.
 */
#include "run/ConsoleProgress.h"

#include "run/ElapsedTime.h"
#include "run/RunReport.h"
#include "store/RunTypes.h"
#include "text/Cp1251.h"

#include <QStringList>

namespace quorrel {

QString FinishedItemLine(const ReportRow &row, int done, int total) {
    QString line = QStringLiteral("[%1/%2] %3 %4: строк %5, %6")
                       .arg(done)
                       .arg(total)
                       .arg(FromCp1251(row.kind), FromCp1251(row.identifier))
                       .arg(row.rowsWritten)
                       .arg(FromCp1251(row.outcome));
    // Why it is not complete, said where the user watches: a file that could not be written
    // names itself and the system's reason.
    if (!row.reason.empty())
        line += QStringLiteral(" (") + FromCp1251(row.reason) + QLatin1Char(')');
    return line;
}

QString LiveProgressLine(int done, int total, std::int64_t rows, std::int64_t elapsedSeconds) {
    QString left = QStringLiteral("?");
    // Time left scales the average time per item by the items still to come: 83 s for 3 of 12
    // gives 83*9/3 = 249 s, shown as "около 0:04:09". The guard keeps out division by zero and a
    // negative remainder.
    if (done > 0 && total >= done)
        left = QStringLiteral("около ") + ElapsedText(elapsedSeconds * (total - done) / done);
    return QStringLiteral("Собрано %1 из %2, строк %3, прошло %4, осталось %5")
        .arg(done)
        .arg(total)
        .arg(rows)
        .arg(ElapsedText(elapsedSeconds), left);
}

QString ServingHostsLine(const std::vector<HostBeat> &hosts) {
    QStringList named;
    for (const HostBeat &host : hosts)
        named << QStringLiteral("%1 (потоков: %2)").arg(host.name).arg(host.workers);
    return QStringLiteral("Узлы сбора: ") +
           (named.isEmpty() ? QStringLiteral("нет") : named.join(QStringLiteral(", ")));
}

} // namespace quorrel
