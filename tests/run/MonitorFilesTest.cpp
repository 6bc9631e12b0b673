// The monitor over real item files: nothing is joined before every item is done, and a joined
// file that cannot be written keeps every item file.

#include "RunFakes.h"

#include "post/CityLookup.h"
#include "post/FileScan.h"
#include "run/PostResultFiles.h"
#include "run/ProgressMonitor.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

// Answers every request with no page, so the city lookup below never gets page content to work
// from.
class NoPages : public PageFetcher {
public:
    std::optional<FetchedPage> get(const std::string &) override { return std::nullopt; }
};

// Every row names "album-1_1" as its place, whatever item file it goes into, so two rows with the
// same author id share the place and author key of the unique-commenter list.
std::string albumRow(int number, const std::string &author, const std::string &text) {
    return CsvField(number) + CsvField("album-1_1") + CsvField(Cp1251("Альбом")) + CsvField("photo.jpg") +
           CsvField("photo-1_5") + CsvField(Cp1251("5 янв 2013")) + CsvField(Cp1251(text)) + CsvField(author) +
           CsvField(Cp1251("Автор ") + author);
}

// Members are built in declaration order, and later ones take references to earlier ones: lookup
// to pages and host, results to lookup, monitor to results and launcher. Reordering them would
// hand over objects not yet constructed.
class MonitorFilesTest : public ::testing::Test {
protected:
    RunRig rig;
    NoPages pages;
    FakeHost host;
    CityLookup lookup{pages, host, [] { return 200; }};
    PostResultFiles results{lookup, host, rig.pump, rig.window.gauge1};
    FakeLauncher launcher;
    ProgressMonitor monitor{*rig.context, results, launcher};
    QString out;

    // Four items start pending, with their files in four states: two rows, no file at all, a
    // header and an empty line before one row, and a topic header alone.
    void SetUp() override {
        out = rig.path(QStringLiteral("out/"));
        QDir().mkpath(out);
        rig.state.outputFolder = out;
        rig.state.startTime = rig.clockNow;
        rig.window.communityText = "club5";
        rig.session.monitoring = true;
        launcher.started = {{"a"}};
        rig.state.workItems = {"album-1_1", "album-1_2", "album-1_3", "topic-1_4"};
        for (const std::string &item : rig.state.workItems)
            rig.protocol->markPending(item);
        SaveTextLines(out + "album-1_1.csv", {HeaderLine(CommentKind::Album, CityColumn::Without),
                                              albumRow(1, "7", "Первый"), albumRow(2, "8", "Второй")});
        // album-1_2 never got a file
        SaveTextLines(out + "album-1_3.csv",
                      {HeaderLine(CommentKind::Album, CityColumn::Without), "", albumRow(1, "7", "Третий")});
        SaveTextLines(out + "topic-1_4.csv", {HeaderLine(CommentKind::Topic, CityColumn::Without)});
    }

    bool exists(const char *name) const { return QFile::exists(out + QString::fromLatin1(name)); }
    // As a worker leaves an item it has harvested whole: the record, then the mark.
    void markAllDone() {
        // Every listed item gets an empty record here. A test that needs a particular record sets
        // it afterwards, replacing this one.
        for (const std::string &item : rig.state.workItems) {
            if (!item.empty())
                rig.protocol->setItemRecord(item, ItemRecord{});
            rig.protocol->markDone(item);
        }
    }
};

TEST_F(MonitorFilesTest, JoinsTheItemFilesOnlyOnceEveryItemIsDone) {
    // The first tick sees four pending items and the second still sees one, so neither may join.
    // The join, the lists and the deletion of item files come only after the topic is done.
    monitor.tick();
    rig.protocol->markDone("album-1_1");
    rig.protocol->markDone("album-1_2");
    rig.protocol->markDone("album-1_3");
    monitor.tick();
    EXPECT_FALSE(exists("club5-albums.csv"));
    EXPECT_TRUE(exists("album-1_1.csv"));

    rig.protocol->markDone("topic-1_4");
    monitor.tick();
    // The header appears once and the empty line of album-1_3 is gone; its row follows those of
    // album-1_1.
    EXPECT_EQ(ReadTextLines(out + "club5-albums.csv"),
              (Items{HeaderLine(CommentKind::Album, CityColumn::Without), albumRow(1, "7", "Первый"),
                     albumRow(2, "8", "Второй"), albumRow(1, "7", "Третий")}));
    EXPECT_EQ(ReadTextLines(out + "club5-topics.csv"), (Items{HeaderLine(CommentKind::Topic, CityColumn::Without)}));
    // Author 7 counts once because its album-1_3 row carries the same place, album-1_1, as its
    // first row.
    EXPECT_EQ(ReadTextLines(out + "small_club5-albums.csv").size(), 3u); // header, author 7, author 8
    EXPECT_TRUE(exists("small_club5-topics.csv"));
    EXPECT_FALSE(exists("album-1_1.csv"));
    EXPECT_FALSE(exists("album-1_3.csv"));
    EXPECT_FALSE(exists("topic-1_4.csv"));
    EXPECT_EQ(rig.window.messages.size(), 1u);
    EXPECT_TRUE(rig.reporter.logged.empty());
}

TEST_F(MonitorFilesTest, AJoinedFileThatCannotBeWrittenKeepsEveryItemFile) {
    rig.window.communityText = "gone/club5"; // names a folder that does not exist
    // All items are done before the tick, so every write under the absent folder is tried at once.
    markAllDone();
    monitor.tick();
    // Each failure names the file that could not be written and the system's reason.
    const std::string gone = out.toStdString() + "gone/club5-";
    const std::string reason = ": No such file or directory";
    EXPECT_EQ(rig.reporter.logged,
              (Items{Cp1251("Ошибка опроса выполненных заданий потоков для альбомов!\r\nНе удалось записать файл ") +
                         gone + "albums.csv" + reason,
                     Cp1251("Ошибка опроса выполненных заданий потоков для обсуждений!\r\nНе удалось записать файл ") +
                         gone + "topics.csv" + reason,
                     Cp1251("Отчет о сборе не записан: Не удалось записать файл ") + gone + "report.csv" + reason +
                         Cp1251("\r\nСобранные файлы остались в папке ") + out.toStdString()}));
    // No joined file exists, so these item files still hold the only copy of the harvested rows.
    EXPECT_TRUE(exists("album-1_1.csv"));
    EXPECT_TRUE(exists("album-1_3.csv"));
    EXPECT_TRUE(exists("topic-1_4.csv"));
    // The message counts what is missing and sends nobody to a report that is not there.
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(Cp1251("не собрано полностью 4")), std::string::npos)
        << rig.window.messages[0];
    EXPECT_EQ(rig.window.messages[0].find(Cp1251("Подробности в отчете")), std::string::npos);
}

TEST_F(MonitorFilesTest, TheReportGoesBesideTheJoinedFilesAndAnEarlierOneIsSetAside) {
    // This earlier report must end up under a dated club5-report.*.csv name instead of being
    // overwritten.
    SaveTextLines(out + "club5-report.csv", {"earlier"});
    markAllDone();
    monitor.tick();
    QFile file(out + "club5-report.csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Equal counts of CR LF and LF show that each of the five lines ends in CR LF and none in a
    // bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 5);
    EXPECT_EQ(bytes.count('\n'), 5);
    const Items report = ReadTextLines(out + "club5-report.csv");
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0],
              Cp1251("Идентификатор;Вид;Название;Строк записано;Строк исключено;Результат;Попыток;Секунд;причина;"));
    // The third report row is album-1_2. With no file and an empty record, it still reports zero
    // rows and the complete result.
    EXPECT_EQ(report[2], Cp1251(R"("album-1_2";"альбом";"";"0";"0";"полностью";"0";"0";"";)"));
    const QStringList aside = QDir(out).entryList({QStringLiteral("club5-report.*.csv")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadTextLines(out + aside[0]), Items{"earlier"});
}

// A UTF-8 run: the joined file and the report open with one mark and hold UTF-8; an item whose
// rows lost a character stays complete and says how many rows did.
TEST_F(MonitorFilesTest, AUtf8RunWritesItsFilesInUtf8AndTheReportCountsTheLossyRows) {
    // Converts a Windows-1251 fixture string to UTF-8, so the item files and the expectations hold
    // the same text in the run's encoding.
    const auto utf8 = [](const std::string &cp1251) { return FromCp1251(cp1251).toStdString(); };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = HeaderLine(CommentKind::Album, CityColumn::Without);
    SaveTextBytes(out + "album-1_1.csv", bom + utf8(header) + "\r\n" + utf8(albumRow(1, "7", "Первый")) + "\r\n");
    SaveTextBytes(out + "album-1_3.csv", bom + utf8(header) + "\r\n" + utf8(albumRow(1, "7", "Третий")) + "\r\n");
    // Its encoding callback returns Utf8, and the monitor built on it is the only one ticked in
    // this test.
    PostResultFiles utf8Results{lookup, host, rig.pump, rig.window.gauge1, [] { return OutputEncoding::Utf8; }};
    ProgressMonitor utf8Monitor{*rig.context, utf8Results, launcher};
    markAllDone();
    // It is set after markAllDone, so it replaces the empty record; its last value, 2, is the
    // count the report gives for lossy rows.
    rig.protocol->setItemRecord("album-1_3", ItemRecord{ItemOutcome::Complete, 1, 0, 1, 0, "", 2});

    utf8Monitor.tick();

    // Both item files open with a mark, yet the joined file has exactly one, at its start, and the
    // header appears once.
    EXPECT_EQ(ReadFileBytes(out + "club5-albums.csv").toStdString(), bom + utf8(header) + "\r\n" +
                                                                         utf8(albumRow(1, "7", "Первый")) + "\r\n" +
                                                                         utf8(albumRow(1, "7", "Третий")) + "\r\n");
    const Items report = ReadTextLines(out + "club5-report.csv");
    ASSERT_GE(report.size(), 4u);
    // After the mark, the report header is UTF-8, so it is compared with a plain literal and not
    // through Cp1251.
    EXPECT_EQ(report[0], bom + "Идентификатор;Вид;Название;Строк записано;Строк исключено;Результат;Попыток;Секунд;"
                               "причина;");
    EXPECT_EQ(report[3], R"("album-1_3";"альбом";"";"1";"0";"полностью";"1";"0";)"
                         R"("строк с символами вне Windows-1251 (записаны как «?»): 2";)");
}

} // namespace
} // namespace quorrel::test
