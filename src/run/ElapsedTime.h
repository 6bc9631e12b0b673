#pragma once

// The elapsed time of a run as the wait panel and the completion message show it.

#include <QDateTime>
#include <QString>

namespace quorrel {

// "H:mm:ss": hours without a leading zero and in full (a run of 25 hours shows 25:00:00),
// minutes and seconds with two digits. A negative span (the clock set back) shows 0:00:00.
QString ElapsedText(qint64 seconds);
QString ElapsedText(const QDateTime &start, const QDateTime &now);

// "Прошло времени: " + the elapsed time.
QString ElapsedLabel(const QDateTime &start, const QDateTime &now);

// The wait panel's text between runs.
QString ElapsedResetLabel();

} // namespace quorrel
