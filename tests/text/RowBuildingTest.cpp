#include "text/CommentCsv.h"
#include "text/Parser.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace quorrel;

// Fields appended to a row read as the same fields made one by one, whatever falls on the
// 16-byte blocks the runs are sought in.
TEST(AppendCsvField, MatchesFieldsMadeAlone) {
    const std::string values[] = {"",
                                  "plain",
                                  "exactly sixteen!",
                                  "a;b\"c\r\nd\re\nf",
                                  std::string(15, 'x') + ";" + std::string(17, 'y') + "\"",
                                  std::string(31, 'z') + "\r",
                                  std::string(16, 'q') + "\r\n" + std::string(16, 'w') + "\n\r",
                                  "\xD2\xE5\xEA\xF1\xF2; \"\xEA\xE0\xE2\xFB\xF7\xEA\xE8\""};
    std::string row = "\"1\";";
    std::string expected = row;
    for (const std::string &value : values) {
        AppendCsvField(row, value);
        expected += CsvField(value);
    }
    EXPECT_EQ(row, expected);
    EXPECT_EQ(CsvField("a;b\"c\r\nd"), "\"a,b\"\"c d\";");

    std::string numbers;
    for (long long n : {0LL, 7LL, -12LL, 9223372036854775807LL})
        AppendCsvField(numbers, n);
    EXPECT_EQ(numbers, "\"0\";\"7\";\"-12\";\"9223372036854775807\";");
}

// A harvested row holds its kind's columns in file order, after what the row already held; a
// value for a column the kind lacks is left out, and so is the city, which the city pass adds.
TEST(AppendCsvRow, WritesTheKindsColumnsInFileOrder) {
    RowValues values;
    values.number = 7;
    values[Column::Place] = "place";
    values[Column::Title] = "title";
    values[Column::Photo] = "photo";
    values[Column::PhotoPage] = "page";
    values[Column::Date] = "date";
    values[Column::Text] = "a;b";
    values[Column::AuthorId] = "5";
    values[Column::AuthorName] = "name";
    values[Column::City] = "city";
    const struct {
        CommentKind kind;
        std::string row;
    } cases[] = {
        {CommentKind::Album, R"("7";"place";"title";"photo";"page";"date";"a,b";"5";"name";)"},
        {CommentKind::Topic, R"("7";"place";"title";"date";"a,b";"5";"name";)"},
    };
    for (const auto &c : cases) {
        std::string row = "before;";
        AppendCsvRow(row, c.kind, values);
        EXPECT_EQ(row, "before;" + c.row);
    }
}

// The view is the piece ExtractBetween copies, lying inside the text itself; a text cut at its
// first zero byte gives the same piece without the check.
TEST(ViewBetween, IsTheExtractedPieceInPlace) {
    const Marker start("<B>"), end("</b>");
    for (const std::string &text :
         {std::string("x<b>one</B>y<b>two</b>"), std::string("<b></b>"), std::string("<b>open"), std::string("none"),
          std::string("<b>cut\0</b>", 11), std::string("<b>ok</b>\0<b>x</b>", 18), std::string("<b\0>no</b>", 10)}) {
        const std::string_view piece = ViewBetween(text, start, end);
        EXPECT_EQ(std::string(piece), ExtractBetween(text, start, end)) << text;
        EXPECT_EQ(ViewBetweenInClean(BeforeZeroByte(text), start, end), piece) << text;
        if (!piece.empty()) {
            EXPECT_GE(piece.data(), text.data());
            EXPECT_LE(piece.data() + piece.size(), text.data() + text.size());
        }
    }
}

// The saved text is the lines in file order, each ended by CR LF, for both kinds of file, new or
// extending an earlier harvest.
TEST(CommentFileText, IsTheLinesJoined) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csv"));
    SaveTextLines(path, {"header;", "\"old 2\";", "\"old 1\";"});
    for (const CommentKind kind : {CommentKind::Album, CommentKind::Topic}) {
        for (const ExistingFile existing : {ExistingFile::Replace, ExistingFile::Extend}) {
            CommentFile file(path, kind, CityColumn::Without, existing);
            file.addRow("\"1\";");
            file.addRow("");
            file.addRow("\"3\";");
            EXPECT_EQ(file.text(), JoinLines(file.lines()));
            EXPECT_EQ(file.rowCount(), 3u);
            const bool fresh = existing == ExistingFile::Replace;
            EXPECT_EQ(file.lines()[1], kind == CommentKind::Album ? (fresh ? "\"1\";" : "\"old 2\";") : "\"3\";");
        }
    }
}

// Every place a marker can stand in texts of every length around the 16- and 32-byte steps,
// found first, against a plain search; a near miss (the last byte differs) stands before it.
TEST(MarkerSearch, FindsTheFirstPlaceAtEveryPosition) {
    const std::string marker = "<div class=x>";
    const Marker ready(marker);
    const std::string upper = "<DIV CLASS=X>";
    for (std::size_t length = 0; length <= 100; ++length) {
        for (std::size_t at = 0; at + marker.size() <= length + 1; ++at) {
            std::string text(length, 'a');
            if (at + marker.size() <= length)
                text.replace(at, marker.size(), at % 2 ? upper : marker);
            if (at >= marker.size())
                text.replace(at - marker.size(), marker.size(), "<dIv clasS=x)");
            for (std::size_t from : {std::size_t(0), at / 2, at, at + 1}) {
                std::size_t expected = std::string::npos;
                for (std::size_t i = from; i + marker.size() <= text.size() && expected == std::string::npos; ++i)
                    if (UpperCp1251(text.substr(i, marker.size())) == upper)
                        expected = i;
                EXPECT_EQ(ready.findIn(text, from), expected)
                    << "length " << length << " at " << at << " from " << from;
            }
        }
    }
}

// One buffer serving texts of falling and rising lengths holds each time what a fresh one would.
TEST(RemoveQuotesInto, ReusedBufferHoldsEachResult) {
    std::string buffer = "left over";
    for (const std::string &text : {std::string(70, '"') + "a\"b" + std::string(40, 'c'), std::string("\"x\""),
                                    std::string(), std::string(33, 'd') + "\"" + std::string(33, 'e')}) {
        RemoveQuotes(text, buffer);
        EXPECT_EQ(buffer, RemoveQuotes(text)) << text;
    }
}
