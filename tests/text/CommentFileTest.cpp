/*
 * Exercises CommentFile, which holds one item's comment CSV. It is built from a path, a comment
 * kind, the city-column choice, whether an existing file is extended or replaced, and an output
 * encoding. Rows are then added with addRow or addUtf8Row, and save writes the file. The readBytes
 * and writeBytes helpers seed and compare files byte for byte. The tests fix the layout: one
 * header, CRLF line ends, album rows after older ones, topic rows just under the header in
 * reverse, and at most one UTF-8 byte order mark at the top. Failure cases expect Error and an
 * unchanged old file and folder.
 */
#include "support/ReadOnlyPath.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorrel;

namespace {

// An unreadable or absent file reads as "<missing>", so it cannot pass as an empty file.
std::string readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void writeBytes(const QString &path, const std::string &bytes) {
    QFile file(path);
    // A fatal assertion here ends only this helper; the failure is still recorded against the
    // calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Expected headers come from HeaderLine itself, so these tests check where the header goes rather
// than its wording. Both are Windows-1251 bytes.
const std::string albumHeader = HeaderLine(CommentKind::Album, CityColumn::Without);
const std::string topicHeader = HeaderLine(CommentKind::Topic, CityColumn::Without);

class CommentFileTest : public testing::Test {
protected:
    // Each test gets a fresh temporary folder. entries lists hidden files too, so a stray file
    // left by save would show.
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

TEST_F(CommentFileTest, NewAlbumFileWithoutCommentsHoldsTheHeaderInWindows1251) {
    const QString path = file("album-1_2.csv");
    CommentFile(path, CommentKind::Album, CityColumn::Without, ExistingFile::Extend).save();
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes, albumHeader + "\r\n");
    EXPECT_EQ(bytes.substr(0, 3), "\xB9;\xC0"); // "№;А"
}

// Turns a Windows-1251 expectation into UTF-8 for the UTF-8 file cases.
std::string utf8(const std::string &cp1251) { return FromCp1251(cp1251).toStdString(); }

// The page's rows (UTF-8) are written once, in the file's encoding: a UTF-8 file (one mark, at
// the top) keeps every character; a Windows-1251 file writes "?" for those it lacks, and each
// row says whether it lost one.
TEST_F(CommentFileTest, PageRowsTakeTheFilesEncodingOnce) {
    // The first row fits Windows-1251 and the second does not. addUtf8Row returns true only when a
    // row lost a character, so only row 2 in the Windows-1251 pass does. As topic rows, both
    // appear in reverse.
    const std::string rows[] = {CsvField(1) + CsvField("Иван «Гроза» №5"), CsvField(2) + CsvField("Jiří 😀 ✓")};
    for (const OutputEncoding encoding : {OutputEncoding::Utf8, OutputEncoding::Cp1251}) {
        const bool utf8File = encoding == OutputEncoding::Utf8;
        SCOPED_TRACE(utf8File ? "utf-8" : "windows-1251");
        const QString path = file("topic-1_2.csv");
        // Replace lets each pass start the file afresh at the same path.
        CommentFile topic(path, CommentKind::Topic, CityColumn::Without, ExistingFile::Replace, encoding);
        EXPECT_FALSE(topic.addUtf8Row(rows[0]));
        EXPECT_EQ(topic.addUtf8Row(rows[1]), !utf8File);
        topic.save();
        if (utf8File) {
            EXPECT_EQ(readBytes(path),
                      "\xEF\xBB\xBF" + utf8(topicHeader) + "\r\n" + rows[1] + "\r\n" + rows[0] + "\r\n");
            EXPECT_EQ(topic.lines().front(), utf8(topicHeader)); // the mark belongs to the file, not the line
        } else {
            EXPECT_EQ(readBytes(path), topicHeader + "\r\n" + "\"2\";\"Ji?? ? ?\";\r\n" + Cp1251(rows[0]) + "\r\n");
        }
    }
}

// An earlier file is extended in the run's encoding, whichever it was written in, with one mark at most.
TEST_F(CommentFileTest, ExtendedFileTakesTheRunsEncoding) {
    // The old lines come back converted, so the whole file ends in the run's encoding. The mark
    // appears only when the run is UTF-8, never twice.
    const std::string old = Cp1251("\"старый\";");
    struct Case {
        const char *name;
        std::string earlier;
        OutputEncoding run;
        std::string expected;
    };
    const Case cases[] = {
        {"utf8 into utf8", "\xEF\xBB\xBF" + utf8(albumHeader) + "\r\n" + utf8(old) + "\r\n", OutputEncoding::Utf8,
         "\xEF\xBB\xBF" + utf8(albumHeader) + "\r\n" + utf8(old) + "\r\nNEW\r\n"},
        {"1251 into utf8", albumHeader + "\r\n" + old + "\r\n", OutputEncoding::Utf8,
         "\xEF\xBB\xBF" + utf8(albumHeader) + "\r\n" + utf8(old) + "\r\nNEW\r\n"},
        {"utf8 into 1251", "\xEF\xBB\xBF" + utf8(albumHeader) + "\r\n" + utf8(old) + "\r\n", OutputEncoding::Cp1251,
         albumHeader + "\r\n" + old + "\r\nNEW\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("album-1_2.csv");
        writeBytes(path, c.earlier);
        CommentFile album(path, CommentKind::Album, CityColumn::Without, ExistingFile::Extend, c.run);
        // addRow takes a row already in the file's encoding; plain ASCII reads the same in both.
        album.addRow("NEW");
        album.save();
        EXPECT_EQ(readBytes(path), c.expected);
    }
}

// The city column widens only the header; the row brings its own extra field and save adds none.
TEST_F(CommentFileTest, CityColumnOnlyInTheHeader) {
    const QString path = file("topic-1_2.csv");
    CommentFile topic(path, CommentKind::Topic, CityColumn::With, ExistingFile::Extend);
    const std::string row = CsvField(1) + CsvField("x") + CsvField(Cp1251("Иван"));
    topic.addRow(row);
    topic.save();
    EXPECT_EQ(readBytes(path), topicHeader + Cp1251("Город автора коментария;") + "\r\n" + row + "\r\n");
}

// LF and lone CR both end a line and are rewritten as CRLF. An existing first line stays as the
// header even though it is not HeaderLine's text, so no header is inserted.
TEST_F(CommentFileTest, AlbumRowsExtendAnExistingFileInPageOrder) {
    const QString path = file("album-1_2.csv");
    writeBytes(path, "H\nold\r"); // written elsewhere: other line ends, no header of ours
    CommentFile album(path, CommentKind::Album, CityColumn::Without, ExistingFile::Extend);
    album.addRow("r1");
    album.addRow("r2");
    album.save();
    EXPECT_EQ(readBytes(path), "H\r\nold\r\nr1\r\nr2\r\n");
}

// Replace drops the old header and rows and writes HeaderLine anew.
TEST_F(CommentFileTest, FreshHarvestReplacesAnExistingFile) {
    const QString path = file("album-1_2.csv");
    writeBytes(path, "H\r\nold\r\n");
    CommentFile album(path, CommentKind::Album, CityColumn::Without, ExistingFile::Replace);
    album.addRow("r1");
    album.save();
    EXPECT_EQ(readBytes(path), albumHeader + "\r\nr1\r\n");
}

// Rows added as n3, n2, n1 come out n1, n2, n3, and the older rows stay below them.
TEST_F(CommentFileTest, TopicRowsGoUnderTheHeaderInReverseBeforeOlderRows) {
    const QString path = file("topic-1_2.csv");
    writeBytes(path, "H\r\nold1\r\nold2\r\n");
    CommentFile topic(path, CommentKind::Topic, CityColumn::Without, ExistingFile::Extend);
    for (const char *row : {"n3", "n2", "n1"}) // page order: the first post gets the highest number
        topic.addRow(row);
    topic.save();
    EXPECT_EQ(readBytes(path), "H\r\nn1\r\nn2\r\nn3\r\nold1\r\nold2\r\n");
}

// Each harvest adds 2 then 1, which come out as 1 then 2 under the header. The second harvest's
// rows, "b", go above the first's, "a".
TEST_F(CommentFileTest, SecondTopicHarvestPutsItsRowsBeforeTheFirst) {
    const QString path = file("topic-1_2.csv");
    for (const char *harvest : {"a", "b"}) {
        CommentFile topic(path, CommentKind::Topic, CityColumn::Without, ExistingFile::Extend);
        topic.addRow(CsvField(2) + CsvField(harvest));
        topic.addRow(CsvField(1) + CsvField(harvest));
        topic.save();
    }
    const std::string expected = topicHeader + "\r\n" + "\"1\";\"b\";\r\n\"2\";\"b\";\r\n" +
                                 "\"1\";\"a\";\r\n\"2\";\"a\";\r\n";
    EXPECT_EQ(readBytes(path), expected);
}

// An empty existing file counts as having no header, so either kind gets HeaderLine before its
// rows.
TEST_F(CommentFileTest, EmptyExistingFileStartsWithTheHeader) {
    for (CommentKind kind : {CommentKind::Album, CommentKind::Topic}) {
        const QString path = file("empty.csv");
        writeBytes(path, "");
        CommentFile comments(path, kind, CityColumn::Without, ExistingFile::Extend);
        comments.addRow("r");
        comments.save();
        EXPECT_EQ(readBytes(path), HeaderLine(kind, CityColumn::Without) + "\r\nr\r\n");
    }
}

TEST_F(CommentFileTest, MissingFolderThrowsNamingTheFile) {
    const QString path = file("gone/album-1_2.csv");
    // Constructing succeeds because there is nothing to read; only save fails, naming the file,
    // and nothing is created.
    CommentFile album(path, CommentKind::Album, CityColumn::Without, ExistingFile::Extend);
    try {
        album.save();
        FAIL() << "saved into a missing folder";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("album-1_2.csv"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CommentFileTest, UnreadableExistingFileThrows) {
    const QString path = file("album-1_2.csv");
    // A folder at the file's path makes reading fail whatever the permissions, which a permission
    // change would not do for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("album-1_2.csv"))); // read fails even for root
    EXPECT_THROW(CommentFile(path, CommentKind::Album, CityColumn::Without, ExistingFile::Extend), Error);
}

TEST_F(CommentFileTest, ReadOnlyFolderThrowsAndKeepsTheOldFile) {
    const QString path = file("topic-1_2.csv");
    writeBytes(path, "H\r\nold\r\n");
    // The row is added while the folder is still writable, so only save meets the failure.
    CommentFile topic(path, CommentKind::Topic, CityColumn::Without, ExistingFile::Extend);
    topic.addRow("new");
    const QStringList before = entries();
    {
        quorrel::test::ReadOnlyPath readOnly(dir.path(), true);
        // When the folder stays writable here, the test is skipped rather than failed.
        if (readOnly.writable())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_THROW(topic.save(), Error);
    }
    // The old content is untouched and the listing equals the earlier one, so the failed save left
    // no new entry behind.
    EXPECT_EQ(readBytes(path), "H\r\nold\r\n");
    EXPECT_EQ(entries(), before); // no temporary file left behind
}

} // namespace
