/*
 * Tests JoinItemFiles, which merges the CSV files of the work items of one kind into one joined
 * file in the output folder. Judging by the cases, it keeps the first taken file's header, drops
 * later headers and empty lines, writes CR LF ends and deletes the item files it took. It also
 * moves an earlier joined file aside. A table of JoinCase values drives one parameterized test,
 * and the rest cover byte-order marks and encodings, entries outside the folder, large files, and
 * failures to save or to read, which must leave the folder as it was.
 */
#include "PostFixtures.h"

#include "post/JoinItemFiles.h"
#include "support/SmallDisk.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

// Stands in the expected folder listing for the set-aside earlier joined file, whose name holds
// the time of the run.
const char kSetAside[] = "<set aside>";

// One table row: the folder's starting files, the work items passed to the join, and the expected
// joined bytes and final listing.
struct JoinCase {
    const char *name;
    std::map<std::string, std::string> files; // in the output folder: name -> bytes
    std::vector<std::string> workItems;
    std::string joined;            // bytes of the joined file
    // Holds kSetAside in place of the time-stamped name whenever an earlier joined file is moved
    // aside.
    std::vector<std::string> left; // every file of the folder afterwards, sorted
    std::string kind = "album";
    std::string joinedName = "g-albums.csv";
};

// Lists plain files only, hidden ones included, sorted by name; folders such as the one made in
// the failed-save test never appear.
std::vector<std::string> FilesIn(const QString &folder) {
    std::vector<std::string> names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// Static, so the vector handed to ValuesIn lives for the whole run. In the header-only case the
// first file's "H" is kept while "H2" from the third is dropped, giving "H\r\nb\r\n". With the
// items reversed, the header comes from album-1_2 because it is taken first.
const std::vector<JoinCase> &JoinCases() {
    static const std::vector<JoinCase> cases = {
        {"second of three files missing",
         {{"album-1_1.csv", "H\r\na1\r\n"}, {"album-1_3.csv", "H\r\nc1\r\nc2\r\n"}},
         {"album-1_1", "album-1_2", "album-1_3"},
         "H\r\na1\r\nc1\r\nc2\r\n",
         {"g-albums.csv"}},
        {"header-only files add nothing after the first",
         {{"album-1_1.csv", "H\r\n"}, {"album-1_2.csv", "H\r\n"}, {"album-1_3.csv", "H2\r\nb\r\n"}},
         {"album-1_1", "album-1_2", "album-1_3"},
         "H\r\nb\r\n",
         {"g-albums.csv"}},
        {"lines follow the order of the work items",
         {{"album-1_1.csv", "H1\r\na\r\n"}, {"album-1_2.csv", "H2\r\nb\r\n"}},
         {"album-1_2", "album-1_1"},
         "H2\r\nb\r\na\r\n",
         {"g-albums.csv"}},
        {"other kinds, other cases and empty entries are never joined",
         {{"album-1_1.csv", "H\r\na\r\n"},
          {"topic-1_5.csv", "T\r\nt\r\n"},
          {"list.csv", "L\r\n"},
          {"Album-1_2.csv", "X\r\nx\r\n"}},
         {"", "album-1_1", "topic-1_5", "list", "Album-1_2"},
         "H\r\na\r\n",
         {"Album-1_2.csv", "g-albums.csv", "list.csv", "topic-1_5.csv"}},
        {"topics are joined alike",
         {{"album-1_1.csv", "H\r\na\r\n"}, {"topic-1_5.csv", "T\r\nt\r\n"}, {"topic-1_6.csv", "T\r\nu\r\n"}},
         {"album-1_1", "topic-1_5", "topic-1_6"},
         "T\r\nt\r\nu\r\n",
         {"album-1_1.csv", "g-topics.csv"},
         "topic",
         "g-topics.csv"},
        {"empty lines dropped, any line end read, CR LF written",
         {{"album-1_1.csv", "H\r\n\r\na\rb\n\nc"}, {"album-1_2.csv", "\r\nd\r\n"}},
         {"album-1_1", "album-1_2"},
         "H\r\na\r\nb\r\nc\r\nd\r\n",
         {"g-albums.csv"}},
        {"an item listed twice is joined once",
         {{"album-1_1.csv", "H\r\na\r\n"}},
         {"album-1_1", "album-1_1"},
         "H\r\na\r\n",
         {"g-albums.csv"}},
        {"no files: an empty joined file, the earlier one set aside",
         {{"g-albums.csv", "old\r\n"}},
         {"album-1_1"},
         "",
         {kSetAside, "g-albums.csv"}},
        {"an earlier joined file is set aside, not overwritten",
         {{"g-albums.csv", "H\r\nold\r\n"}, {"album-1_1.csv", "H\r\na\r\n"}},
         {"album-1_1"},
         "H\r\na\r\n",
         {kSetAside, "g-albums.csv"}},
        {"an item file named like the joined file is joined and kept",
         {{"album-1_1.csv", "H\r\na\r\n"}, {"x-albums.csv", "H\r\nx\r\n"}},
         {"album-1_1", "x-albums"},
         "H\r\na\r\nx\r\n",
         {kSetAside, "x-albums.csv"},
         "album",
         "x-albums.csv"},
    };
    return cases;
}

class JoinTable : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTable, JoinsSavesAndDeletesTheJoinedItemFiles) {
    const JoinCase &c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const auto &[name, bytes] : c.files)
        WriteBytes(folder + QString::fromStdString(name), bytes);

    // The encoding argument is left out here, so these cases use whatever JoinItemFiles defaults
    // to.
    const JoinResult result = JoinItemFiles(c.workItems, folder, c.kind, QString::fromStdString(c.joinedName));

    EXPECT_EQ(ReadBytes(folder + QString::fromStdString(c.joinedName)), c.joined);
    std::vector<std::string> left = FilesIn(dir.path());
    // setAside is empty when no earlier joined file existed. Otherwise the moved file must hold
    // the case's old joined bytes, and its name is swapped for kSetAside. The list is re-sorted
    // after the swap because '<' sorts before letters, so "<set aside>" goes first.
    if (!result.setAside.isEmpty()) {
        // Relies on every case that sets a file aside listing a file under joinedName; at() throws
        // otherwise. In the last case that file is the item x-albums.csv itself, so its own bytes
        // are what gets moved aside.
        EXPECT_EQ(ReadBytes(result.setAside), c.files.at(c.joinedName));
        std::replace(left.begin(), left.end(), QFileInfo(result.setAside).fileName().toStdString(),
                     std::string(kSetAside));
        std::sort(left.begin(), left.end());
    }
    EXPECT_EQ(left, c.left);
    // Files that stay are untouched.
    for (const std::string &name : c.left) {
        // Skips the joined file, whose bytes are the new join, and kSetAside, which names no
        // starting file.
        if (name != c.joinedName && c.files.count(name)) {
            EXPECT_EQ(ReadBytes(folder + QString::fromStdString(name)), c.files.at(name)) << name;
        }
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "an item listed twice is joined once" becomes
// "an_item_listed_twice_is_joined_once".
INSTANTIATE_TEST_SUITE_P(Cases, JoinTable, testing::ValuesIn(JoinCases()),
                         [](const testing::TestParamInfo<JoinCase> &paramInfo) {
                             std::string name;
                             for (const char *p = paramInfo.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A UTF-8 joined file has one byte-order mark, at its top: none comes from the item files, and an
// item file of the other encoding (a run resumed with another setting) is recoded.
TEST(JoinItemFiles, AJoinedFileHasOneMarkAndItsOwnEncoding) {
    const std::string bom = "\xEF\xBB\xBF";
    // header and row are windows-1251 bytes; header8 and row8 are the same text in UTF-8, so each
    // case can mix the encodings of its two parts.
    const std::string header = Cp1251("Имя;"), row = Cp1251("\"Ёж\";");
    const std::string header8 = FromCp1251(header).toStdString(), row8 = FromCp1251(row).toStdString();
    const struct {
        const char *name;
        std::string first, second;
        OutputEncoding encoding;
        std::string joined;
    } cases[] = {
        {"utf-8 parts", bom + header8 + "\r\na\r\n", bom + header8 + "\r\n" + row8 + "\r\n", OutputEncoding::Utf8,
         bom + header8 + "\r\na\r\n" + row8 + "\r\n"},
        {"a windows-1251 part into utf-8", header + "\r\n" + row + "\r\n", bom + header8 + "\r\n" + row8 + "\r\n",
         OutputEncoding::Utf8, bom + header8 + "\r\n" + row8 + "\r\n" + row8 + "\r\n"},
        {"a utf-8 part into windows-1251", header + "\r\n" + row + "\r\n", bom + header8 + "\r\n" + row8 + "\r\n",
         OutputEncoding::Cp1251, header + "\r\n" + row + "\r\n" + row + "\r\n"},
    };
    // In every case the second part's mark and header are dropped, and rows of the other encoding
    // come out recoded.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("album-1_1.csv"), c.first);
        WriteBytes(dir.filePath("album-1_2.csv"), c.second);
        JoinItemFiles({"album-1_1", "album-1_2"}, dir.path(), "album", "g-albums.csv", c.encoding);
        EXPECT_EQ(ReadBytes(dir.filePath("g-albums.csv")), c.joined);
    }
}

TEST(JoinItemFiles, FolderWithoutFinalSeparatorAndEntriesReachingOutsideIt) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("out");
    const QString folder = dir.path() + "/out";
    WriteBytes(folder + "/album-1_1.csv", "H\r\na\r\n");
    WriteBytes(dir.path() + "/album-9_9.csv", "H\r\noutside\r\n");

    // "../album-9_9" names a file in the parent of the output folder. The folder is passed with no
    // trailing '/', so names must still be joined to it with a separator.
    const JoinResult result = JoinItemFiles({"album-1_1", "../album-9_9"}, folder, "album", "g-albums.csv");

    // Only album-1_1 counts as taken. With notDeleted empty, the one taken file was deleted, while
    // the outside file keeps its bytes.
    EXPECT_EQ(result.filesTaken, 1);
    EXPECT_TRUE(result.notDeleted.empty());
    EXPECT_EQ(ReadBytes(folder + "/g-albums.csv"), "H\r\na\r\n");
    EXPECT_EQ(ReadBytes(dir.path() + "/album-9_9.csv"), "H\r\noutside\r\n");
}

TEST(JoinItemFiles, FailedSaveKeepsEveryItemFileAndNamesTheFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const std::map<std::string, std::string> files = {{"album-1_1.csv", "H\r\na\r\n"}, {"album-1_2.csv", "H\r\nb\r\n"}};
    for (const auto &[name, bytes] : files)
        WriteBytes(folder + QString::fromStdString(name), bytes);
    // The joined file cannot be written where a folder of its name stands.
    ASSERT_TRUE(QDir(dir.path()).mkdir("g-albums.csv"));

    try {
        JoinItemFiles({"album-1_1", "album-1_2"}, folder, "album", "g-albums.csv");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("g-albums.csv"), std::string::npos) << FromCp1251(e.what()).toStdString();
    }
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(ReadBytes(folder + QString::fromStdString(name)), bytes) << name;
    // No leftover temporary file: the folder standing at g-albums.csv is not listed, so only the
    // two untouched item files remain.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"album-1_1.csv", "album-1_2.csv"}));
}

// A full disk at the save: the flush fails, but commit() on its own may still report success.
TEST(JoinItemFiles, SaveOnAFullDiskKeepsEveryItemFileAndTheEarlierJoinedFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    std::map<std::string, std::string> files = {{"g-albums.csv", "H\r\nearlier\r\n"}};
    for (const char *name : {"album-1_1.csv", "album-1_2.csv", "album-1_3.csv"})
        files[name] = "H\r\n" + std::string(2000, name[8]) + "\r\n";
    for (const auto &[name, bytes] : files)
        WriteBytes(folder + QString::fromStdString(name), bytes);

    // The join runs under a 4096-byte file size limit and must end by throwing rather than by
    // returning normally.
    EXPECT_EQ(SaveUnderFileSizeLimit(
                  4096,
                  [&] {
                      JoinItemFiles({"album-1_1", "album-1_2", "album-1_3"}, folder, "album", "g-albums.csv");
                  }),
              SaveOutcome::Threw);
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(ReadBytes(folder + QString::fromStdString(name)), bytes) << name;
    // The same count as at the start means neither a partial joined file nor a set-aside copy was
    // left behind.
    EXPECT_EQ(FilesIn(dir.path()).size(), files.size());
}

// Item files larger than a read block, with every kind of line end and empty lines: the joined
// file is what the line rule gives for the whole text of each.
TEST(JoinItemFiles, ItemFilesOfManyBlocksJoinLikeTheirWholeText) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // A fixed seed makes the mix of line ends the same on every run.
    std::mt19937 random(5);
    // CR LF is listed twice so it comes up more often, and the doubled CR LF adds an empty line
    // for the join to drop.
    const char *ends[] = {"\r\n", "\r\n", "\n", "\r", "\r\n\r\n"};
    std::vector<std::string> items;
    std::string expected;
    for (int f = 1; f <= 3; ++f) {
        std::string text = "H" + std::to_string(f) + "\r\n";
        // Each file grows until it reaches (3 << 20) / 2 = 1572864 bytes, which spans many read
        // blocks.
        for (int i = 1; text.size() < (3u << 20) / 2; ++i)
            text += AlbumRow(i, "https://vk.example/album-1_" + std::to_string(f), "1 янв", std::to_string(i), "Иван") +
                    ends[random() % std::size(ends)];
        items.push_back("album-1_" + std::to_string(f));
        WriteBytes(folder + QString::fromStdString(items.back()) + ".csv", text);
        const std::vector<std::string> lines = SplitLines(text);
        // The expected text follows the join's rule: the header line only from the first file,
        // empty lines skipped, each line ended with CR LF.
        for (std::size_t i = f == 1 ? 0 : 1; i < lines.size(); ++i)
            if (!lines[i].empty())
                expected += lines[i] + "\r\n";
    }

    const JoinResult result = JoinItemFiles(items, folder, "album", "g-albums.csv");

    EXPECT_EQ(result.filesTaken, 3);
    // Compared with == inside EXPECT_TRUE, so a failure does not print two multi-megabyte strings.
    EXPECT_TRUE(ReadBytes(folder + "g-albums.csv") == expected);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"g-albums.csv"}));
}

// An item file that fails to read halfway through the join (here one whose every read fails
// with an input/output error): the error names it, and the earlier joined file and every item
// file stay as they were, with nothing else left behind.
TEST(JoinItemFiles, AnItemFileThatCannotBeReadLeavesEverythingAsItWas) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const std::map<std::string, std::string> files = {
        {"g-albums.csv", "H\r\nearlier\r\n"}, {"album-1_1.csv", "H\r\na\r\n"}, {"album-1_3.csv", "H\r\nc\r\n"}};
    for (const auto &[name, bytes] : files)
        WriteBytes(folder + QString::fromStdString(name), bytes);
    // The symbolic link makes album-1_2.csv open normally, but reads through it fail, so the error
    // comes midway, after album-1_1 has been read. This relies on Linux and its /proc.
    ASSERT_TRUE(QFile::link("/proc/self/mem", folder + "album-1_2.csv"));

    try {
        JoinItemFiles({"album-1_1", "album-1_2", "album-1_3"}, folder, "album", "g-albums.csv");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("album-1_2.csv"), std::string::npos) << FromCp1251(e.what()).toStdString();
    }
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(ReadBytes(folder + QString::fromStdString(name)), bytes) << name;
    // The listing still shows the link under its item name, with no joined, set-aside or temporary
    // file added.
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"album-1_1.csv", "album-1_2.csv", "album-1_3.csv", "g-albums.csv"}));
}

} // namespace
