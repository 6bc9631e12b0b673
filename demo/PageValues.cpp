/*
 * Parses whole numbers, reads page-worded dates as unixtime, and unescapes page HTML into plain
 * text. A date is split at " в " into a day part and a clock part. The day becomes a day count,
 * taken either from now's Moscow date or from a civil date, and the local seconds are turned into
 * UTC by subtracting the Moscow offset in force at that moment.
 */
#include "PageValues.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace demo {

bool toNumber(const std::string &text, long long &out) {
    // One leading minus is allowed. The size check then demands one to fifteen digits, so "" and
    // "-" fail and stoll cannot overflow. Leading zeros pass, so "-007" gives -7.
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text.size() > digits + 15 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    out = std::stoll(text);
    return true;
}

namespace {

// Moscow time. Days since the epoch of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at the end of the year. Days are
    // then counted in 400-year eras of 146097 days, and 719468 moves day 0 to 1970-01-01; for
    // example, (1970, 1, 1) gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long lastSunday(long long year, unsigned month, unsigned lastDay) {
    const long long day = daysFromCivil(year, month, lastDay);
    // Day 0 gives (0 + 11) % 7 = 4, since Thursday is four days after Sunday. Adding 11 keeps
    // negative remainders non-negative.
    const long long weekday = ((day % 7) + 11) % 7; // 0: Sunday; the epoch was a Thursday
    return day - weekday;
}

// The offset of Moscow time from UTC at a local time (seconds since the epoch as if UTC).
long long moscowOffset(long long local) {
    const long long hour = 3600;
    if (local >= daysFromCivil(2014, 10, 26) * 86400 + 2 * hour)
        return 3 * hour;
    if (local >= daysFromCivil(2011, 3, 27) * 86400 + 2 * hour)
        return 4 * hour;
    // The year is estimated with 365.25-day years. An estimate that is off by one at New Year
    // still yields 3 hours, because late December and early January lie outside every
    // March-to-October window.
    const long long year = 1970 + local / (86400LL * 36525 / 100);
    const long long summer = lastSunday(year, 3, 31) * 86400 + 2 * hour;
    const long long winter = lastSunday(year, 10, 31) * 86400 + 3 * hour;
    return local >= summer && local < winter ? 4 * hour : 3 * hour;
}

// A month's position here plus one is its number.
const char *const kMonths[] = {"янв", "фев", "март", "апр", "мая", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};

} // namespace

long long unixTimeOfPageDate(const std::string &pageDate, long long now) {
    const std::string at = " в ";
    const std::size_t split = pageDate.find(at);
    if (split == std::string::npos)
        return -1;
    const std::string day = pageDate.substr(0, split), time = pageDate.substr(split + at.size());
    const std::size_t colon = time.find(':');
    long long hours = 0, minutes = 0;
    if (colon == std::string::npos || !toNumber(time.substr(0, colon), hours) ||
        !toNumber(time.substr(colon + 1), minutes) || hours > 23 || minutes > 59)
        return -1;
    long long days = 0;
    if (day == "сегодня" || day == "вчера") {
        // moscowOffset expects local time, so now is first shifted by the base three hours.
        const long long moscowNow = now + moscowOffset(now + 3LL * 3600);
        days = moscowNow / 86400 - (day == "вчера" ? 1 : 0);
    } else {
        // The first and last spaces bound the month. Equal positions mean fewer than two spaces;
        // with no space at all, both are npos.
        const std::size_t first = day.find(' '), second = day.rfind(' ');
        long long dayOfMonth = 0, year = 0;
        if (first == second || !toNumber(day.substr(0, first), dayOfMonth) || !toNumber(day.substr(second + 1), year))
            return -1;
        const std::string month = day.substr(first + 1, second - first - 1);
        const auto found = std::find(std::begin(kMonths), std::end(kMonths), month);
        if (found == std::end(kMonths) || dayOfMonth < 1 || dayOfMonth > 31)
            return -1;
        days = daysFromCivil(year, static_cast<unsigned>(found - std::begin(kMonths) + 1),
                             static_cast<unsigned>(dayOfMonth));
    }
    const long long local = days * 86400 + hours * 3600 + minutes * 60;
    // For example, "12 дек 2012 в 18:40" falls in the +4 period, so the result is 14:40 UTC on
    // that day.
    return local - moscowOffset(local);
}

std::string plainText(const std::string &textHtml) {
    // At each position the pairs are tried in order, and the first match is written as its
    // replacement; with no match, one byte is copied. Output is never rescanned, so "&amp;lt;"
    // becomes "&lt;".
    static const std::pair<const char *, const char *> replaced[] = {
        {"<br>", "\n"},   {"&amp;", "&"}, {"&lt;", "<"},         {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
    std::string out;
    for (std::size_t i = 0; i < textHtml.size();) {
        bool done = false;
        for (const auto &[from, to] : replaced) {
            const std::string f(from);
            if (textHtml.compare(i, f.size(), f) == 0) {
                out += to;
                i += f.size();
                done = true;
                break;
            }
        }
        if (!done)
            out += textHtml[i++];
    }
    return out;
}

} // namespace demo
