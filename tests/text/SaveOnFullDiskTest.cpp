/*
 * Checks that each of three ways of saving lines fails properly when the disk cannot take the
 * data: SaveTextLines, SaveTextBytes over the joined lines, and a CommentFile saved row by row. On
 * failure each must throw an Error that gives the system's reason, keep the earlier file's bytes
 * and leave no other file. The tests run once for each entry of kWriters; SetUp first writes kOld
 * to the target so the tests can see whether it survived. The size-limit tests go through
 * SaveUnderFileSizeLimit, and the last one fills a small tmpfs through RunOnSmallTmpfs, skipping
 * where none can be mounted.
 */
#include "support/SmallDisk.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

using namespace quorrel;
using quorrel::test::SaveOutcome;

namespace {

// "<missing>" never equals kOld, so a file removed by a failed save fails the comparison.
std::string readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// True only when the file opened and the write took every byte.
bool writeBytes(const QString &path, const std::string &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

const std::string kOld = "earlier\r\n";

// 7,000 bytes or so: small enough to sit in the file's write buffer until the flush.
std::vector<std::string> rows(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(CsvField(i) + CsvField(std::string(60, 'x')) + CsvField(Cp1251("Иван")));
    return lines;
}

struct Writer {
    const char *name;
    std::function<void(const QString &path, const std::vector<std::string> &lines)> save;
};

const Writer kWriters[] = {
    {"SaveTextLines", [](const QString &path, const std::vector<std::string> &lines) { SaveTextLines(path, lines); }},
    {"SaveTextBytes",
     [](const QString &path, const std::vector<std::string> &lines) { SaveTextBytes(path, JoinLines(lines)); }},
    {"CommentFile",
     [](const QString &path, const std::vector<std::string> &lines) {
         // Replace means the new rows alone are saved, so kOld can still be there afterwards only
         // if the failed save left the file as it was.
         CommentFile file(path, CommentKind::Album, CityColumn::Without, ExistingFile::Replace);
         for (const std::string &line : lines)
             file.addRow(line);
         file.save();
     }},
};

// Lets gtest show the writer by its name rather than by its raw bytes.
void PrintTo(const Writer &writer, std::ostream *os) { *os << writer.name; }

class SaveOnFullDiskTest : public testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeBytes(path, kOld));
    }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    // Declared after dir, so dir already exists when filePath is called here.
    const QString path = dir.filePath(QStringLiteral("album-1_2.csv"));
};

TEST_P(SaveOnFullDiskTest, ASaveThatDoesNotFitThrowsWithItsReasonAndLeavesTheEarlierFile) {
    const std::vector<std::string> lines = rows(100);
    // Checks that the data really stays under 16 KiB, which is what the comment above rows counts
    // on.
    ASSERT_LT(JoinLines(lines).size(), 16u * 1024u);
    // Threw only when the message gives the system's reason ("File too large").
    const auto save = [&] {
        try {
            GetParam().save(path, lines);
        } catch (const Error &e) {
            // An Error without the text of strerror(EFBIG) leaves as std::runtime_error, a
            // different type, so only an Error that names the reason leaves as itself.
            if (std::string(e.what()).find(std::strerror(EFBIG)) == std::string::npos)
                throw std::runtime_error(e.what());
            throw;
        }
    };
    // 4096 bytes is below the roughly 7,000 the rows take, so the save must fail.
    EXPECT_EQ(quorrel::test::SaveUnderFileSizeLimit(4096, save), SaveOutcome::Threw);
    EXPECT_EQ(readBytes(path), kOld);
    // QDir::Hidden also lists dot-files, so a hidden temporary file left behind would show up
    // here.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("album-1_2.csv")}); // no temporary file left
}

TEST_P(SaveOnFullDiskTest, ASaveThatFitsIsWhole) {
    const std::vector<std::string> lines = rows(100);
    // find rather than equality lets a writer such as CommentFile add text around the lines.
    EXPECT_EQ(quorrel::test::SaveUnderFileSizeLimit(64 * 1024, [&] { GetParam().save(path, lines); }),
              SaveOutcome::Saved);
    EXPECT_NE(readBytes(path).find(JoinLines(lines)), std::string::npos);
}

// A real full disk: the space runs out at the flush, not at a size limit.
TEST_P(SaveOnFullDiskTest, ASaveOntoAFullTmpfsThrowsAndLeavesTheEarlierFile) {
    const Writer writer = GetParam();
    const SaveOutcome outcome = quorrel::test::RunOnSmallTmpfs(28, [&](const QString &folder) {
        const QString target = folder + QStringLiteral("/album-1_2.csv");
        // 16 KiB of the 28 taken, the earlier file takes another page: 8 KiB are left.
        if (!writeBytes(target, kOld) || !writeBytes(folder + QStringLiteral("/filler"), std::string(16 * 1024, 'f')))
            return false;
        bool threw = false;
        try {
            // 150 rows take about 10,500 bytes, more than the 8 KiB left.
            writer.save(target, rows(150));
        } catch (const Error &e) {
            // Said with the file and the system's reason.
            const std::string what = e.what();
            threw = what.find(target.toStdString()) != std::string::npos &&
                    what.find("No space left on device") != std::string::npos;
            if (!threw)
                std::fprintf(stderr, "%s\n", what.c_str());
        }
        // The two entries that should remain are the target and the filler.
        return threw && readBytes(target) == kOld && QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 2;
    });
    if (outcome == SaveOutcome::NoTmpfs)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(outcome, SaveOutcome::Saved);
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveOnFullDiskTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer> &paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

} // namespace
