#include "text/MoscowTime.h"

#include <QTimeZone>

namespace quorrel {
namespace {

// The Moscow offset in seconds at a moment, by the law as it stood, for a system without the
// time zone database.
int moscowOffsetByRule(const QDateTime &utc) {
    const auto lastSundayEve = [](int year, int month) {
        QDate day(year, month, QDate(year, month, 1).daysInMonth());
        day = day.addDays(-(day.dayOfWeek() % 7));
        return QDateTime(day.addDays(-1), QTime(23, 0), Qt::UTC); // 02:00 or 03:00 local
    };
    if (utc >= QDateTime(QDate(2014, 10, 25), QTime(22, 0), Qt::UTC))
        return 3 * 3600;
    if (utc >= QDateTime(QDate(2011, 3, 26), QTime(23, 0), Qt::UTC))
        return 4 * 3600;
    const int year = utc.date().year();
    return utc >= lastSundayEve(year, 3) && utc < lastSundayEve(year, 10) ? 4 * 3600 : 3 * 3600;
}

} // namespace

QDateTime InMoscow(const QDateTime &moment) {
    static const QTimeZone moscow("Europe/Moscow");
    if (moscow.isValid())
        return moment.toTimeZone(moscow);
    const QDateTime utc = moment.toUTC();
    return utc.toOffsetFromUtc(moscowOffsetByRule(utc));
}

QDateTime InMoscow(long long unixTime) { return InMoscow(QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC)); }

} // namespace quorrel
