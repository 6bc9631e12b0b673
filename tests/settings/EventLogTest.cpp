/*
 * Checks the event log's parts: AppendLineToFile adds one CRLF-ended line after whatever the file
 * already holds, creating the file when absent, throws Error naming a path it cannot write, and
 * keeps lines whole when threads append at once. FormatLogLine builds the stamped line and
 * IsDiagnosticMode reads the argument list. Every case compares exact bytes, so line ends and
 * encodings are checked too.
 */
#include "core/EventLog.h"

#include "FileHelpers.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <thread>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

// One append case: the file's bytes before the call, the line passed, and the whole file expected
// afterwards; name becomes the gtest case name.
struct AppendCase {
    const char *name;
    std::optional<std::string> before; // std::nullopt: no file yet
    std::string line;
    std::string after;
};

class LogAppend : public testing::TestWithParam<AppendCase> {};

TEST_P(LogAppend, AddsTheLineWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    if (GetParam().before)
        writeBytes(path, *GetParam().before);
    AppendLineToFile(GetParam().line, path);
    EXPECT_EQ(readBytes(path), GetParam().after);
}

// An existing file not ending in CR or LF first gets CRLF, while one ending in LF alone or CR
// alone is left as is. The line itself is written unchanged, inner CRLF and non-ASCII bytes
// included, then CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogAppend,
    testing::Values(AppendCase{"CreatesTheFile", std::nullopt, "[1.01.2024] x", "[1.01.2024] x\r\n"},
                    AppendCase{"EmptyFile", "", "x", "x\r\n"}, AppendCase{"AfterCrLf", "a\r\n", "x", "a\r\nx\r\n"},
                    AppendCase{"AfterLf", "a\n", "x", "a\nx\r\n"}, AppendCase{"AfterCr", "a\r", "x", "a\rx\r\n"},
                    AppendCase{"LastLineWithoutEnd", "a\r\nb", "x", "a\r\nb\r\nx\r\n"},
                    AppendCase{"EmptyLine", "a\r\n", "", "a\r\n\r\n"},
                    AppendCase{"MessageWithLineBreaks", std::nullopt, "[d] one\r\ntwo", "[d] one\r\ntwo\r\n"},
                    AppendCase{"Cp1251Bytes", std::nullopt, "\xCE\xF8\xE8\xE1\xEA\xE0",
                               "\xCE\xF8\xE8\xE1\xEA\xE0\r\n"}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

TEST(Log, AFileThatCannotBeWrittenIsNamed) {
    QTemporaryDir dir;
    // The folder gone is never made, so opening fails, and the message must be the fixed text
    // followed by the full path.
    const QString path = dir.filePath(QStringLiteral("gone/log.txt"));
    try {
        AppendLineToFile("x", path);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.toStdString());
    }
}

// Four threads write 300 lines each, padded with 200 dots so writes are long enough to overlap.
// Together with the file's old unterminated line, 1201 distinct lines must come back.
TEST(Log, CopiesAppendingAtOnceLoseNoLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    writeBytes(path, "old line without end");
    constexpr int writers = 4, linesEach = 300;
    std::vector<std::thread> threads;
    std::set<std::string> expected{"old line without end"};
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < linesEach; ++i)
            expected.insert("writer " + std::to_string(w) + " line " + std::to_string(i) + std::string(200, '.'));
        threads.emplace_back([w, &path] {
            for (int i = 0; i < linesEach; ++i)
                AppendLineToFile("writer " + std::to_string(w) + " line " + std::to_string(i) + std::string(200, '.'),
                                 path);
        });
    }
    for (auto &t : threads)
        t.join();

    const std::string bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::multiset<std::string> lines;
    // Splits on CRLF; the file was just checked to end with CRLF, so the last line has its
    // terminator too.
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        lines.insert(bytes.substr(start, end - start));
        start = end + 2;
    }
    size_t lost = 0;
    for (const auto &line : expected)
        lost += lines.count(line) == 0;
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(lines.size(), expected.size()); // none doubled, torn or empty either
}

struct StampCase {
    QDateTime moment;
    std::string message;
    std::string line;
};

// The date is always dd.MM.yyyy and the hour is unpadded (9:05:07). Only a moment of exactly
// midnight drops the time, so one millisecond past it still prints 0:00:00. The message follows a
// single space, even when empty.
TEST(Log, LinesCarryTheDayAndTheTimeUnlessItIsExactlyMidnight) {
    const QDate day(2024, 3, 5);
    const StampCase cases[] = {
        {QDateTime(day, QTime(9, 5, 7)), "x", "[05.03.2024 9:05:07] x"},
        {QDateTime(day, QTime(23, 59, 59)), "x", "[05.03.2024 23:59:59] x"},
        {QDateTime(day, QTime(0, 0)), "x", "[05.03.2024] x"},
        {QDateTime(day, QTime(0, 0, 0, 1)), "x", "[05.03.2024 0:00:00] x"},
        {QDateTime(QDate(2031, 12, 31), QTime(0, 0, 1)), "x", "[31.12.2031 0:00:01] x"},
        {QDateTime(day, QTime(12, 0)), "", "[05.03.2024 12:00:00] "},
        {QDateTime(day, QTime(12, 0)), Cp1251("Ошибка\r\nвторая"),
         "[05.03.2024 12:00:00] " + Cp1251("Ошибка\r\nвторая")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatLogLine(c.moment, c.message), c.line);
}

// Element 0 is the program, so diagnostic mode needs at least one more argument, and the last must
// equal error exactly, case and blanks included; what lies between does not matter.
TEST(Log, DiagnosticModeOnlyWithAnExactErrorInTheLastPlace) {
    const std::pair<QStringList, bool> cases[] = {
        {{"/opt/quorrel"}, false},
        {{}, false},
        {{"/opt/quorrel", "error"}, true},
        {{"/opt/quorrel", "a", "album-1_2,album-1_3", "error"}, true},
        {{"/opt/quorrel", "ERROR"}, false},
        {{"/opt/quorrel", "error "}, false},
        {{"/opt/quorrel", "error", "t"}, false},
        {{"error"}, false}, // the program itself, not a parameter
    };
    for (const auto &[arguments, diagnostic] : cases)
        EXPECT_EQ(IsDiagnosticMode(arguments), diagnostic) << arguments.join(' ').toStdString();
}

} // namespace
