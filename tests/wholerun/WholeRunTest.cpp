// Whole runs of the real program against the demo site: a main copy started with the
// automation hook, its worker copies, the files read back by Python's csv module and compared
// with what the site serves.

#include "WholeRunRig.h"

#include "store/RegistryStore.h"
#include "support/ReadOnlyPath.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

TEST(WholeRun, SmallCommunityEndsWithJoinedFilesListsAndCities) {
    WholeRun run({"--albums", "3", "--topics", "3", "--comments", "14", "--posts", "11", "--portion", "5",
                  "--portion-delay-ms", "50"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;

    // Two users left out: one by the address of the profile, one by the bare id.
    const QJsonArray comments = run.catalogue()
                                    .value(QStringLiteral("albums"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("comments"))
                                    .toArray();
    const QString byAddress = comments.at(1).toObject().value(QStringLiteral("authorLink")).toString();
    const QString byId = comments.at(2).toObject().value(QStringLiteral("authorId")).toString();
    Expectation how{run.site().base(), byAddress + QStringLiteral("\r\n") + byId, true};
    MainSettings settings = run.defaultSettings();
    settings.withCity = true;
    settings.excludedUsers = ToCp1251(run.site().base() + byAddress + QStringLiteral("\r\n") + byId);
    run.writeSettings(settings);

    ASSERT_TRUE(run.start(3));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Сбор завершен!"), kRunTimeoutMs)) << run.logText().toStdString();
    EXPECT_FALSE(run.logText().contains(QStringLiteral("не собрав"))) << run.logText().toStdString();
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString();
    EXPECT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 30000));

    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_EQ(albums.size(), 3);
    ASSERT_EQ(topics.size(), 3);
    ExpectResultFiles(run, albums, topics, how);
    // The exclusion left rows out, and cities were found for some commenters.
    const QList<QStringList> all = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), albums,
                                                  {how.base, {}, true});
    const QList<QStringList> kept = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), albums, how);
    EXPECT_LT(kept.size(), all.size());
    EXPECT_TRUE(std::any_of(kept.begin() + 1, kept.end(), [](const QStringList &row) { return row.size() == 11; }));
    // Only the four result files and the report stay: the item files went into the joined ones.
    QStringList files = QDir(run.outFolder()).entryList(QDir::Files);
    files.sort();
    const QString group = Group(run);
    EXPECT_EQ(files.join(QLatin1Char(' ')).toStdString(),
              (QStringList{group + "-albums.csv", group + "-report.csv", group + "-topics.csv",
                           "small_" + group + "-albums.csv", "small_" + group + "-topics.csv"})
                  .join(QLatin1Char(' '))
                  .toStdString());
    ExpectReport(run, albums, topics, how, {});
    const auto rows = kept.size() - 1 + ExpectedJoined(run.catalogue(), QStringLiteral("topics"), topics, how).size() -
                      1;
    EXPECT_TRUE(run.logText().contains(
        QStringLiteral("Итого: элементов 6, строк записано %1, не собрано полностью 0").arg(rows)))
        << run.logText().toStdString();
}

// Every item file on disk is complete and marked done; every other item is still pending.
void ExpectOnlyWholeItemFiles(WholeRun &run, const QStringList &items, const Expectation &how, int &pending) {
    pending = 0;
    for (const QString &item : items) {
        SCOPED_TRACE(item.toStdString());
        const int value = run.itemValue(item);
        const bool hasFile = run.outputExists(item + QStringLiteral(".csv"));
        if (value == 1) {
            ++pending;
            EXPECT_FALSE(hasFile);
            continue;
        }
        EXPECT_EQ(value, 0);
        ASSERT_TRUE(hasFile);
        const QString kind = item.startsWith(QLatin1String("album")) ? QStringLiteral("albums")
                                                                     : QStringLiteral("topics");
        ExpectFile(run.outFolder() + item + QStringLiteral(".csv"), ExpectedJoined(run.catalogue(), kind, {item}, how));
    }
}

bool AnyItemFile(const WholeRun &run, const QStringList &items) {
    for (const QString &item : items)
        if (run.outputExists(item + QStringLiteral(".csv")))
            return true;
    return false;
}

TEST(WholeRun, ClosingTheMainCopyStopsEveryWorkerAndLeavesUnfinishedItemsPending) {
    WholeRun run({"--albums", "4", "--topics", "4", "--comments", "30", "--posts", "30", "--portion", "5",
                  "--portion-delay-ms", "300"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QStringList items = AlbumItems(run) + TopicItems(run);

    ASSERT_TRUE(run.start(2));
    ASSERT_TRUE(WaitFor([&] { return AnyItemFile(run, items); }, kRunTimeoutMs));
    ASSERT_GE(run.workerPids().size(), 1u);
    EXPECT_EQ(run.closeMain(), 143) << run.mainErrors().toStdString(); // SIGTERM, once the workers have stopped
    // The main copy ended only once its workers had.
    EXPECT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 2000));
    EXPECT_EQ(
        run.store().readRegInt(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), QStringLiteral("killall"), 0),
        1);

    int pending = 0;
    ExpectOnlyWholeItemFiles(run, items, {run.site().base(), {}, false}, pending);
    EXPECT_GT(pending, 0);
    EXPECT_FALSE(run.outputExists(Group(run) + QStringLiteral("-albums.csv")));
    EXPECT_FALSE(run.outputExists(Group(run) + QStringLiteral("-topics.csv")));
}

TEST(WholeRun, WorkerKilledInAnItemLeavesItPendingAndTheRunStillCompletes) {
    WholeRun run({"--albums", "4", "--topics", "2", "--comments", "20", "--posts", "10", "--portion", "5",
                  "--portion-delay-ms", "200"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_EQ(albums.size() + topics.size(), 6);

    ASSERT_TRUE(run.start(3));
    ASSERT_TRUE(WaitFor([&] { return AnyItemFile(run, albums + topics); }, kRunTimeoutMs));
    // The victim: a worker none of whose items is done yet, so it is inside its first one.
    qint64 victim = 0;
    QStringList victimItems;
    for (qint64 pid : run.workerPids()) {
        const QStringList arguments = run.workerArguments(pid);
        if (arguments.size() < 3)
            continue;
        QStringList batch = arguments.at(2).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        bool untouched = true;
        for (const QString &item : batch)
            untouched = untouched && run.itemValue(item) == 1;
        if (untouched) {
            victim = pid;
            victimItems = batch;
            break;
        }
    }
    ASSERT_NE(victim, 0) << "every worker had finished an item already";
    ASSERT_EQ(::kill(static_cast<pid_t>(victim), SIGKILL), 0);
    // Read again after the kill: an item saved in between counts as done.
    QStringList unfinished;
    for (const QString &item : victimItems)
        if (run.itemValue(item) == 1)
            unfinished << item;
    ASSERT_FALSE(unfinished.isEmpty());

    ASSERT_TRUE(run.waitForLog(QStringLiteral("Сбор завершен!"), kRunTimeoutMs)) << run.logText().toStdString();
    EXPECT_TRUE(run.logText().contains(QStringLiteral("Потоки завершились, не собрав: ") +
                                       unfinished.join(QStringLiteral(", ")) + QStringLiteral("\r\n")))
        << run.logText().toStdString();
    EXPECT_EQ(run.waitForExit(), 1) << run.mainErrors().toStdString(); // not every item was harvested
    for (const QString &item : unfinished) {
        EXPECT_EQ(run.itemValue(item), 1) << item.toStdString();
        EXPECT_FALSE(run.outputExists(item + QStringLiteral(".csv"))) << item.toStdString();
    }
    QStringList doneAlbums = albums, doneTopics = topics;
    for (const QString &item : unfinished) {
        doneAlbums.removeAll(item);
        doneTopics.removeAll(item);
    }
    ExpectResultFiles(run, doneAlbums, doneTopics, {run.site().base(), {}, false});
}

// A page that stops giving more rows leaves its item cut: tried twice more, its file kept, and
// reported "не полностью"; a page that keeps failing is tried as often, stays pending and is
// reported "ошибка". The completion says plainly that not everything was collected.
TEST(WholeRun, ACutItemIsTriedAgainAndKeptAndAFailingOneIsNamedInTheReport) {
    const QString cut = QStringLiteral("album-1_100012");
    const QString failing = QStringLiteral("topic-1_200014");
    WholeRun run({"--albums", "3", "--topics", "3", "--comments", "12", "--posts", "8", "--portion", "5",
                  "--portion-delay-ms", "50", "--fail", cut + ":stuckportion", "--fail", failing + ":status500"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    // A list that does not grow for 5 s ends cut: the stuck album, and no other even on a busy machine.
    settings.loadMoreBoundSec = 5;
    run.writeSettings(settings);
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("300"));
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_TRUE(albums.contains(cut));
    ASSERT_TRUE(topics.contains(failing));

    ASSERT_TRUE(run.start(2));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Сбор завершен!"), kRunTimeoutMs)) << run.logText().toStdString();
    const QString log = run.logText();
    // Each attempt names what came instead of the item's page: the site's error status.
    EXPECT_EQ(
        log.count(QStringLiteral("Не удалось собрать ") + failing + QStringLiteral(": сайт ответил ошибкой HTTP 500")),
        3)
        << log.toStdString();
    const QString report = run.outFolder() + Group(run) + QStringLiteral("-report.csv");
    EXPECT_TRUE(log.contains(QStringLiteral("не собрано полностью 2\r\nСобрано не все: 2 из 6 элементов собраны не "
                                            "полностью или не собраны.\r\nПодробности в отчете: ") +
                             report))
        << log.toStdString();
    EXPECT_EQ(run.waitForExit(), 1) << run.mainErrors().toStdString(); // the report holds items not complete
    // The terminal was told of each item as it finished, the failing one with its outcome.
    const QString said = run.mainErrors();
    EXPECT_TRUE(said.contains(QStringLiteral("обсуждение ") + failing + QStringLiteral(": строк 0, ошибка")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("альбом ") + cut)) << said.toStdString();
    EXPECT_EQ(run.itemValue(cut), 0);
    EXPECT_EQ(run.itemValue(failing), 1);

    const Expectation how{run.site().base(), {}, false};
    ExpectReport(run, albums, topics, how,
                 {{cut, QStringLiteral("не полностью")}, {failing, QStringLiteral("ошибка")}});
    const ReadBack rows = ReadWithPython(report);
    for (const QStringList &row : rows.rows) {
        if (row.value(0) == cut) { // the first portion, in three attempts
            EXPECT_EQ(row.mid(3, 4), (QStringList{"5", "0", "не полностью", "3"})) << row.join('|').toStdString();
        }
        if (row.value(0) == failing) {
            EXPECT_EQ(row.mid(3, 4), (QStringList{"0", "0", "ошибка", "3"})) << row.join('|').toStdString();
        }
    }
    // The cut item's first portion is in the joined file, once, after the whole album before it.
    QList<QStringList> expectedAlbums = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {albums[0]}, how);
    const QList<QStringList> cutRows = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {cut}, how);
    expectedAlbums += cutRows.mid(1, 5);
    expectedAlbums += ExpectedJoined(run.catalogue(), QStringLiteral("albums"), albums.mid(2), how).mid(1);
    ASSERT_EQ(albums.indexOf(cut), 1);
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-albums.csv"), expectedAlbums);
    QStringList harvestedTopics = topics;
    harvestedTopics.removeAll(failing);
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-topics.csv"),
               ExpectedJoined(run.catalogue(), QStringLiteral("topics"), harvestedTopics, how));
    EXPECT_FALSE(run.outputExists(failing + QStringLiteral(".csv")));
}

// The site's markup changes under the list pages of four items (the later portions keep the
// usual markup): entries without their identifiers in an album and a topic, entries whose date,
// text and author tags changed in another album and topic. Each ends "не полностью" after three
// attempts (each one in the log), with the rows that could be read joined and the drift in "причина" and in the log;
// the other items are complete and joined.
TEST(WholeRun, MarkupDriftEndsItemsCutWithTheirReasonAndKeepsWhatWasRead) {
    const QString albumEntries = QStringLiteral("album-1_100001");
    const QString albumFields = QStringLiteral("album-1_100012");
    const QString topicEntries = QStringLiteral("topic-1_200001");
    const QString topicFields = QStringLiteral("topic-1_200014");
    WholeRun run({"--albums",
                  "4",
                  "--topics",
                  "4",
                  "--comments",
                  "8",
                  "--posts",
                  "8",
                  "--portion",
                  "5",
                  "--portion-delay-ms",
                  "50",
                  "--fail",
                  albumEntries + ":driftentries",
                  "--fail",
                  topicEntries + ":driftentries",
                  "--fail",
                  albumFields + ":driftfields",
                  "--fail",
                  topicFields + ":driftfields"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("200"));
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_EQ(albums.mid(0, 2), (QStringList{albumEntries, albumFields}));
    ASSERT_EQ(topics.mid(0, 2), (QStringList{topicEntries, topicFields}));

    ASSERT_TRUE(run.start(3));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Сбор завершен!"), kRunTimeoutMs)) << run.logText().toStdString();
    EXPECT_EQ(run.waitForExit(), 1) << run.mainErrors().toStdString();

    // The first five entries of each drifted list (its page's own) could not be read.
    const auto firstId = [&run](const QString &kind, int index) {
        return run.catalogue()
            .value(kind)
            .toArray()
            .at(index)
            .toObject()
            .value(kind == QLatin1String("albums") ? QStringLiteral("comments") : QStringLiteral("posts"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("id"))
            .toString();
    };
    const std::map<QString, QString> reasons = {
        {albumEntries,
         QStringLiteral("разметка списка изменилась: у 5 из 8 записей в photos_container не найден идентификатор "
                        "(pv_comment-)")},
        {topicEntries,
         QStringLiteral("разметка списка изменилась: у 5 из 8 записей в bt_rows не найден идентификатор (id=post-)")},
        {albumFields, QStringLiteral("разметка записей изменилась: у 5 из 8 записей не найдены ни дата, ни текст, ни "
                                     "автор, первая pv_comment-") +
                          firstId(QStringLiteral("albums"), 1)},
        {topicFields, QStringLiteral("разметка записей изменилась: у 5 из 8 записей не найдены ни дата, ни текст, ни "
                                     "автор, первая post-") +
                          firstId(QStringLiteral("topics"), 1)},
    };
    const Expectation how{run.site().base(), {}, false};
    std::map<QString, QString> outcomes;
    for (const auto &[item, reason] : reasons)
        outcomes[item] = QStringLiteral("не полностью");
    ExpectReport(run, albums, topics, how, outcomes);
    const QString log = run.logText();
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    for (const auto &[item, reason] : reasons) {
        SCOPED_TRACE(item.toStdString());
        EXPECT_EQ(run.itemValue(item), 0);
        for (const QStringList &row : report.rows) {
            if (row.value(0) == item) {
                // The attempts are not compared: the last attempt's record may land after the
                // main copy, seeing every item done, has written the report.
                EXPECT_EQ(row.mid(3, 6), (QStringList{"3", "0", "не полностью", row.value(6), row.value(7), reason}))
                    << row.join(QLatin1Char('|')).toStdString() << "\n"
                    << log.toStdString();
            }
        }
        EXPECT_EQ(log.count(QStringLiteral("Не удалось собрать ") + item + QStringLiteral(": ") + reason), 3)
            << log.toStdString();
    }

    // What could be read is joined: the last three entries of each drifted list, which came in
    // a later portion. In a topic they are the posts numbered 1 to 3 in any case; in an album
    // whose entries lost their identifiers the three found are numbered from 1.
    const auto joined = [&](const QString &kind, const QString &item) {
        return ExpectedJoined(run.catalogue(), kind, {item}, how);
    };
    QList<QStringList> cutEntries = joined(QStringLiteral("albums"), albumEntries).mid(6, 3);
    for (int i = 0; i < cutEntries.size(); ++i)
        cutEntries[i][0] = QString::number(i + 1);
    QList<QStringList> expectedAlbums = joined(QStringLiteral("albums"), albumEntries).mid(0, 1);
    expectedAlbums += cutEntries;
    expectedAlbums += joined(QStringLiteral("albums"), albumFields).mid(6, 3);
    expectedAlbums += ExpectedJoined(run.catalogue(), QStringLiteral("albums"), albums.mid(2), how).mid(1);
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-albums.csv"), expectedAlbums);
    QList<QStringList> expectedTopics = joined(QStringLiteral("topics"), topicEntries).mid(0, 4);
    expectedTopics += joined(QStringLiteral("topics"), topicFields).mid(1, 3);
    expectedTopics += ExpectedJoined(run.catalogue(), QStringLiteral("topics"), topics.mid(2), how).mid(1);
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-topics.csv"), expectedTopics);
}

// The site answers one topic first with "too many requests", then with a captcha: every copy
// leaves the site alone until the shared pause is over (the second one twice as long), the topic
// is harvested whole afterwards, and nothing was saved from either page.
TEST(WholeRun, TheSitesPushBackPausesEveryWorkerAndTheItemIsHarvestedAfterwards) {
    // The first item of the topics' worker, while the albums' two workers have three each to go.
    const QString target = QStringLiteral("topic-1_200001");
    WholeRun run({"--albums", "6", "--topics", "3", "--comments", "20", "--posts", "8", "--portion", "5",
                  "--portion-delay-ms", "200", "--log", "--fail", target + ":ratelimit:1", "--fail",
                  target + ":captcha:1"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    constexpr int kPauseMs = 3000;
    run.setEnvironment(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QString::number(kPauseMs));
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_TRUE(topics.contains(target));

    ASSERT_TRUE(run.start(3));
    // Watched while the run goes on: each pause the store holds, and the moment the item's file
    // first appears.
    std::set<qint64> pauses;
    qint64 fileAt = 0;
    const auto pausedUntil = [&run] {
        return run.store()
            .readRegValue(QStringLiteral("Ostrand"), QStringLiteral("Quorrel"), QStringLiteral("pause_until"),
                          qint64(0), KindInteger)
            .toLongLong();
    };
    const QString itemFile = target + QStringLiteral(".csv");
    ASSERT_TRUE(WaitFor(
        [&] {
            if (const qint64 until = pausedUntil(); until > 0)
                pauses.insert(until);
            if (fileAt == 0 && run.outputExists(itemFile)) {
                fileAt = QDateTime::currentMSecsSinceEpoch();
                // Saved only once every pause is over: nothing came from the pages in between.
                EXPECT_EQ(pauses.size(), 2u);
                EXPECT_GE(fileAt, pausedUntil());
            }
            return run.logText().contains(QStringLiteral("Сбор завершен!"));
        },
        kRunTimeoutMs))
        << run.logText().toStdString();
    const QString log = run.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Сайт просит подождать (слишком много запросов): все потоки ждут до ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Сайт просит подождать (капча): все потоки ждут до ")))
        << log.toStdString();
    EXPECT_NE(fileAt, 0) << "the item's file never appeared";
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString();
    ASSERT_EQ(pauses.size(), 2u);

    // No copy began an item while a pause lasted (a request under way may end in it). The second
    // pause is twice as long as the first. The site's request lines are read every 100 ms or so.
    const qint64 first = *pauses.begin();
    const qint64 second = *pauses.rbegin();
    std::set<QString> begun;
    for (const DemoSite::Request &request : run.site().requests()) {
        const QStringList parts = request.line.split(QLatin1Char(' '));
        if (parts.size() != 3)
            continue;
        const QString path = parts[2].section(QLatin1Char('?'), 0, 0).mid(1);
        if (!path.startsWith(QLatin1String("album-")) && !path.startsWith(QLatin1String("topic-")))
            continue;
        if (!begun.insert(path).second)
            continue;
        for (const auto &[until, length] : {std::pair{first, kPauseMs}, std::pair{second, 2 * kPauseMs}}) {
            EXPECT_FALSE(request.atMs > until - length + 1000 && request.atMs < until - 300)
                << path.toStdString() << " begun " << (until - request.atMs) << " ms before a pause ended";
        }
    }
    EXPECT_GE(begun.size(), static_cast<std::size_t>(albums.size() + topics.size() - 1));

    ExpectResultFiles(run, albums, topics, {run.site().base(), {}, false});
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    bool found = false;
    for (const QStringList &row : report.rows) {
        if (row.value(0) == target) {
            found = true;
            EXPECT_EQ(row.mid(5, 2), (QStringList{"полностью", "3"})) << row.join('|').toStdString();
        }
    }
    EXPECT_TRUE(found);
}

} // namespace

// Workers belong to their main copy: killed, it takes them with it within seconds instead of
// leaving them to harvest a whole batch that nobody joins. The next run into the folder goes on
// from what they had saved: the finished items are not fetched again, and the joined files are
// those of a run never interrupted.
TEST(WholeRun, AKilledMainCopyTakesItsWorkersAndTheNextRunResumesIt) {
    WholeRun run({"--albums", "4", "--topics", "4", "--comments", "30", "--posts", "30", "--portion", "5",
                  "--portion-delay-ms", "300"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    const QStringList items = albums + topics;

    ASSERT_TRUE(run.start(2));
    ASSERT_TRUE(WaitFor([&] { return AnyItemFile(run, items); }, kRunTimeoutMs));
    ASSERT_GE(run.workerPids().size(), 1u);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.mainPid()), SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 15000)) << run.logText().toStdString();
    EXPECT_TRUE(run.logText().contains(QStringLiteral("основная копия программы, начавшая сбор, завершилась")))
        << run.logText().toStdString();

    int pending = 0;
    ExpectOnlyWholeItemFiles(run, items, {run.site().base(), {}, false}, pending);
    ASSERT_GT(pending, 0);
    QStringList finished;
    for (const QString &item : items)
        if (run.outputExists(item + QStringLiteral(".csv")))
            finished << item;

    run.closeMain(5000); // reaps the killed copy
    ASSERT_TRUE(run.start(2));
    QStringList harvested;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (qint64 pid : run.workerPids()) {
                const QStringList arguments = run.workerArguments(pid);
                if (arguments.size() >= 3)
                    for (const QString &item : arguments.at(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                        if (!harvested.contains(item))
                            harvested << item;
            }
            return run.logText().contains(QStringLiteral("Сбор завершен!"));
        },
        kRunTimeoutMs))
        << run.logText().toStdString();
    EXPECT_TRUE(run.logText().contains(QStringLiteral("Продолжен прерванный сбор")));
    for (const QString &item : finished)
        EXPECT_FALSE(harvested.contains(item)) << item.toStdString() << " fetched again";
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString();
    ExpectResultFiles(run, albums, topics, {run.site().base(), {}, false});
}

// A worker frozen past the point where its main copy gave up on it must not add files to a run
// already joined, nor marks to the next one: the main copy ends it before it joins.
TEST(WholeRun, AFrozenWorkerTheMainCopyGaveUpOnIsEndedAndSavesNothing) {
    WholeRun run({"--albums", "2", "--topics", "2", "--comments", "30", "--posts", "30", "--portion", "5",
                  "--portion-delay-ms", "300"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QStringList items = AlbumItems(run) + TopicItems(run);

    ASSERT_TRUE(run.start(2));
    ASSERT_TRUE(WaitFor([&] { return run.workerPids().size() >= 2; }, kRunTimeoutMs));
    // Frozen once its page is under way, before it could save anything.
    const qint64 frozen = run.workerPids().front();
    const QStringList arguments = run.workerArguments(frozen);
    ASSERT_GE(arguments.size(), 3);
    ASSERT_TRUE(WaitFor([&] { return AnyItemFile(run, items); }, kRunTimeoutMs));
    ASSERT_EQ(::kill(static_cast<pid_t>(frozen), SIGSTOP), 0);
    QStringList unfinished;
    for (const QString &item : arguments.at(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (run.itemValue(item) == 1)
            unfinished << item;

    // The main copy gives up on the silent worker, ends it and joins what the others collected.
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Сбор завершен!"), kRunTimeoutMs)) << run.logText().toStdString();
    const QStringList resultFiles = QDir(run.outFolder()).entryList(QDir::Files);
    const std::vector<qint64> left = run.workerPids();
    EXPECT_EQ(std::count(left.begin(), left.end(), frozen), 0) << "the frozen worker was left running";
    ::kill(static_cast<pid_t>(frozen), SIGCONT); // were it still there, it would wake now
    EXPECT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 30000)) << run.logText().toStdString();
    QThread::msleep(2000);
    EXPECT_EQ(QDir(run.outFolder()).entryList(QDir::Files), resultFiles);
    for (const QString &item : unfinished)
        EXPECT_EQ(run.itemValue(item), 1) << item.toStdString();
    EXPECT_EQ(run.waitForExit(), 1) << run.mainErrors().toStdString(); // the frozen worker's items are missing
}

// A community page that is not the community's own page (a redesigned site, an error answer, a
// mistyped community, a site out of reach read without signing in) fails both lists with the reason, each tried as
// lists are tried: the run ends with status 1, and the results an earlier run left in the folder keep their names and
// their contents, never set aside for empty ones.
TEST(WholeRunPages, ACommunityPageThatIsNotTheCommunitysFailsItsListsAndKeepsEarlierResults) {
    struct Case {
        const char *what;
        QStringList siteOptions;
        QString community;
        const char *reason;       // how the list's reason ends
        bool unreachable = false; // the program is pointed at a port nobody listens on, without a sign-in name
    };
    const Case cases[] = {
        {"redesigned", {"--fail", "club1:redesign"}, QStringLiteral("club1"), "разметка сайта не та, что ожидалась"},
        {"answering 500", {"--fail", "club1:status500"}, QStringLiteral("club1"), "сайт ответил ошибкой HTTP 500"},
        {"mistyped", {}, QStringLiteral("club 1"), "сайт ответил ошибкой HTTP 404"},
        {"out of reach", {}, QStringLiteral("club1"), "сайт не ответил", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WholeRun run(QStringList{"--albums", "1", "--topics", "1", "--comments", "2", "--posts", "2"} + c.siteOptions);
        std::string why;
        ASSERT_TRUE(run.ready(why)) << why;
        MainSettings settings = run.defaultSettings();
        settings.community = ToCp1251(c.community);
        if (c.unreachable) {
            QTcpServer probe; // a free port, closed again when probe goes
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            run.setEnvironment(QStringLiteral("QUORREL_SITE"),
                               QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
            settings.login.clear();
        }
        run.writeSettings(settings);
        run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("50"));
        const QStringList earlier{c.community + QStringLiteral("-albums.csv"),
                                  c.community + QStringLiteral("-topics.csv"),
                                  QStringLiteral("small_") + c.community + QStringLiteral("-albums.csv"),
                                  QStringLiteral("small_") + c.community + QStringLiteral("-topics.csv")};
        for (const QString &name : earlier) {
            QFile file(run.outFolder() + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("earlier results\r\n") == 17);
        }

        ASSERT_TRUE(run.start(1));
        EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();

        const ReadBack report = ReadWithPython(run.outFolder() + c.community + QStringLiteral("-report.csv"));
        ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
        ASSERT_EQ(report.rows.size(), 3) << RowDifference(report.rows, {});
        for (const QStringList &row : report.rows.mid(1)) {
            SCOPED_TRACE(row.join(QLatin1Char('|')).toStdString());
            EXPECT_EQ(row.value(3), QStringLiteral("0"));
            EXPECT_EQ(row.value(5), QStringLiteral("ошибка"));
            EXPECT_EQ(row.value(6), QStringLiteral("3")); // tried as often as a list is
            EXPECT_TRUE(row.value(8).startsWith(QStringLiteral("страница сообщества ")));
            EXPECT_TRUE(row.value(8).endsWith(QString::fromUtf8(c.reason)));
        }
        QStringList files = QDir(run.outFolder()).entryList(QDir::Files);
        files.removeAll(c.community + QStringLiteral("-report.csv"));
        files.sort();
        QStringList sorted = earlier;
        sorted.sort();
        EXPECT_EQ(files, sorted);
        for (const QString &name : earlier) {
            QFile file(run.outFolder() + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("earlier results\r\n")) << name.toStdString();
        }
    }
}

// Pages whose scripts mention a captcha and a challenge are ordinary pages: the community is
// collected whole, at once, without any copy pausing for a check that never came.
TEST(WholeRunPages, APageWhoseScriptMentionsACaptchaIsCollectedWithoutPause) {
    QStringList options{"--albums", "2", "--topics", "2", "--comments", "3", "--posts", "3"};
    for (const char *target : {"club1", "albums-1", "board1", "album-1_100001", "topic-1_200001"})
        options << QStringLiteral("--fail") << QLatin1String(target) + QStringLiteral(":scriptcaptcha");
    WholeRun run(options);
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ASSERT_TRUE(albums.contains(QStringLiteral("album-1_100001")));
    ASSERT_TRUE(topics.contains(QStringLiteral("topic-1_200001")));

    ASSERT_TRUE(run.start(2));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    const QString log = run.logText();
    EXPECT_FALSE(log.contains(QStringLiteral("Сайт просит подождать"))) << log.toStdString();
    const Expectation how{run.site().base(), {}, false};
    ExpectReport(run, albums, topics, how, {});
    ExpectResultFiles(run, albums, topics, how);
}

// A run from the terminal that cannot start ends at once with its status and says why on
// standard error; nothing is collected and nothing already in the folder is touched.
TEST(WholeRunCommand, AnUnusableStartEndsWithItsStatusAndSaysWhy) {
    WholeRun run({"--closed", "--albums", "2", "--topics", "2"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QString group = Group(run);
    const QString out = run.outFolder();
    const QString left = out + QStringLiteral("album-1_100001.csv");

    struct Case {
        const char *label;
        QStringList arguments;
        std::function<void()> before;
        int status;
        const char *said;
    };
    std::unique_ptr<ReadOnlyPath> readOnly;
    const QString excludeFile = run.programFolder() + QStringLiteral("/excluded.txt");
    const Case cases[] = {
        {"an option nobody knows",
         {QStringLiteral("collect"), group, QStringLiteral("--out"), out, QStringLiteral("--fast")},
         [] {},
         2,
         "неизвестный параметр --fast"},
        {"a folder of an interrupted run, neither --resume nor --fresh",
         {QStringLiteral("collect"), group, QStringLiteral("--out"), out},
         [&] {
             QFile file(left);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
         },
         3,
         "--resume"},
        {"a wrong password",
         {QStringLiteral("collect"), group, QStringLiteral("--out"), out, QStringLiteral("--fresh"),
          QStringLiteral("--login"), QStringLiteral("nobody@example.com")},
         [] {},
         3,
         "Сайт не принял вход"},
        {"an exclusion file in UTF-16",
         {QStringLiteral("collect"), group, QStringLiteral("--out"), out, QStringLiteral("--fresh"),
          QStringLiteral("--exclude"), excludeFile},
         [&] {
             QFile file(excludeFile);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write(QByteArray("\xFF\xFEi\0d\0"
                                             "1\0\r\0\n\0",
                                             12)),
                       12);
         },
         3,
         "не в кодировке UTF-8"},
        {"a folder that cannot be written",
         {QStringLiteral("collect"), group, QStringLiteral("--out"), out, QStringLiteral("--fresh")},
         [&] { readOnly = std::make_unique<ReadOnlyPath>(out, true); },
         3,
         "недоступна для записи"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.before();
        ASSERT_TRUE(run.startWith(c.arguments));
        EXPECT_EQ(run.waitForExit(90000), c.status);
        const QString said = run.mainErrors();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        if (c.arguments.contains(QStringLiteral("--exclude"))) {
            EXPECT_TRUE(said.contains(excludeFile)) << said.toStdString(); // the file is named
        }
        EXPECT_TRUE(run.workerPids().empty());
    }
    readOnly.reset();
    EXPECT_TRUE(QFile::exists(left)) << "the interrupted run's file is gone";
    EXPECT_FALSE(run.outputExists(group + QStringLiteral("-report.csv")));
}

// A run from the terminal and its worker copies work on the run host alone: none of them builds
// a window; each has only the browser's view, which no window shows.
TEST(WholeRunCommand, NeitherTheRunNorItsWorkersBuildAWindow) {
    WholeRun run({"--albums", "1", "--topics", "1", "--comments", "3", "--posts", "3"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QString census = run.programFolder() + QStringLiteral("/widgets.txt");
    run.setEnvironment(QStringLiteral("QUORREL_WIDGET_CENSUS"), census);
    ASSERT_TRUE(run.start(2));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    ASSERT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 30000));

    QFile file(census);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^collect \\d+: "))).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(lines.filter(QRegularExpression(QStringLiteral("^worker \\d+: "))).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QLatin1String(": QWebEngineView"))) << line.toStdString();
}

// A run with --encoding utf-8 writes what a Windows-1251 run of the same community writes, each
// result file in UTF-8 after one byte-order mark. The two sites differ only in their address.
TEST(WholeRunCommand, AUtf8RunWritesTheFilesOfAWindows1251RunInUtf8) {
    const QStringList siteOptions{"--albums", "2", "--topics",  "2", "--comments",         "7",
                                  "--posts",  "6", "--portion", "5", "--portion-delay-ms", "50"};
    std::map<QString, QByteArray> files[2];
    for (int utf8 = 0; utf8 < 2; ++utf8) {
        SCOPED_TRACE(utf8 ? "utf-8" : "windows-1251");
        WholeRun run(siteOptions);
        std::string why;
        ASSERT_TRUE(run.ready(why)) << why;
        MainSettings settings = run.defaultSettings();
        settings.withCity = true;
        run.writeSettings(settings);
        QStringList arguments = run.collectArguments(2);
        if (utf8)
            arguments << QStringLiteral("--encoding") << QStringLiteral("utf-8");
        ASSERT_TRUE(run.startWith(arguments));
        ASSERT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
        ASSERT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 30000));
        const QString group = Group(run);
        for (const QString &name : {group + "-albums.csv", group + "-topics.csv", "small_" + group + "-albums.csv",
                                    "small_" + group + "-topics.csv"}) {
            QFile file(run.outFolder() + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            files[utf8][name] = file.readAll().replace(run.site().base().toUtf8(), "BASE/");
        }
    }
    ASSERT_EQ(files[0].size(), 4u);
    for (const auto &[name, cp1251] : files[0]) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(cp1251.count("\r\n"), 1);
        const QByteArray expected =
            "\xEF\xBB\xBF" +
            FromCp1251(std::string_view(cp1251.constData(), static_cast<std::size_t>(cp1251.size()))).toUtf8();
        EXPECT_TRUE(files[1][name] == expected) << files[1][name].left(300).toStdString();
    }
}

// The password of a run from the terminal reaches the main copy through its environment (the
// user's choice) and the workers on their standard input: it is on no command line that ps
// shows, in no worker's environment, in no settings file and not in the log.
TEST(WholeRunCommand, ThePasswordIsOnNoCommandLineAndInNoFile) {
    const QString password = QStringLiteral("Qx7-pass-9Lm");
    WholeRun run({"--closed", "--password", password, "--albums", "2", "--topics", "2", "--comments", "30", "--portion",
                  "5", "--portion-delay-ms", "200"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.password = ToCp1251(password);
    run.writeSettings(settings);

    ASSERT_TRUE(run.start(2));
    std::set<qint64> seen;
    bool shown = false;
    bool inherited = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<qint64> workers = run.workerPids();
            std::vector<qint64> pids = workers;
            pids.push_back(run.mainPid());
            for (qint64 pid : pids) {
                const QStringList arguments = run.workerArguments(pid);
                if (arguments.isEmpty())
                    continue;
                seen.insert(pid);
                shown = shown || arguments.join(QLatin1Char(' ')).contains(password);
            }
            for (qint64 pid : workers) {
                // A worker's own: a fork of the main copy that has not yet started the
                // program again shows the main copy's command line and environment.
                if (!QStringList{QStringLiteral("a"), QStringLiteral("t")}.contains(run.workerArguments(pid).value(1)))
                    continue;
                QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
                inherited = inherited ||
                            (environ.open(QIODevice::ReadOnly) && environ.readAll().contains(password.toUtf8()));
            }
            return !run.mainRunning();
        },
        kRunTimeoutMs));
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString();
    EXPECT_GE(seen.size(), 3u) << "the workers were never seen";
    EXPECT_FALSE(shown) << "a command line holds the password";
    EXPECT_FALSE(inherited) << "a worker's environment holds the password";
    EXPECT_FALSE(run.logText().contains(password));
    EXPECT_GT(run.logText().count(QStringLiteral("Сбор завершен!")), 0) << run.logText().toStdString();
    for (const QString &name : QDir(run.programFolder()).entryList(QDir::Files)) {
        QFile file(run.programFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << name.toStdString();
    }
}

} // namespace quorrel::test

namespace quorrel::test {
namespace {

// One worker, one album, whose further portions fail at the first attempt only: the first attempt
// comes back cut, and the run, with nothing else pending, waits for the retry, which is whole.
TEST(WholeRun, AnOnlyItemCutAtItsFirstAttemptIsTriedAgainBeforeTheRunEnds) {
    const QString album = QStringLiteral("album-1_100001");
    WholeRun run({"--albums", "1", "--topics", "1", "--comments", "12", "--portion", "5", "--portion-delay-ms", "50",
                  "--fail", album + ":stuckportion:1"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.withTopics = false;
    settings.loadMoreBoundSec = 5; // the stuck portion ends the first attempt; the second has room to finish
    run.writeSettings(settings);
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("300"));
    ASSERT_EQ(AlbumItems(run), QStringList{album});

    ASSERT_TRUE(run.start(1));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    const Expectation how{run.site().base(), {}, false};
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-albums.csv"),
               ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {album}, how));
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    ASSERT_EQ(report.rows.size(), 3);
    EXPECT_EQ(report.rows[2].mid(0, 7),
              (QStringList{album, "альбом", report.rows[2].value(2), "12", "0", "полностью", "2"}));
}

// Two runs of the same user on two communities, started a few seconds apart: the second is refused
// before it touches anything, naming the run under way; the first is not disturbed.
TEST(WholeRunCommand, ASecondRunWhileOneGoesOnIsRefusedAndTheFirstEndsWhole) {
    WholeRun first({"--albums", "3", "--topics", "3", "--comments", "20", "--posts", "20", "--portion", "5",
                    "--portion-delay-ms", "300"});
    WholeRun second({"--group-id", "2", "--albums", "2", "--topics", "2"});
    std::string why;
    ASSERT_TRUE(first.ready(why)) << why;
    ASSERT_TRUE(second.ready(why)) << why;
    first.writeSettings(first.defaultSettings());
    second.writeSettings(second.defaultSettings());
    const QStringList albums = AlbumItems(first);
    const QStringList topics = TopicItems(first);

    ASSERT_TRUE(first.start(2));
    ASSERT_TRUE(WaitFor([&] { return first.workerPids().size() >= 2; }, kRunTimeoutMs));
    QThread::sleep(2);
    ASSERT_TRUE(second.start(2)); // with --resume, as every start of the rig
    EXPECT_EQ(second.waitForExit(60000), 3);
    const QString said = second.mainErrors();
    EXPECT_TRUE(said.contains(QStringLiteral("Уже идет другой сбор сообщества club1 в папку ") + first.outFolder()))
        << said.toStdString();
    EXPECT_TRUE(second.workerPids().empty());
    EXPECT_TRUE(QDir(second.outFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(first.mainRunning());

    EXPECT_EQ(first.waitForExit(kRunTimeoutMs), 0) << first.mainErrors().toStdString();
    EXPECT_FALSE(first.logText().contains(QStringLiteral("Поток остановлен"))) << first.logText().toStdString();
    const Expectation how{first.site().base(), {}, false};
    ExpectResultFiles(first, albums, topics, how);
    ExpectReport(first, albums, topics, how, {});
}

// The main copy is stopped (Ctrl-C) or killed while it finishes the files: the joins are done and
// the item files gone, the city pass under way. A resumed run takes the rows from the joined files
// and fetches no item page again; its files are those of a run never interrupted.
TEST(WholeRun, ARunStoppedOrKilledAfterItsJoinsIsResumedWithoutFetchingAnItemAgain) {
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGKILL");
        // The author of the first topic's first post answers slowly: the city pass lasts seconds.
        WholeRun run({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "6", "--portion", "5",
                      "--portion-delay-ms", "50", "--log", "--fail", "id1000:slow", "--slow-ms", "4000"});
        std::string why;
        ASSERT_TRUE(run.ready(why)) << why;
        const QJsonArray posts = run.catalogue()
                                     .value(QStringLiteral("topics"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QStringLiteral("posts"))
                                     .toArray();
        ASSERT_EQ(posts.at(0).toObject().value(QStringLiteral("authorLink")).toString(), QStringLiteral("id1000"));
        MainSettings settings = run.defaultSettings();
        settings.withCity = true;
        run.writeSettings(settings);
        const QStringList albums = AlbumItems(run);
        const QStringList topics = TopicItems(run);
        const QString group = Group(run);

        ASSERT_TRUE(run.start(2));
        ASSERT_TRUE(WaitFor(
            [&] {
                return run.outputExists(group + QStringLiteral("-albums.csv")) &&
                       run.outputExists(group + QStringLiteral("-topics.csv"));
            },
            kRunTimeoutMs))
            << run.logText().toStdString();
        ASSERT_TRUE(run.mainRunning());
        ASSERT_EQ(::kill(static_cast<pid_t>(run.mainPid()), signal), 0);
        if (signal == SIGINT) {
            // The files are finished; the city pass was asked for and may be short of cities.
            EXPECT_EQ(run.waitForExit(), 130) << run.mainErrors().toStdString();
            EXPECT_TRUE(run.mainErrors().contains(QStringLiteral("Сбор завершен!"))) << run.mainErrors().toStdString();
        } else {
            run.closeMain(5000); // reaps the killed copy
        }
        for (const QString &item : albums + topics)
            EXPECT_FALSE(run.outputExists(item + QStringLiteral(".csv"))) << item.toStdString();

        const std::size_t before = run.site().requests().size();
        ASSERT_TRUE(run.start(2));
        EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
        EXPECT_TRUE(run.logText().contains(QStringLiteral("Продолжен прерванный сбор"))) << run.logText().toStdString();
        const std::vector<DemoSite::Request> &requests = run.site().requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            EXPECT_FALSE(requests[i].line.contains(QStringLiteral("album-1_")) ||
                         requests[i].line.contains(QStringLiteral("topic-1_")))
                << "fetched again: " << requests[i].line.toStdString();
        const Expectation how{run.site().base(), {}, true};
        ExpectResultFiles(run, albums, topics, how);
        ExpectReport(run, albums, topics, how, {});
    }
}

} // namespace
} // namespace quorrel::test
