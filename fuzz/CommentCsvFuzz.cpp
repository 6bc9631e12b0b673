// Comment rows: the relative-date rewriter over harvested dates, the CSV field writer over any
// harvested value, and the item file names. Input: a byte choosing one of a few fixed moments
// for "now" (the run must not depend on the clock), then the text.

#include "FuzzInput.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

QDateTime FixedNow(std::uint8_t choice) {
    // The first of a year and a leap day make "yesterday" cross a year and a month.
    switch (choice % 4) {
    case 0:
        return QDateTime(QDate(2013, 1, 1), QTime(0, 30));
    case 1:
        return QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    case 2:
        return QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59));
    default:
        return QDateTime(QDate(2013, 5, 14), QTime(21, 5));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    const QDateTime now = FixedNow(in.byte());
    const std::string_view text = in.rest();

    static const std::string todayUpper = UpperCp1251(Cp1251("сегодня"));
    static const std::string yesterdayUpper = UpperCp1251(Cp1251("вчера"));
    const std::string resolved = ResolveRelativeDates(text, now);
    // The dates written in begin and end with digits, so no day word can be left or formed.
    std::size_t length = 0;
    Check(FindNoCaseUtf8(resolved, todayUpper, 0, length) == std::string::npos, "no \"today\" left");
    Check(FindNoCaseUtf8(resolved, yesterdayUpper, 0, length) == std::string::npos, "no \"yesterday\" left");

    const std::string field = CsvField(text);
    Check(field.size() >= 3 && field.front() == '"' && field.compare(field.size() - 2, 2, "\";") == 0,
          "a field is quoted and ends with \";\"");
    Check(field.find(';') == field.size() - 1, "the only semicolon of a field ends it");
    Check(field.find_first_of("\r\n") == std::string::npos, "a field is on one line");
    std::string row = "\"1\";";
    AppendCsvField(row, text);
    Check(row == "\"1\";" + field, "AppendCsvField appends CsvField");

    long long number = 0;
    std::memcpy(&number, text.data(), std::min(sizeof number, text.size()));
    const std::string numberField = CsvField(number);
    row.clear();
    AppendCsvField(row, number);
    Check(row == numberField, "AppendCsvField appends the number's field");

    std::string why;
    const bool safe = IsSafeItemFileName(text, &why);
    try {
        (void)ItemCsvPath(QStringLiteral("/nonexistent/out/"), text);
        Check(safe, "ItemCsvPath refuses what IsSafeItemFileName refuses");
    } catch (const Error &) {
        Check(!safe, "ItemCsvPath takes what IsSafeItemFileName takes");
    }
    (void)FromCp1251(text);
    return 0;
}
