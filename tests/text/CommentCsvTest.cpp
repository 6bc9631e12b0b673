/*
 * Checks the pieces that build comment CSV files. It covers how a value becomes a quoted field,
 * how dates are written, how relative day words become Moscow calendar dates, the header for each
 * comment kind with or without the city column, and which item names may become file names.
 * Expected text is written in UTF-8 and passed through Cp1251 wherever the function under test
 * returns the file's Windows-1251 bytes, while ResolveRelativeDates is compared in UTF-8 directly.
 * Each table-driven loop streams its input after the check, so a failing case names itself.
 */
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/MoscowTime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

// Every field is wrapped in double quotes and ended by ";". A ";" inside a value would therefore
// split the row, so it turns into ",". An inner quote is doubled, so say "x" becomes "say ""x""".
// CR LF, a lone CR and a lone LF each become one space, so "one\r\ntwo" gives "one two" with a
// single space.
TEST(CsvField, QuotesEveryValueAndKeepsSemicolonsForFieldEnds) {
    struct Case {
        std::string value;
        std::string field;
    };
    const Case cases[] = {
        {"a;b", "\"a,b\";"},
        {"say \"x\"", "\"say \"\"x\"\"\";"},
        {"", "\"\";"},
        {"one\r\ntwo\rthree\nfour", "\"one two three four\";"}, // a row stays one line
        {Cp1251("Фото №1"), "\"" + Cp1251("Фото №1") + "\";"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvField(c.value), c.field) << c.value;
    // The integer overloads quote as well, and a value past 32 bits keeps all 13 of its digits.
    EXPECT_EQ(CsvField(7), "\"7\";");
    EXPECT_EQ(CsvField(1234567890123LL), "\"1234567890123\";");
}

// FormatLongDate writes the day without a leading zero, the month abbreviation and the year, and
// an invalid QDate gives an empty string.
TEST(FormatLongDate, MonthAbbreviations) {
    struct Case {
        QDate date;
        const char *text;
    };
    const Case cases[] = {
        {QDate(2013, 1, 5), "5 янв 2013"},
        {QDate(2013, 2, 28), "28 фев 2013"},
        {QDate(2013, 3, 5), "5 март 2013"},
        {QDate(2013, 5, 5), "5 мая 2013"},
        {QDate(2013, 9, 10), "10 сен 2013"},
        {QDate(2012, 12, 31), "31 дек 2012"},
        {QDate(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatLongDate(c.date), Cp1251(c.text)) << c.text;
    // Only months 1 to 12 have an abbreviation; 0 and 13 come back empty.
    EXPECT_EQ(MonthAbbrev(0), "");
    EXPECT_EQ(MonthAbbrev(13), "");
}

// Dates as the site gives them, UTF-8: a character beyond Windows-1251 is no relative day word
// and stays as it is.
TEST(ResolveRelativeDates, RelativeDaysBecomeCalendarDates) {
    // Each today becomes noon UTC on that date, which is still the same calendar day in Moscow, so
    // these cases test only the day words and the date arithmetic.
    struct Case {
        const char *text;
        QDate today;
        const char *result;
    };
    // The words match in any letter case and are replaced wherever they stand. Yesterday crosses
    // month and year ends, including 29 Feb of leap 2012. Times and already absolute dates pass
    // through unchanged, and a lookalike Latin letter stops the match.
    const Case cases[] = {
        {"вчера в 21:05", QDate(2013, 1, 5), "4 янв 2013 в 21:05"},
        {"сегодня в 10:00", QDate(2013, 1, 5), "5 янв 2013 в 10:00"},
        {"СЕГОДНЯ в 10:00", QDate(2013, 1, 5), "5 янв 2013 в 10:00"},
        {"Вчера в 9:15", QDate(2013, 1, 5), "4 янв 2013 в 9:15"},
        {"вчера", QDate(2012, 3, 1), "29 фев 2012"},
        {"вчера", QDate(2013, 3, 1), "28 фев 2013"},
        {"вчера", QDate(2013, 1, 1), "31 дек 2012"},
        {"вчера", QDate(2013, 5, 6), "5 мая 2013"},
        {"сегодня", QDate(2013, 3, 5), "5 март 2013"},
        {"12 дек 2012 в 18:40", QDate(2013, 1, 5), "12 дек 2012 в 18:40"},
        {"", QDate(2013, 1, 5), ""},
        {"🕘 вЧеРа, сегодня", QDate(2013, 1, 5), "🕘 4 янв 2013, 5 янв 2013"},
        {"вчерa в 9:15", QDate(2013, 1, 5), "вчерa в 9:15"}, // a Latin "a"
        {"ᲀчера", QDate(2013, 1, 5), "ᲀчера"},   // a letter Windows-1251 lacks
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveRelativeDates(c.text, QDateTime(c.today, QTime(12, 0), Qt::UTC)), c.result) << c.text;
}

// The site's days are Moscow's: late in the evening in UTC it is already tomorrow there, and on
// 1 January 2013 at 21:30 UTC, the next year's first day has begun in Moscow.
TEST(ResolveRelativeDates, TheDaysAreMoscows) {
    // At UTC+4, 21:30 UTC on 31 Dec 2012 is 01:30 on 1 Jan 2013 in Moscow, so today is 1 Jan and
    // yesterday is 31 Dec.
    const QDateTime utcEvening(QDate(2012, 12, 31), QTime(21, 30), Qt::UTC);
    EXPECT_EQ(ResolveRelativeDates("сегодня в 0:10, вчера в 23:50", utcEvening),
              "1 янв 2013 в 0:10, 31 дек 2012 в 23:50");
    // 20:30 UTC plus four hours is 00:30 on 2 July in Moscow, a day later than the UTC date.
    const QDateTime summer2012(QDate(2012, 7, 1), QTime(20, 30), Qt::UTC); // UTC+4 then
    EXPECT_EQ(ResolveRelativeDates("сегодня", summer2012), "2 июл 2012");
    // 03:00 in Tokyo on 5 Jan is 18:00 UTC on 4 Jan, still 4 Jan in Moscow, so the time zone the
    // QDateTime carries does not decide the day.
    const QDateTime tokyoMorning(QDate(2013, 1, 5), QTime(3, 0), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(ResolveRelativeDates("сегодня", tokyoMorning), "4 янв 2013");
}

TEST(ResolveRelativeDates, ReadsTheClock) {
    // Without a time argument the function reads the clock, so the expected date is taken both
    // before and after the call. Its UTF-8 output is compared against the Windows-1251 date
    // converted back.
    const QDate before = InMoscow(QDateTime::currentDateTime()).date();
    const std::string text = ResolveRelativeDates("сегодня");
    const QDate after = InMoscow(QDateTime::currentDateTime()).date();
    // Moscow's midnight may pass during the call.
    EXPECT_TRUE(text == Utf8FromCp1251(FormatLongDate(before)) || text == Utf8FromCp1251(FormatLongDate(after)))
        << text;
}

// Every column name, the last included, ends with ";", and the city column only appends one more
// name after the kind's own columns.
TEST(HeaderLine, KindAndCityColumn) {
    const std::string album = Cp1251("№;Адрес альбома;Название альбома;Фотография;Страница фотографии;"
                                     "Дата коментария;Коментарий;ID автора коментария;Автор коментария;");
    const std::string topic = Cp1251("№;Адрес обсуждения;Название темы;Дата коментария;Коментарий;"
                                     "ID автора коментария;Автор коментария;");
    const std::string city = Cp1251("Город автора коментария;");
    EXPECT_EQ(HeaderLine(CommentKind::Album, CityColumn::Without), album);
    EXPECT_EQ(HeaderLine(CommentKind::Album, CityColumn::With), album + city);
    EXPECT_EQ(HeaderLine(CommentKind::Topic, CityColumn::Without), topic);
    EXPECT_EQ(HeaderLine(CommentKind::Topic, CityColumn::With), topic + city);
    // Shows that the header comes back as single-byte Windows-1251 text rather than UTF-8, where
    // its first character would take more than one byte.
    EXPECT_EQ(album[0], '\xB9');
}

// Refused names are: empty, "..", any slash or backslash, absolute paths, control characters, an
// embedded NUL, a colon and wildcards. Length passes at 251 bytes and fails at 252.
TEST(IsSafeItemFileName, RefusesNamesThatLeaveTheFolderOrBreakOnWindows) {
    struct Case {
        std::string item;
        bool safe;
    };
    const Case cases[] = {
        {"album-1_2", true},
        {"topic-5_77", true},
        {Cp1251("альбом 1"), true},
        {"", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"/etc", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"c:x", false},
        {"a*b", false},
        {"a?b", false},
        {std::string(251, 'a'), true},
        {std::string(252, 'a'), false},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(IsSafeItemFileName(c.item, &why), c.safe) << "«" << c.item << "»";
        // The reason must be filled exactly when the name is refused, so this ties why to the
        // result in both directions.
        EXPECT_EQ(why.empty(), c.safe) << "«" << c.item << "»";
    }
}

// A trailing slash on the folder is not doubled and ".csv" is appended. An item that fails the
// safe-name check makes ItemCsvPath throw Error instead of returning a path outside the folder.
TEST(ItemCsvPath, JoinsFolderAndItemOrThrows) {
    EXPECT_EQ(ItemCsvPath(QStringLiteral("/out/"), "album-1_2"), QStringLiteral("/out/album-1_2.csv"));
    EXPECT_EQ(ItemCsvPath(QStringLiteral("/out"), "topic-1_2"), QStringLiteral("/out/topic-1_2.csv"));
    EXPECT_THROW(ItemCsvPath(QStringLiteral("/out/"), "../../etc/passwd"), Error);
}

} // namespace
