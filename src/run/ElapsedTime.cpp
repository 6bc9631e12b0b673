/*
 * Formats a run's elapsed time as H:mm:ss and puts the label prefix in front of it.
 */
#include "run/ElapsedTime.h"

namespace quorrel {

namespace {
const QString kElapsedPrefix = QStringLiteral("Прошло времени: ");
}

QString ElapsedText(qint64 seconds) {
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ElapsedText(const QDateTime &start, const QDateTime &now) {
    // An invalid start or end time shows a span of zero.
    if (!start.isValid() || !now.isValid())
        return ElapsedText(0);
    return ElapsedText(start.secsTo(now));
}

QString ElapsedLabel(const QDateTime &start, const QDateTime &now) { return kElapsedPrefix + ElapsedText(start, now); }

QString ElapsedResetLabel() { return kElapsedPrefix + QStringLiteral("00:00:00"); }

} // namespace quorrel
