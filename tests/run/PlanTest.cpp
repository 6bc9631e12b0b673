// The pure parts of a run: batches, work lists, elapsed time, the silence bound.

#include "run/BatchPlan.h"
#include "run/ConsoleProgress.h"
#include "run/ElapsedTime.h"
#include "run/Heartbeat.h"
#include "run/RunReport.h"
#include "run/WorkList.h"
#include "store/RunTypes.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorrel {
namespace {

using Items = std::vector<std::string>;

// Builds prefix plus 1 through count, so ("album-1_", 3) gives album-1_1, album-1_2, album-1_3; a
// count of zero or less gives an empty list.
Items numbered(const std::string &prefix, int count) {
    Items items;
    for (int i = 1; i <= count; ++i)
        items.push_back(prefix + std::to_string(i));
    return items;
}

// One row of the batch plan table; name becomes the test instance's name, and expected holds the
// batches in the order the plan returns them.
struct PlanCase {
    const char *name;
    int albums, topics, workers;
    std::vector<std::string> expected; // one entry per worker: "a:" or "t:" and its batch
};

class BatchPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BatchPlanTest, KindsNeverShareAWorkerAndEachKindIsCutByItemsPerWorker) {
    const PlanCase &c = GetParam();
    std::vector<std::string> shown;
    for (const WorkerBatch &batch :
         PlanBatches(numbered("album-1_", c.albums), numbered("topic-1_", c.topics), c.workers)) {
        // Any kind other than AlbumsWorker is shown as "t:", and each item is followed by ";", so
        // batch boundaries and item order both show in the string.
        std::string text = batch.kind == Role::AlbumsWorker ? "a:" : "t:";
        for (const std::string &item : batch.items)
            text += item + ";";
        shown.push_back(text);
    }
    // The whole vector is compared, so the number of batches, their order (album batches before
    // topic batches in every case) and their contents are all checked; NothingToDo must yield no
    // batch at all.
    EXPECT_EQ(shown, c.expected);
}

// The lambda names each instance after PlanCase::name, so every name must be unique and a valid
// test identifier.
INSTANTIATE_TEST_SUITE_P(
    Plans, BatchPlanTest,
    ::testing::Values(PlanCase{"SixAlbumsFourWorkers",
                               6,
                               0,
                               4,
                               {"a:album-1_1;album-1_2;", "a:album-1_3;album-1_4;", "a:album-1_5;album-1_6;"}},
                      PlanCase{"ThreeAndThreeFourWorkers",
                               3,
                               3,
                               4,
                               {"a:album-1_1;album-1_2;", "a:album-1_3;", "t:topic-1_1;topic-1_2;", "t:topic-1_3;"}},
                      PlanCase{"OneAndOneFourWorkers", 1, 1, 4, {"a:album-1_1;", "t:topic-1_1;"}},
                      PlanCase{"OneAndFiveTwoWorkersStartsThree",
                               1,
                               5,
                               2,
                               {"a:album-1_1;", "t:topic-1_1;topic-1_2;topic-1_3;", "t:topic-1_4;topic-1_5;"}},
                      PlanCase{"NothingToDo", 0, 0, 4, {}},
                      PlanCase{"MoreWorkersThanItems", 0, 2, 20, {"t:topic-1_1;", "t:topic-1_2;"}},
                      PlanCase{"ZeroWorkersCountsAsOne", 2, 1, 0, {"a:album-1_1;album-1_2;", "t:topic-1_1;"}}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

// Rounds the division up: 7 items over 3 workers gives 3, 21 over 20 gives 2, 0 items gives 0, and
// 0 workers is taken as one worker, so 5 over 0 gives 5.
TEST(ItemsPerWorker, RoundsUpWithIntegers) {
    const struct {
        int items, workers, expected;
    } cases[] = {{6, 4, 2}, {6, 3, 2}, {7, 3, 3}, {1, 4, 1}, {0, 4, 0}, {20, 20, 1}, {21, 20, 2}, {5, 0, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(ItemsPerWorker(c.items, c.workers), c.expected) << c.items << " over " << c.workers;
}

// Arguments are the kind letter, then every item followed by ";", then "error" only when the
// diagnostic flag is true.
TEST(BatchArguments, ListTheKindTheBatchAndTheDiagnosticMode) {
    WorkerBatch albums{Role::AlbumsWorker, {"album-1_2", "album-1_3"}};
    EXPECT_EQ(BatchArguments(albums, false), (QStringList{"a", "album-1_2;album-1_3;"}));
    EXPECT_EQ(BatchArguments(albums, true), (QStringList{"a", "album-1_2;album-1_3;", "error"}));
    // The item is held as CP1251 bytes, while the expected argument is a Unicode QString, so
    // BatchArguments must decode it.
    WorkerBatch topic{Role::TopicsWorker, {Cp1251("topic-Ж")}};
    EXPECT_EQ(BatchArguments(topic, false), (QStringList{"t", QStringLiteral("topic-Ж;")}));
}

// Lines are split on CR and LF, blanks and tabs are trimmed from each, and lines left empty are
// dropped.
TEST(WorkList, MemoItemsAreStrippedTrimmedLinesWithoutEmptyOnes) {
    const struct {
        const char *memo;
        Items expected;
    } cases[] = {
        {"album-1_2\r\nalbum-1_3", {"album-1_2", "album-1_3"}},
        {"  album-1_2 \r\n\r\n\t\r\nalbum-1_3\r\n", {"album-1_2", "album-1_3"}},
        {" \r\n \t ", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MemoItems(Cp1251(c.memo)), c.expected) << c.memo;
    // Pasted addresses become items.
    EXPECT_EQ(MemoItems(SiteBase() + "album-1_2\n" + SiteHost() + "/topic-5_6 "), (Items{"album-1_2", "topic-5_6"}));
}

// A memo counts as empty only when it holds nothing but blanks, tabs and line breaks.
TEST(WorkList, OnlyBlanksAndLineBreaksCountAsAnEmptyMemo) {
    EXPECT_FALSE(MemoHasItems(" \r\n\t \r\n"));
    EXPECT_FALSE(MemoHasItems(""));
    EXPECT_TRUE(MemoHasItems("\r\nalbum-1_2 "));
}

// Blank entries are dropped and "album-1_2 " matches album-1_2 once trimmed, so it is not listed
// twice; items is the albums followed by the topics.
TEST(WorkList, AlbumsComeFirstWithoutEmptyOrRepeatedItems) {
    const WorkList list = BuildWorkList({"album-1_2", "", "album-1_3", "album-1_2 "},
                                        {"topic-1_4", "  ", "album-1_3", "topic-1_4", "topic-1_5"});
    EXPECT_EQ(list.albums, (Items{"album-1_2", "album-1_3"}));
    EXPECT_EQ(list.topics, (Items{"topic-1_4", "topic-1_5"}));
    EXPECT_EQ(list.items, (Items{"album-1_2", "album-1_3", "topic-1_4", "topic-1_5"}));
    EXPECT_TRUE(BuildWorkList({}, {}).items.empty());
}

// An item is the kind word, at most one "-" sign before the owner, owner digits, "_" and number
// digits, and nothing more; only albums also accept the form without "-".
TEST(WorkList, AnItemIsItsKindOwnerAndNumberAndNothingElse) {
    const struct {
        const char *item;
        bool album, topic;
    } cases[] = {
        {"album-1_2", true, false},
        {"album--15_100001", true, false},
        {"topic-12_3", false, true},
        {"topic--1_0", false, true},
        {"album-1_2;album-1_3", false, false},
        {"killall", false, false},
        {"is_run", false, false},
        {"run", false, false},
        {"album-", false, false},
        {"album-1", false, false},
        {"album-1_", false, false},
        {"album-_2", false, false},
        {"album---1_2", false, false},
        {"album-1_2_3", false, false},
        {"album-1_2 ", false, false},
        {"Album-1_2", false, false},
        {"album1_2", true, false}, // a person's album
        {"topic1_2", false, false},
        {"album1_-2", false, false},
        {"album-1_2?rev=1", false, false},
        {"album-../1_2", false, false},
        {"topic-1_2/x", false, false},
        {"", false, false},
    };
    // Each entry is checked against both kinds, so an album id must be refused as a topic and the
    // reverse.
    for (const auto &c : cases) {
        EXPECT_EQ(IsWorkItem(c.item, true), c.album) << c.item;
        EXPECT_EQ(IsWorkItem(c.item, false), c.topic) << c.item;
    }
}

// Refusals keep the order of input, the albums list before the topics list; " killall " is trimmed
// before it is refused, and topic-1_3, refused from the albums list, is still accepted from the
// topics list.
TEST(WorkList, EntriesOfTheWrongKindAreRefusedInOrderAndNeverListed) {
    const WorkList list = BuildWorkList({"album-1_2", "topic-1_3", " killall ", "album-1_2"},
                                        {"album-1_4", "topic-1_5", "is_run", "topic-1_3"});
    EXPECT_EQ(list.items, (Items{"album-1_2", "topic-1_5", "topic-1_3"}));
    const struct {
        bool albums;
        const char *entry;
        const char *reason; // UTF-8
    } refused[] = {
        {true, "topic-1_3", "это обсуждение, а не альбом: его место в списке обсуждений"},
        {true, "killall", "это не идентификатор альбома (album-<владелец>_<номер>)"},
        {false, "album-1_4", "это альбом, а не обсуждение: его место в списке альбомов"},
        {false, "is_run", "это не идентификатор обсуждения (topic-<владелец>_<номер>)"},
    };
    // ASSERT stops the test here, so the loop below never indexes past the refusals actually
    // returned.
    ASSERT_EQ(list.refused.size(), std::size(refused));
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(list.refused[i].albums, refused[i].albums) << i;
        EXPECT_EQ(list.refused[i].entry, refused[i].entry) << i;
        // Reasons are stored as CP1251 text, so the UTF-8 literals are converted before comparing.
        EXPECT_EQ(list.refused[i].reason, Cp1251(refused[i].reason)) << i;
    }
}

// Hours are not padded and are not capped at 24; minutes and seconds have two digits; a negative
// count shows as zero. For example, 3909 seconds gives 1:05:09.
TEST(ElapsedTime, HoursWithoutLeadingZeroAndInFull) {
    const struct {
        qint64 seconds;
        const char *expected;
    } cases[] = {{0, "0:00:00"},      {5, "0:00:05"},      {3599, "0:59:59"}, {3600 + 5 * 60 + 9, "1:05:09"},
                 {86400, "24:00:00"}, {90000, "25:00:00"}, {-30, "0:00:00"},  {100 * 3600 + 59, "100:00:59"}};
    for (const auto &c : cases)
        EXPECT_EQ(ElapsedText(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
}

// 25 hours and 61 seconds after the start is 90061 seconds, shown as 25:01:01. An invalid start
// shows zero, and the reset label pads the hours to two digits, unlike ElapsedText(0).
TEST(ElapsedTime, LabelCountsFromTheRunStart) {
    const QDateTime start(QDate(2024, 3, 1), QTime(23, 30, 0));
    EXPECT_EQ(ElapsedLabel(start, start.addSecs(25 * 3600 + 61)), QStringLiteral("Прошло времени: 25:01:01"));
    EXPECT_EQ(ElapsedLabel(QDateTime(), start), QStringLiteral("Прошло времени: 0:00:00"));
    EXPECT_EQ(ElapsedResetLabel(), QStringLiteral("Прошло времени: 00:00:00"));
}

// The terminal's progress: the time left is the pace of the items done so far over the rest.
TEST(ConsoleProgress, LiveLineEstimatesTheTimeLeftFromTheItemsDone) {
    // The time left is elapsed over done times the items left: 83 / 3 * 9 = 249 seconds, shown as
    // 0:04:09. With nothing done it shows "?", and with all done it shows zero.
    const struct {
        int done, total;
        std::int64_t rows, elapsed;
        const char *expected;
    } cases[] = {
        {0, 12, 0, 5, "Собрано 0 из 12, строк 0, прошло 0:00:05, осталось ?"},
        {3, 12, 170, 83, "Собрано 3 из 12, строк 170, прошло 0:01:23, осталось около 0:04:09"},
        {12, 12, 900, 3700, "Собрано 12 из 12, строк 900, прошло 1:01:40, осталось около 0:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LiveProgressLine(c.done, c.total, c.rows, c.elapsed), QString::fromUtf8(c.expected));

    // The item line is the position over the total, then kind, identifier, rows and outcome; a
    // reason, once set, follows in parentheses.
    ReportRow row;
    row.kind = Cp1251("альбом");
    row.identifier = "album-1_100";
    row.rowsWritten = 57;
    row.outcome = Cp1251("не полностью");
    EXPECT_EQ(FinishedItemLine(row, 3, 12), QStringLiteral("[3/12] альбом album-1_100: строк 57, не полностью"));
    row.reason = Cp1251("Не удалось записать файл /out/album-1_100.csv: No space left on device");
    EXPECT_EQ(FinishedItemLine(row, 3, 12),
              QStringLiteral("[3/12] альбом album-1_100: строк 57, не полностью (Не удалось записать файл "
                             "/out/album-1_100.csv: No space left on device)"));
}

// The terminal's line and the window's label when the worker hosts serving a run change.
TEST(ConsoleProgress, HostsLineNamesEachHostWithItsWorkers) {
    // Each host is listed with its worker count in the order given, and the run name is not shown;
    // an empty list reads as none.
    EXPECT_EQ(ServingHostsLine({{QStringLiteral("h1"), QStringLiteral("run-1"), 2},
                                {QStringLiteral("узел-2"), QStringLiteral("run-1"), 1}}),
              QStringLiteral("Узлы сбора: h1 (потоков: 2), узел-2 (потоков: 1)"));
    EXPECT_EQ(ServingHostsLine({}), QStringLiteral("Узлы сбора: нет"));
}

// The bound is twice the delay, rounded up to whole seconds, but never under 30: 15000 ms gives
// exactly 30, 15001 ms gives 30.002 rounded to 31, and 60000 ms gives 120.
TEST(SilenceBound, ThirtySecondsOrTwiceALongDelay) {
    EXPECT_EQ(Heartbeat::silenceBoundSeconds(200), 30);
    EXPECT_EQ(Heartbeat::silenceBoundSeconds(500), 30);
    EXPECT_EQ(Heartbeat::silenceBoundSeconds(15000), 30);
    EXPECT_EQ(Heartbeat::silenceBoundSeconds(15001), 31);
    EXPECT_EQ(Heartbeat::silenceBoundSeconds(60000), 120);
}

} // namespace
} // namespace quorrel
