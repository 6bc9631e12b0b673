// The monitor: polling the items, completing the run, giving up on workers that have ended.

#include "RunFakes.h"

#include "run/ProgressMonitor.h"
#include "run/StopSignals.h"
#include "run/WorkerDriver.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

// Cuts the store's own connection to its file, as a failing disk would: every later statement of
// the store fails, and not as a lock that a later tick waits out.
void BreakStoreConnection(const RegistryStore &store) {
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() == store.path())
            db.close();
    }
}

class ProgressMonitorTest : public ::testing::Test {
protected:
    RunRig rig;
    FakeResultFiles results;
    FakeLauncher launcher;
    ProgressMonitor monitor{*rig.context, results, launcher};
    std::string dest;

    void SetUp() override {
        rig.state.outputFolder = rig.path(QStringLiteral("out/"));
        QDir().mkpath(rig.state.outputFolder);
        dest = rig.state.outputFolder.toStdString();
        rig.state.startTime = rig.clockNow;
        rig.clockNow = rig.clockNow.addSecs(5);
        rig.window.communityText = " " + SiteBase() + "club5 \t";
        rig.session.monitoring = true;
        monitor.start();
        rig.window.events.clear();
        launcher.started = {{"a"}}; // one worker, running
    }

    void startRun(const Items &items) {
        rig.state.workItems = items;
        for (const std::string &item : items)
            if (!item.empty())
                rig.protocol->markPending(item);
    }

    Items completionCalls() const {
        return {"join-album " + dest + "club5-albums.csv", "join-topic " + dest + "club5-topics.csv",
                "unique-topic " + dest + "club5-topics.csv " + dest + "small_club5-topics.csv",
                "unique-album " + dest + "club5-albums.csv " + dest + "small_club5-albums.csv"};
    }
};

TEST_F(ProgressMonitorTest, CompletesOnlyWhenEveryItemIsDone) {
    startRun({"album-1_1", "", "topic-1_2"});
    ASSERT_FALSE(rig.protocol->isGateOpen());

    monitor.tick();
    EXPECT_TRUE(rig.protocol->isGateOpen()); // the start gate opens at the first tick
    EXPECT_EQ(rig.window.elapsedText, QStringLiteral("Прошло времени: 0:00:05"));
    EXPECT_EQ(rig.window.gauge1.maximum, 2);
    EXPECT_EQ(rig.window.gauge1.position, 0);
    EXPECT_TRUE(results.calls.empty());

    rig.protocol->setItemRecord("album-1_1", ItemRecord{});
    rig.protocol->markDone("album-1_1");
    monitor.tick();
    EXPECT_EQ(rig.window.gauge1.position, 1);
    EXPECT_TRUE(results.calls.empty());
    EXPECT_TRUE(monitor.isRunning());

    rig.protocol->setItemRecord("topic-1_2", ItemRecord{});
    rig.protocol->markDone("topic-1_2");
    rig.clockNow = rig.clockNow.addSecs(2);
    monitor.tick();
    EXPECT_EQ(results.calls, completionCalls());
    EXPECT_EQ(results.joinedItems, (Items{"album-1_1", "", "topic-1_2"}));
    EXPECT_EQ(rig.window.gauge1.position, 2);
    EXPECT_EQ(rig.window.gauge2.position, 13);
    EXPECT_EQ(rig.window.messages,
              (Items{Cp1251("Сбор завершен!\r\nПрошло времени: 0:00:07\r\nИтого: элементов 2, строк записано 0, не "
                            "собрано полностью 0")}));
    EXPECT_EQ(launcher.ends, 0); // the workers end by themselves once their items are done
    EXPECT_EQ(rig.window.events, (Items{"idle", "message", "front", "open-folder"}));
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(rig.window.elapsedText, QStringLiteral("Прошло времени: 00:00:00"));
    EXPECT_EQ(rig.window.openedFolder, rig.state.outputFolder);
    EXPECT_EQ(rig.site.calls, (Items{"clear-proxy"}));
    EXPECT_FALSE(rig.session.monitoring);
    EXPECT_TRUE(rig.reporter.logged.empty());
}

// A mark the store fails to read is not done in this tick; the others are, and nothing is told.
// (Which stored values cannot be read as a mark is pinned with the store's format.)
TEST_F(ProgressMonitorTest, AnItemValueThatCannotBeReadIsNotDone) {
    startRun({"album-1_1", "album-1_2"});
    rig.protocol->markDone("album-1_1");
    rig.protocol->markDone("album-1_2");
    rig.pump.at[2] = [&] { BreakStoreConnection(*rig.store); }; // before the second mark is read
    monitor.tick();
    EXPECT_EQ(rig.window.gauge1.maximum, 2);
    EXPECT_EQ(rig.window.gauge1.position, 1);
    EXPECT_TRUE(results.calls.empty());
    EXPECT_TRUE(rig.reporter.logged.empty());
}

TEST_F(ProgressMonitorTest, CitiesComeBeforeTheUniqueLists) {
    rig.window.cities = true;
    startRun({});
    monitor.tick();
    EXPECT_EQ(results.calls,
              (Items{"join-album " + dest + "club5-albums.csv", "join-topic " + dest + "club5-topics.csv",
                     "cities-topic " + dest + "club5-topics.csv", "cities-album " + dest + "club5-albums.csv",
                     completionCalls()[2], completionCalls()[3]}));
}

TEST_F(ProgressMonitorTest, AnEmptyRunCompletesAtTheFirstTickUnderTheBareNames) {
    rig.window.communityText = "  ";
    launcher.started.clear(); // no worker was needed
    startRun({});
    monitor.tick();
    ASSERT_EQ(results.calls.size(), 4u);
    EXPECT_EQ(results.calls[0], "join-album " + dest + "-albums.csv");
    EXPECT_EQ(results.calls[3], "unique-album " + dest + "-albums.csv " + dest + "small_-albums.csv");
    EXPECT_EQ(rig.window.messages.size(), 1u);
}

// A list that failed with nothing listed has no results: its kind's joined file, cities and
// unique list are left alone (an earlier run's keep their names), and the note gives its reason.
TEST_F(ProgressMonitorTest, AFailedListLeavesItsKindsResultsAloneAndSaysWhy) {
    rig.window.cities = true;
    startRun({"topic-1_1"});
    rig.protocol->markDone("topic-1_1");
    const std::string reason = Cp1251("страница сообщества club5: разметка сайта не та, что ожидалась");
    rig.state.lists = {{true, "albums-club5", 0, ItemOutcome::Failed, 3, 1, reason},
                       {false, "board5", 1, ItemOutcome::Complete, 1, 1}};
    monitor.tick();

    EXPECT_EQ(results.calls,
              (Items{"join-topic " + dest + "club5-topics.csv", "cities-topic " + dest + "club5-topics.csv",
                     "unique-topic " + dest + "club5-topics.csv " + dest + "small_club5-topics.csv"}));
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(Cp1251("Список альбомов сообщества не получен: ") + reason + "\r\n"),
              std::string::npos)
        << rig.window.messages[0];
}

// Every list the run built failed before listing anything: the message leads with the lists and
// their reasons, and says nothing of a finished run or of totals that would read as success.
TEST_F(ProgressMonitorTest, ARunWhoseListsAllFailedLeadsWithWhatFailed) {
    startRun({});
    const std::string reason = Cp1251("сайт ответил ошибкой HTTP 500");
    rig.state.lists = {{true, "albums-5", 0, ItemOutcome::Failed, 3, 1, reason},
                       {false, "board5", 0, ItemOutcome::Failed, 3, 1, reason}};
    monitor.tick();

    ASSERT_EQ(rig.window.messages.size(), 1u);
    const std::string &message = rig.window.messages[0];
    EXPECT_EQ(message.rfind(Cp1251("Сбор не выполнен: ни один список сообщества не получен.\r\n"
                                   "Список альбомов сообщества не получен: ") +
                                reason + Cp1251("\r\nСписок обсуждений сообщества не получен: ") + reason + "\r\n",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find(Cp1251("Сбор завершен!")), std::string::npos) << message;
    EXPECT_EQ(message.find(Cp1251("Итого")), std::string::npos) << message;
}

// The store stops answering in the middle of a run: the loss is said once, with the store's
// reason, however many ticks meet it, and the run goes on waiting. (Its return is said in the
// whole run over a PostgreSQL server stopped and started again.)
TEST_F(ProgressMonitorTest, AStoreLostIsSaidOnceWithTheReason) {
    startRun({"album-1_1"});
    monitor.tick();
    BreakStoreConnection(*rig.store);
    for (int i = 0; i < 3; ++i)
        monitor.tick();
    ASSERT_EQ(rig.reporter.logged.size(), 1u);
    const std::string lost = Cp1251("Связь с общим хранилищем потеряна, сбор ждет ее и продолжится сам: ");
    EXPECT_EQ(rig.reporter.logged[0].rfind(lost, 0), 0u) << rig.reporter.logged[0];
    EXPECT_NE(rig.reporter.logged[0].find(ToCp1251(rig.store->path())), std::string::npos) << rig.reporter.logged[0];
    EXPECT_TRUE(rig.reporter.waits.empty());
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_TRUE(results.calls.empty());
}

// A stage that fails says which file and why, becomes a row of the report, and leaves only the
// stages that need its file undone: the other kind's files are still made and the run is told.
struct StageCase {
    const char *failOn;
    const char *message;
    bool cities;
    std::vector<const char *> skipped; // calls of completionCalls() order not made
    const char *row;                   // the stage's report row, with <dest> for the folder
};

class StageFailureTest : public ProgressMonitorTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageFailureTest, SaysWhatFailedAddsARowAndGoesOnWithTheOtherKind) {
    const StageCase &c = GetParam();
    rig.window.cities = c.cities;
    results.failOn = c.failOn;
    startRun({"album-1_1", "topic-1_2"});
    rig.protocol->markDone("album-1_1");
    rig.protocol->markDone("topic-1_2");
    monitor.tick();

    const std::string kind = std::string(c.failOn).substr(std::string(c.failOn).find('-') + 1);
    const auto fileOf = [&](const std::string &word) {
        const std::string joined = dest + "club5-" + kind + "s.csv";
        return word == "unique" ? joined + " " + dest + "small_club5-" + kind + "s.csv" : joined;
    };
    EXPECT_EQ(rig.reporter.logged, (Items{Cp1251(c.message) + "\r\ncannot write " +
                                          fileOf(std::string(c.failOn).substr(0, std::string(c.failOn).find('-')))}));
    Items expectedCalls = {"join-album " + dest + "club5-albums.csv", "join-topic " + dest + "club5-topics.csv"};
    if (c.cities)
        expectedCalls.insert(expectedCalls.end(), {"cities-topic " + dest + "club5-topics.csv",
                                                   "cities-album " + dest + "club5-albums.csv"});
    expectedCalls.push_back(completionCalls()[2]);
    expectedCalls.push_back(completionCalls()[3]);
    for (const char *skipped : c.skipped) {
        const std::string word = skipped;
        const std::string call = word + " " + (word.rfind("unique", 0) == 0 ? fileOf("unique") : fileOf(""));
        expectedCalls.erase(std::remove(expectedCalls.begin(), expectedCalls.end(), call), expectedCalls.end());
    }
    EXPECT_EQ(results.calls, expectedCalls);

    ASSERT_FALSE(results.reports.empty());
    std::string row = Cp1251(c.row);
    for (std::size_t at = row.find("<dest>"); at != std::string::npos; at = row.find("<dest>"))
        row.replace(at, 6, dest);
    EXPECT_NE(results.reports.back().second.find(row + "\r\n"), std::string::npos) << results.reports.back().second;
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(Cp1251(c.row).substr(1, 10)), std::string::npos) << rig.window.messages[0];
    EXPECT_TRUE(rig.window.saw("idle"));
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(rig.session.monitoring);
    EXPECT_FALSE(rig.window.resultsWritten && rig.window.reportComplete);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StageFailureTest,
    ::testing::Values(
        StageCase{
            "join-album",
            "Ошибка опроса выполненных заданий потоков для альбомов!",
            true,
            {"cities-album", "unique-album"},
            R"("club5-albums.csv";"объединение";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-albums.csv";)"},
        StageCase{
            "join-topic",
            "Ошибка опроса выполненных заданий потоков для обсуждений!",
            false,
            {"unique-topic"},
            R"("club5-topics.csv";"объединение";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-topics.csv";)"},
        StageCase{"cities-topic",
                  "Ошибка конвертирования обсуждений!",
                  true,
                  {},
                  R"("club5-topics.csv";"города";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-topics.csv";)"},
        StageCase{"cities-album",
                  "Ошибка конвертирования альбомов!",
                  true,
                  {},
                  R"("club5-albums.csv";"города";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-albums.csv";)"},
        StageCase{
            "unique-topic",
            "Ошибка сбора уникальных пользователей в обсуждений!",
            false,
            {},
            R"("small_club5-topics.csv";"список комментаторов";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-topics.csv <dest>small_club5-topics.csv";)"},
        StageCase{
            "unique-album",
            "Ошибка сбора уникальных пользователей альбомов!",
            true,
            {},
            R"("small_club5-albums.csv";"список комментаторов";"";"0";"";"ошибка";"1";"0";"cannot write <dest>club5-albums.csv <dest>small_club5-albums.csv";)"}),
    [](const auto &paramInfo) {
        std::string name = paramInfo.param.failOn;
        name.erase(name.find('-'), 1);
        return name;
    });

// The harvested items of a kind whose join failed are not complete: their rows are only in their
// own files, and the report says so.
TEST_F(ProgressMonitorTest, ItemsOfAFailedJoinAreNotCompleteAndTheReportIsWrittenAgain) {
    startRun({"album-1_1", "topic-1_2"});
    rig.protocol->setItemRecord("album-1_1", ItemRecord{ItemOutcome::Complete, 12, 0, 1, 4});
    rig.protocol->setItemRecord("topic-1_2", ItemRecord{});
    rig.protocol->markDone("album-1_1");
    rig.protocol->markDone("topic-1_2");
    results.failOn = "join-album";
    monitor.tick();

    ASSERT_EQ(results.reports.size(), 2u); // before the joins, then over it with the stages' rows
    EXPECT_EQ(results.replaced, (std::vector<bool>{false, true}));
    const std::string &report = results.reports.back().second;
    EXPECT_NE(report.find(Cp1251(R"r("album-1_1";"альбом";"";"12";"0";"не полностью";"1";"4";"строки не вошли в файл )r"
                                 R"r(club5-albums.csv (он не записан) и остались в файле элемента";)r")),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(Cp1251(R"("topic-1_2";"обсуждение";"";"0";"0";"полностью";)")), std::string::npos);
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(Cp1251("не собрано полностью 1")), std::string::npos)
        << rig.window.messages[0];
}

// The city pass is accounted for: a row per joined file, complete only when every commenter's
// city was obtained.
TEST_F(ProgressMonitorTest, TheCityPassIsARowPerJoinedFileSayingHowManyCitiesAreMissing) {
    struct Case {
        CityPass pass;
        const char *albumsRow; // UTF-8
        bool complete;
    };
    const Case cases[] = {
        {CityPass{4, 3, 1, 0, ""}, R"("club5-albums.csv";"города";"";"3";"";"полностью";"1";"0";"";)", true},
        {CityPass{5, 2, 1, 2, Cp1251("id7: слишком много запросов (HTTP 429)")},
         R"r("club5-albums.csv";"города";"";"2";"";"не полностью";"1";"0";"не удалось получить город 2 из 5 )r"
         R"r(комментаторов (последняя причина: id7: слишком много запросов (HTTP 429))";)r",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.albumsRow);
        RunRig caseRig;
        FakeResultFiles files;
        FakeLauncher workers;
        ProgressMonitor caseMonitor{*caseRig.context, files, workers};
        caseRig.state.outputFolder = caseRig.path(QStringLiteral("out/"));
        QDir().mkpath(caseRig.state.outputFolder);
        caseRig.window.communityText = "club5";
        caseRig.window.cities = true;
        caseRig.session.monitoring = true;
        files.cityPass = c.pass;
        caseRig.state.workItems = {"album-1_1"};
        caseRig.protocol->setItemRecord("album-1_1", ItemRecord{ItemOutcome::Complete, 4, 0, 1, 0});
        caseRig.protocol->markDone("album-1_1");
        caseMonitor.start();
        caseMonitor.tick();

        ASSERT_FALSE(files.reports.empty());
        EXPECT_NE(files.reports.back().second.find(Cp1251(c.albumsRow) + "\r\n"), std::string::npos)
            << files.reports.back().second;
        EXPECT_EQ(caseRig.window.reportComplete, c.complete);
    }
}

TEST_F(ProgressMonitorTest, EndedWorkersCompleteTheRunNamingWhatWasNotHarvested) {
    startRun({"album-1_1", "topic-1_2", "topic-1_3"});
    rig.protocol->setItemRecord("album-1_1", ItemRecord{});
    rig.protocol->markDone("album-1_1");
    monitor.tick();
    EXPECT_TRUE(results.calls.empty()); // a worker still runs

    launcher.running = false;
    monitor.tick();
    EXPECT_EQ(results.calls, completionCalls());
    EXPECT_EQ(launcher.ends, 0); // nothing left to end
    const std::string note = Cp1251("Потоки завершились, не собрав: topic-1_2, topic-1_3");
    const std::string totals = Cp1251("Итого: элементов 3, строк записано 0, не собрано полностью 2");
    const std::string shortfall = Cp1251("Собрано не все: 2 из 3 элементов собраны не полностью или не собраны.\r\n"
                                         "Подробности в отчете: ") +
                                  dest + "club5-report.csv";
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_EQ(rig.window.messages[0],
              Cp1251("Сбор завершен!\r\nПрошло времени: 0:00:05\r\n") + totals + "\r\n" + shortfall + "\r\n" + note);
    const std::string log = JoinLines(ReadTextLines(rig.path(QStringLiteral("log.txt"))));
    EXPECT_NE(log.find(note), std::string::npos) << log;
    EXPECT_NE(log.find(totals + "\r\n" + shortfall), std::string::npos) << log;
}

// The last pending item comes back cut: its worker tries it again after a pause, and the monitor,
// ticking through the pauses and the attempts, ends the run only once no attempt is left or one
// came back complete, with the record of the attempts made.
TEST_F(ProgressMonitorTest, ARunIsNotEndedWhileItsLastItemHasAttemptsLeft) {
    using O = ItemOutcome;
    struct Case {
        const char *name;
        std::vector<HarvestResult> attempts;
        ItemRecord record;
        const char *outcome; // in the report
    };
    const Case cases[] = {
        {"cut, then complete",
         {{O::Cut, PageTrouble::None, 2, 0}, {O::Complete, PageTrouble::None, 5, 0}},
         {ItemOutcome::Complete, 5, 0, 2, 0},
         "полностью"},
        {"cut every time",
         {{O::Cut, PageTrouble::None, 2, 0}, {O::Cut, PageTrouble::None, 4, 0}, {O::Cut, PageTrouble::None, 3, 0}},
         {ItemOutcome::Cut, 4, 0, 3, 0, Cp1251("список на странице не дошел до конца")},
         "не полностью"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        FakeResultFiles files;
        FakeLauncher workers;
        workers.started = {{"a"}}; // the worker below, running
        local.state.outputFolder = local.path(QStringLiteral("out/"));
        QDir().mkpath(local.state.outputFolder);
        local.window.communityText = "club5";
        local.session.monitoring = true;
        local.state.workItems = {"album-1_1"};
        local.protocol->markPending("album-1_1");
        ProgressMonitor watching(*local.context, files, workers);
        watching.start();
        watching.tick(); // opens the gate

        StopSignals stopSignals(*local.context, false);
        WorkerDriver worker(*local.context, stopSignals, local.wait, Role::AlbumsWorker, "album-1_1;");
        local.site.scripted["album-1_1"] = c.attempts;
        int ticks = 0;
        const auto tickBetween = [&] {
            watching.tick();
            ++ticks;
            EXPECT_TRUE(files.calls.empty()) << "ended with an attempt left, tick " << ticks;
        };
        local.site.onHarvest = [&](const std::string &) { tickBetween(); };
        local.wait.during = tickBetween; // the retry pauses
        worker.tick();
        ASSERT_EQ(local.site.harvested().size(), c.attempts.size());
        EXPECT_GT(ticks, static_cast<int>(c.attempts.size()));

        watching.tick();
        EXPECT_FALSE(files.calls.empty());
        EXPECT_EQ(local.protocol->itemRecord("album-1_1"), c.record);
        ASSERT_EQ(files.reports.size(), 1u);
        EXPECT_NE(files.reports[0].second.find("\"album-1_1\";\"" + Cp1251("альбом") + "\";\"\";\"" +
                                               std::to_string(c.record.rowsWritten) + "\";\"0\";\"" +
                                               Cp1251(c.outcome) + "\";\"" + std::to_string(c.record.attempts)),
                  std::string::npos)
            << files.reports[0].second;
    }
}

// Another program holds the store locked for a while: the ticks meanwhile find it busy and leave
// the work to a later one; no failure is told for a lock that was waited out.
TEST_F(ProgressMonitorTest, AStoreLockedForAWhileIsNoPollFailure) {
    startRun({"album-1_1"});
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(rig.store->path());
        ASSERT_TRUE(holder.open());
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << lock.lastError().text().toStdString();
        for (int i = 0; i < 3; ++i)
            monitor.tick();
        EXPECT_TRUE(rig.reporter.logged.empty());
        EXPECT_TRUE(monitor.isRunning());
        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));

    rig.protocol->setItemRecord("album-1_1", ItemRecord{});
    rig.protocol->markDone("album-1_1");
    monitor.tick();
    EXPECT_EQ(results.calls, completionCalls());
    EXPECT_TRUE(rig.reporter.logged.empty());
    EXPECT_EQ(rig.window.messages.size(), 1u);
}

TEST_F(ProgressMonitorTest, ItemFilesThatCouldNotBeDeletedAreNamed) {
    startRun({"album-1_1"});
    rig.protocol->markDone("album-1_1");
    results.notDeleted = {QStringLiteral("/out/album-1_1.csv")};
    monitor.tick();
    const std::string note = Cp1251("Не удалось удалить файлы заданий (следующий сбор в эту папку их дополнит): ");
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(note + "/out/album-1_1.csv, /out/album-1_1.csv"), std::string::npos)
        << rig.window.messages[0];
    const std::string log = JoinLines(ReadTextLines(rig.path(QStringLiteral("log.txt"))));
    EXPECT_NE(log.find(note), std::string::npos) << log;
}

TEST_F(ProgressMonitorTest, WorkersSilentBeyondTheBoundCountAsEnded) {
    startRun({"album-1_1"});
    rig.session.silentSeconds = 30;
    monitor.tick();
    EXPECT_TRUE(results.calls.empty());
    rig.session.silentSeconds = 31;
    monitor.tick();
    EXPECT_EQ(results.calls.size(), 4u);
    // Still running, they are ended before anything is joined.
    EXPECT_EQ(launcher.ends, 1);
    launcher.running = true;
    // A long delay makes a worker sleep without a heartbeat: the bound grows with it.
    rig.session.monitoring = true;
    results.calls.clear();
    rig.window.delay = 20000;
    monitor.tick();
    EXPECT_TRUE(results.calls.empty());
    // Lowered during the run, the field does not shorten the delay the workers were given.
    rig.session.workerDelayMs = 60000;
    rig.window.delay = 500;
    rig.session.silentSeconds = 100;
    monitor.tick();
    EXPECT_TRUE(results.calls.empty());
}

TEST_F(ProgressMonitorTest, AClosingWindowStopsTheMonitorBeforeItTouchesAnything) {
    startRun({"album-1_1"});
    rig.protocol->markDone("album-1_1");
    rig.session.closing = true;
    monitor.tick();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(rig.window.events.empty());
    EXPECT_FALSE(rig.protocol->isGateOpen());
    EXPECT_TRUE(rig.window.elapsedText.isEmpty());
}

TEST_F(ProgressMonitorTest, AClosingDuringThePollEndsTheTick) {
    startRun({"album-1_1", "album-1_2"});
    rig.protocol->markDone("album-1_1");
    rig.protocol->markDone("album-1_2");
    rig.pump.at[1] = [&] { rig.session.closing = true; };
    monitor.tick();
    EXPECT_TRUE(results.calls.empty());
    EXPECT_EQ(rig.window.gauge1.maximum, -1);
}

TEST_F(ProgressMonitorTest, ATickInsideATickDoesNotCompleteTheRunTwice) {
    startRun({"album-1_1"});
    rig.protocol->markDone("album-1_1");
    rig.pump.at[1] = [&] { monitor.tick(); };
    monitor.tick();
    EXPECT_EQ(results.calls, completionCalls());
    EXPECT_EQ(rig.window.messages.size(), 1u);
}

TEST_F(ProgressMonitorTest, AClosingDuringCompletionStillWritesTheFilesButShowsNothing) {
    startRun({"album-1_1"});
    rig.protocol->markDone("album-1_1");
    rig.pump.at[3] = [&] { rig.session.closing = true; }; // after the album join
    monitor.tick();
    EXPECT_EQ(results.calls, completionCalls());
    EXPECT_FALSE(rig.window.saw("message"));
    EXPECT_FALSE(rig.window.saw("open-folder"));
}

// The report names every list built and every item, and what became of each; the completion
// message and the log count them and say plainly when something is missing.
TEST_F(ProgressMonitorTest, TheReportHasARowPerListAndPerItemSayingWhatBecameOfIt) {
    struct Case {
        const char *item;
        std::optional<ItemRecord> record; // as its worker left it
        bool done;
        const char *row; // UTF-8
    };
    using O = ItemOutcome;
    const Case cases[] = {
        {"album-1_1", ItemRecord{O::Complete, 12, 2, 1, 40}, true,
         R"("album-1_1";"альбом";"Встреча, у реки";"12";"2";"полностью";"1";"40";"";)"},
        {"album-1_2", ItemRecord{O::Cut, 5, 0, 3, 90, Cp1251("список на странице не дошел до конца")}, true,
         R"("album-1_2";"альбом";"";"5";"0";"не полностью";"3";"90";"список на странице не дошел до конца";)"},
        {"album-1_3", ItemRecord{O::Failed, 0, 0, 3, 20, Cp1251("страница не загрузилась")}, false,
         R"("album-1_3";"альбом";"";"0";"0";"ошибка";"3";"20";"страница не загрузилась";)"},
        {"topic-1_4", ItemRecord{O::Refused, 0, 0, 1, 0, Cp1251("идентификатор не может быть именем файла")}, false,
         R"("topic-1_4";"обсуждение";"";"0";"0";"отклонен";"1";"0";"идентификатор не может быть именем файла";)"},
        {"topic-1_5", ItemRecord{O::Stopped, 0, 0, 1, 7}, false,
         R"("topic-1_5";"обсуждение";"";"0";"0";"не собран";"1";"7";"сбор остановлен";)"},
        {"topic-1_6", std::nullopt, false,
         R"("topic-1_6";"обсуждение";"";"0";"0";"не собран";"0";"0";"ни один поток не взялся за элемент";)"},
        // Cut once, and its worker went during the retry: its rows are not in the joined file.
        {"topic-1_7", ItemRecord{O::Cut, 8, 1, 2, 30}, false,
         R"("topic-1_7";"обсуждение";"";"0";"0";"не собран";"2";"30";"поток завершился, не отметив элемент собранным";)"},
    };
    Items items;
    for (const Case &c : cases)
        items.push_back(c.item);
    startRun(items);
    rig.protocol->setTitle("album-1_1", Cp1251("Встреча; у реки"));
    for (const Case &c : cases) {
        if (c.record)
            rig.protocol->setItemRecord(c.item, *c.record);
        if (c.done)
            rig.protocol->markDone(c.item);
    }
    rig.state.lists = {{true, "albums-5", 3, O::Complete, 1, 4},
                       {false, "board5", 4, O::Cut, 3, 50, Cp1251("список на странице не дошел до конца")}};
    launcher.running = false;
    monitor.tick();

    ASSERT_EQ(results.reports.size(), 1u);
    EXPECT_EQ(results.reports[0].first.toStdString(), dest + "club5-report.csv");
    std::string expected =
        Cp1251("Идентификатор;Вид;Название;Строк записано;Строк исключено;Результат;Попыток;"
               "Секунд;причина;\r\n") +
        Cp1251(R"("albums-5";"список альбомов";"";"3";"";"полностью";"1";"4";"";)") + "\r\n" +
        Cp1251(
            R"("board5";"список обсуждений";"";"4";"";"не полностью";"3";"50";"список на странице не дошел до конца";)") +
        "\r\n";
    for (const Case &c : cases)
        expected += Cp1251(c.row) + "\r\n";
    EXPECT_EQ(results.reports[0].second, expected);

    const std::string summary =
        Cp1251("Итого: элементов 7, строк записано 17, не собрано полностью 6\r\n"
               "Список обсуждений сообщества получен не полностью: собраны только найденные обсуждения.\r\n"
               "Собрано не все: 6 из 7 элементов собраны не полностью или не собраны.\r\n"
               "Подробности в отчете: ") +
        dest + "club5-report.csv";
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_EQ(
        rig.window.messages[0].rfind(Cp1251("Сбор завершен!\r\nПрошло времени: 0:00:05\r\n") + summary + "\r\n", 0), 0u)
        << rig.window.messages[0];
    EXPECT_NE(JoinLines(ReadTextLines(rig.path(QStringLiteral("log.txt")))).find(summary), std::string::npos);
}

// A report that cannot be written is said as a failure, with the folder that holds the files;
// neither the log nor the message then sends the user to it.
TEST_F(ProgressMonitorTest, AReportThatCannotBeWrittenIsSaidAndTheFilesAreStillJoined) {
    for (const char *failOn : {"report", "replace"}) {
        SCOPED_TRACE(failOn);
        RunRig caseRig;
        FakeResultFiles files;
        FakeLauncher workers;
        ProgressMonitor caseMonitor{*caseRig.context, files, workers};
        caseRig.state.outputFolder = caseRig.path(QStringLiteral("out/"));
        QDir().mkpath(caseRig.state.outputFolder);
        const std::string out = caseRig.state.outputFolder.toStdString();
        caseRig.window.communityText = "club5";
        caseRig.session.monitoring = true;
        caseRig.state.workItems = {"album-1_1", "album-1_2"};
        caseRig.protocol->setItemRecord("album-1_1", ItemRecord{ItemOutcome::Complete, 2, 0, 1, 0});
        caseRig.protocol->markDone("album-1_1");
        caseRig.protocol->markPending("album-1_2");
        files.failOn = failOn;
        // "replace": the first write went through; the rewrite (a join failed) does not.
        if (std::string(failOn) == "replace")
            caseRig.window.cities = true, files.cityPass = CityPass{2, 1, 0, 1, ""};
        workers.running = false;
        caseMonitor.start();
        caseMonitor.tick();

        EXPECT_EQ(files.calls.front(), "join-album " + out + "club5-albums.csv");
        const std::string problem = Cp1251("Отчет о сборе не записан: cannot write ") + out + "club5-report.csv\r\n" +
                                    Cp1251("Собранные файлы остались в папке ") + out;
        EXPECT_EQ(caseRig.reporter.logged, (Items{problem}));
        ASSERT_EQ(caseRig.window.messages.size(), 1u);
        EXPECT_EQ(caseRig.window.messages[0].find(Cp1251("Подробности в отчете")), std::string::npos)
            << caseRig.window.messages[0];
        const std::string log = JoinLines(ReadTextLines(caseRig.path(QStringLiteral("log.txt"))));
        EXPECT_EQ(log.find(Cp1251("Подробности в отчете")), std::string::npos) << log;
        EXPECT_NE(log.find(Cp1251("Собрано не все: 1 из 2")), std::string::npos) << log;
        EXPECT_FALSE(caseRig.window.resultsWritten);
    }
}

} // namespace
} // namespace quorrel::test
