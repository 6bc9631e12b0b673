#pragma once

// The site writes every date and time in Moscow time, whatever the reader's zone: its
// «сегодня» is Moscow's day, and an API unixtime is shown as Moscow's clock showed it then.

#include <QDateTime>

namespace quorrel {

// The moment as Moscow's clock showed it: UTC+3, UTC+4 from 27 March 2011 to 26 October 2014,
// and UTC+4 in the summers before. Uses the time zone database where the system has one.
QDateTime InMoscow(const QDateTime &moment);
QDateTime InMoscow(long long unixTime);

} // namespace quorrel
