// The lines recorded for each item of a join, and the item files written back from the joined
// file: joined again, they give the joined file byte for byte.

#include "run/JoinedRows.h"
#include "post/FileScan.h"
#include "post/JoinItemFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

void Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Item files as runs leave them, and as a user's editor may: CR LF, LF alone, a last line without
// a break, empty lines, a header only; a topic among them, which an album join leaves out.
TEST(JoinedRows, ItemFilesWrittenBackFromAJoinedFileJoinToTheSameBytes) {
    QTemporaryDir first, second;
    const QString a = first.path() + QLatin1Char('/');
    const QString b = second.path() + QLatin1Char('/');
    const std::vector<std::string> items{"album-1_1", "topic-1_9", "album-1_2", "album-1_3", "album-1_4", "album-1_5"};
    Write(a + QStringLiteral("album-1_1.csv"), "\"N\";\"T\";\r\n\"1\";\"x;y\";\r\n\"2\";\"z\";\r\n");
    Write(a + QStringLiteral("topic-1_9.csv"), "\"N\";\"T\";\r\n\"1\";\"topic\";\r\n");
    Write(a + QStringLiteral("album-1_2.csv"), "\"N\";\"T\";\n\n\"1\";\"lf\";\n\"2\";\"last\"");
    Write(a + QStringLiteral("album-1_3.csv"), "\"N\";\"T\";\r\n");
    Write(a + QStringLiteral("album-1_5.csv"), "\"N\";\"T\";\r\n\r\n\"1\";\"after an empty line\";\r\n\r\n");

    const std::vector<JoinedItem> counts = JoinedLineCounts(items, a, CommentKind::Album);
    EXPECT_EQ(counts,
              (std::vector<JoinedItem>{{"album-1_1", 2}, {"album-1_2", 2}, {"album-1_3", 0}, {"album-1_5", 1}}));
    JoinItemFiles(items, a, "album", QStringLiteral("club1-albums.csv"));
    const QByteArray joined = ReadFileBytes(a + QStringLiteral("club1-albums.csv"));
    EXPECT_FALSE(QFile::exists(a + QStringLiteral("album-1_1.csv")));

    // Written back into a folder that already has one of them: that one is left as it is.
    Write(b + QStringLiteral("album-1_2.csv"), "\"N\";\"T\";\r\n\"1\";\"lf\";\r\n\"2\";\"last\"\r\n");
    const std::set<std::string> wanted{"album-1_1", "album-1_2", "album-1_3", "album-1_5"};
    const std::vector<std::string> written = RestoreItemFiles(a + QStringLiteral("club1-albums.csv"), {counts, false},
                                                              wanted, b);
    EXPECT_EQ(written, (std::vector<std::string>{"album-1_1", "album-1_3", "album-1_5"}));
    EXPECT_EQ(ReadFileBytes(b + QStringLiteral("album-1_1.csv")),
              QByteArray("\"N\";\"T\";\r\n\"1\";\"x;y\";\r\n\"2\";\"z\";\r\n"));
    EXPECT_EQ(ReadFileBytes(b + QStringLiteral("album-1_3.csv")), QByteArray("\"N\";\"T\";\r\n"));
    JoinItemFiles(items, b, "album", QStringLiteral("club1-albums.csv"));
    EXPECT_EQ(ReadFileBytes(b + QStringLiteral("club1-albums.csv")), joined);

    // A record that does not fit the file writes nothing.
    QTemporaryDir third;
    const QString c = third.path() + QLatin1Char('/');
    std::vector<JoinedItem> wrong = counts;
    wrong.back().lines = 2;
    EXPECT_ANY_THROW(RestoreItemFiles(a + QStringLiteral("club1-albums.csv"), {wrong, false}, wanted, c));
    EXPECT_TRUE(QDir(c).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace quorrel::test
