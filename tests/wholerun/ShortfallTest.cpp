// Whole runs that cannot get everything: profiles the site refuses, a disk that fills up,
// identifiers that name no item. Each says what is missing and why, keeps what was collected,
// and ends with status 1.

#include "WholeRunRig.h"

#include "support/CsvReadBack.h"
#include "support/DemoSite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

QJsonArray Albums(const QJsonObject &catalogue) { return catalogue.value(QStringLiteral("albums")).toArray(); }

QStringList AlbumItems(const QJsonObject &catalogue) {
    QStringList items;
    for (const QJsonValue &album : Albums(catalogue))
        items << album.toObject().value(QStringLiteral("item")).toString();
    return items;
}

// The profile address the city pass asks for: a number as "id" + the number, else the id itself.
QString ProfilePath(const QString &authorId) {
    bool numeric = false;
    authorId.toInt(&numeric);
    return numeric ? QStringLiteral("id") + authorId : authorId;
}

QList<QStringList> ReportRows(const QString &file) {
    const ReadBack report = ReadWithPython(file);
    EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    return report.rows;
}

QStringList RowOf(const QList<QStringList> &rows, const QString &identifier, const QString &kind) {
    for (const QStringList &row : rows)
        if (row.value(0) == identifier && row.value(1) == kind)
            return row;
    return {};
}

// The bytes of an item's file, as near as the rows tell: every field quoted and followed by ";".
qint64 FileBytes(const QList<QStringList> &rows) {
    qint64 bytes = 0;
    for (const QStringList &row : rows)
        for (const QString &field : row)
            bytes += field.size() + 3;
    return bytes + 2 * rows.size();
}

qint64 Pages(qint64 bytes) { return (bytes + 4095) / 4096; }

// Two commenters' profile pages answer "too many requests" and a captcha form, every time: their
// cities are missing, the city row of the report counts them, and the run ends with status 1.
TEST(WholeRunShortfall, ProfilesTheSiteRefusesLeaveTheCityPassIncomplete) {
    const QStringList siteOptions{"--albums",  "1", "--topics",           "1", "--comments", "10",
                                  "--portion", "5", "--portion-delay-ms", "50"};
    // The same community (the same seed) first, to pick two commenters.
    QJsonObject catalogue;
    {
        DemoSite probe(siteOptions);
        ASSERT_TRUE(probe.isRunning()) << probe.error().toStdString();
        catalogue = QJsonDocument::fromJson(probe.catalogue()).object();
    }
    std::set<QString> profiles;
    for (const QJsonValue &comment : Albums(catalogue).at(0).toObject().value(QStringLiteral("comments")).toArray())
        profiles.insert(ProfilePath(comment.toObject().value(QStringLiteral("authorId")).toString()));
    ASSERT_GE(profiles.size(), 3u);
    const QString limited = *profiles.begin();
    const QString checked = *std::next(profiles.begin());

    WholeRun run(siteOptions + QStringList{"--fail", limited + ":ratelimit", "--fail", checked + ":captcha"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.withTopics = false;
    settings.withCity = true;
    run.writeSettings(settings);
    run.setEnvironment(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QStringLiteral("200"));
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("200"));

    ASSERT_TRUE(run.start(1));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();

    const QString group = Group(run);
    const QList<QStringList> report = ReportRows(run.outFolder() + group + QStringLiteral("-report.csv"));
    const QStringList cities = RowOf(report, group + QStringLiteral("-albums.csv"), QStringLiteral("города"));
    ASSERT_EQ(cities.size(), 10) << report.size();
    EXPECT_EQ(cities[5], QStringLiteral("не полностью"));
    EXPECT_TRUE(
        cities[8].startsWith(QStringLiteral("не удалось получить город 2 из %1 комментаторов").arg(profiles.size())))
        << cities[8].toStdString();
    // The terminal says it, as the completion message does.
    EXPECT_TRUE(run.mainErrors().contains(QStringLiteral("не удалось получить город 2 из")))
        << run.mainErrors().toStdString();

    // The refused commenters' lines have no city; everybody else's is there.
    const Expectation how{run.site().base(), {}, true};
    QList<QStringList> expected = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), AlbumItems(catalogue), how);
    const int idField = 7;
    for (int i = 1; i < expected.size(); ++i)
        if (ProfilePath(expected[i].value(idField)) == limited || ProfilePath(expected[i].value(idField)) == checked)
            expected[i].removeAt(9); // the city, before the empty field after the last ";"
    const ReadBack joined = ReadWithPython(run.outFolder() + group + QStringLiteral("-albums.csv"));
    EXPECT_EQ(RowDifference(joined.rows, expected), "");
}

// Identifiers the user gave that name no album (a topic, a word) are refused: each is a row of
// the report with why, the album given is harvested with its title, and the status is 1.
TEST(WholeRunShortfall, RefusedIdentifiersAreReportRowsAndTheStatusSaysSo) {
    WholeRun run({"--albums", "2", "--topics", "1", "--comments", "6", "--portion", "5", "--portion-delay-ms", "50"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    const QString album = AlbumItems(run.catalogue()).at(1);
    const QString topic = run.catalogue().value(QStringLiteral("topicItems")).toArray().at(0).toString();
    MainSettings settings = run.defaultSettings();
    settings.withTopics = false;
    settings.albumIds = (album + QStringLiteral("\r\n") + topic + QStringLiteral("\r\nkillall")).toStdString();
    run.writeSettings(settings);

    ASSERT_TRUE(run.start(1));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();
    EXPECT_TRUE(run.mainErrors().contains(QStringLiteral("killall: это не идентификатор альбома")))
        << run.mainErrors().toStdString();

    const QList<QStringList> report = ReportRows(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    const QString title = Albums(run.catalogue()).at(1).toObject().value(QStringLiteral("title")).toString();
    QString titleInFile = title;
    titleInFile.replace(QLatin1Char(';'), QLatin1Char(','));
    const Expectation how{run.site().base(), {}, false};
    const auto rows = ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {album}, how).size() - 1;
    EXPECT_EQ(RowOf(report, album, QStringLiteral("альбом")).mid(0, 6),
              (QStringList{album, "альбом", titleInFile, QString::number(rows), "0", "полностью"}));
    EXPECT_EQ(RowOf(report, topic, QStringLiteral("альбом")),
              (QStringList{topic, "альбом", "", "0", "0", "отклонен", "0", "0",
                           "это обсуждение, а не альбом: его место в списке обсуждений", ""}));
    EXPECT_EQ(RowOf(report, QStringLiteral("killall"), QStringLiteral("альбом")).value(8),
              QStringLiteral("это не идентификатор альбома (album-<владелец>_<номер>)"));
}

// Neither list of the community can be had: the terminal leads with what failed and why, says
// nothing that reads as a finished run, and the status is 1.
TEST(WholeRunShortfall, ARunWhoseListsAllFailedLeadsWithWhatFailed) {
    WholeRun run({"--albums", "2", "--topics", "2", "--comments", "4", "--posts", "4", "--fail", "albums-1:status500",
                  "--fail", "board1:status500"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("200"));
    ASSERT_TRUE(run.start(1));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();

    const QString said = run.mainErrors();
    const qsizetype lead = said.indexOf(QStringLiteral("Сбор не выполнен: ни один список сообщества не получен.\n"
                                                       "Список альбомов сообщества не получен: "));
    ASSERT_GE(lead, 0) << said.toStdString();
    EXPECT_GT(said.indexOf(QStringLiteral("Список обсуждений сообщества не получен: "), lead), lead)
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("сайт ответил ошибкой HTTP 500"))) << said.toStdString();
    for (const QString &misleading : {QStringLiteral("Сбор завершен!"), QStringLiteral("не собрано полностью 0")})
        EXPECT_FALSE(said.contains(misleading)) << said.toStdString();
}

// The output folder is deleted while items are still to be harvested: the run stops at once,
// naming the folder and what to do, rather than harvesting every remaining item three times for
// nothing; the items not saved stay pending in the store, and the status is not 0.
TEST(WholeRunShortfall, AnOutputFolderDeletedMidRunStopsTheRunNamingTheFolder) {
    WholeRun run({"--albums", "5", "--topics", "1", "--comments", "25", "--portion", "5", "--portion-delay-ms", "300"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.withTopics = false;
    run.writeSettings(settings);
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("200"));
    const QStringList albums = AlbumItems(run.catalogue());
    const QString folder = QDir::cleanPath(run.outFolder());

    ASSERT_TRUE(run.start(1));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(run.outFolder() + albums.first() + QStringLiteral(".csv")); },
                        kRunTimeoutMs))
        << run.mainErrors().toStdString();
    ASSERT_TRUE(QDir(folder).removeRecursively());

    const int status = run.waitForExit(kRunTimeoutMs);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "crashed or hung";
    const QString said = run.mainErrors();
    EXPECT_TRUE(said.contains(QStringLiteral("Папка результатов ") + folder)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("--resume"))) << said.toStdString();
    // At most the one save that met the missing folder failed; no item was tried again.
    EXPECT_LE(run.logText().count(QStringLiteral("Не удалось записать файл")), 1) << run.logText().toStdString();
    EXPECT_FALSE(run.logText().contains(QStringLiteral("попытка 2"))) << run.logText().toStdString();
    // The last albums were never saved: still pending for a later run.
    EXPECT_EQ(run.itemValue(albums.at(albums.size() - 2)), 1);
    EXPECT_TRUE(run.workerPids().empty()) << "a worker outlived the run";
}

struct DiskCase {
    const char *name;
    bool fillsDuringHarvest; // else during the join
};

class SmallDiskRun : public ::testing::TestWithParam<DiskCase> {};

// The output folder fills up, during the harvest or during the join: every failure names the
// file and the system's reason on the terminal and in the log, every item file saved stays, and
// the status is 1.
TEST_P(SmallDiskRun, EveryFailureNamesItsFileAndNothingCollectedIsLost) {
    const DiskCase &c = GetParam();
    // Three albums, the last one without comments (a file of its header alone).
    WholeRun run(
        {"--albums", "3", "--topics", "1", "--comments", "60", "--portion", "100", "--portion-delay-ms", "20"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.withTopics = false;
    run.writeSettings(settings);
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("200"));

    const Expectation how{run.site().base(), {}, false};
    const QStringList albums = AlbumItems(run.catalogue());
    std::vector<qint64> pages;
    qint64 allPages = 0;
    for (const QString &album : albums) {
        pages.push_back(Pages(FileBytes(ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {album}, how))));
        allPages += pages.back();
    }
    ASSERT_GE(pages[1], 3) << "item files too small to fill the disk";
    // During the harvest: room for the first item file and a little more, not for the second;
    // during the join: for every item file and the report twice, not for the joined file.
    const qint64 sizePages = c.fillsDuringHarvest ? pages[0] + 2 : allPages + 3;
    ASSERT_TRUE(run.startOnSmallDisk(1, static_cast<int>(sizePages * 4)));
    const int status = run.waitForExit(kRunTimeoutMs);
    if (status == WholeRun::kNoSmallDisk)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(status, 1) << run.mainErrors().toStdString();

    const QString said = run.mainErrors();
    const QString log = run.logText();
    const QString full = QStringLiteral("No space left on device");
    const QString joinedFile = run.outFolder() + Group(run) + QStringLiteral("-albums.csv");
    // The join: on the terminal and in the log, with the file and the reason.
    for (const QString &text : {said, log}) {
        EXPECT_TRUE(
            text.contains(QStringLiteral("Не удалось записать файл ") + joinedFile + QStringLiteral(": ") + full))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Unknown error"))) << text.toStdString();
    }

    const QString kept = run.keptFolder();
    const QString report = kept + Group(run) + QStringLiteral("-report.csv");
    // The log sends the user to the report only when it is there.
    EXPECT_EQ(log.contains(QStringLiteral("Подробности в отчете")), QFile::exists(report)) << log.toStdString();
    if (!QFile::exists(report)) {
        EXPECT_TRUE(said.contains(QStringLiteral("Отчет о сборе не записан"))) << said.toStdString();
    }
    const QList<QStringList> rows = QFile::exists(report) ? ReportRows(report) : QList<QStringList>{};
    if (QFile::exists(report)) {
        const QStringList join = RowOf(rows, Group(run) + QStringLiteral("-albums.csv"), QStringLiteral("объединение"));
        EXPECT_EQ(join.value(5), QStringLiteral("ошибка"));
        EXPECT_TRUE(join.value(8).contains(full)) << join.join('|').toStdString();
    }

    int saved = 0;
    for (const QString &album : albums) {
        SCOPED_TRACE(album.toStdString());
        const QString file = kept + album + QStringLiteral(".csv");
        const QStringList row = RowOf(rows, album, QStringLiteral("альбом"));
        if (QFile::exists(file)) {
            // Nothing collected is lost: the whole item file, and never "полностью" in the report.
            ++saved;
            const ReadBack back = ReadWithPython(file);
            EXPECT_EQ(RowDifference(back.rows, ExpectedJoined(run.catalogue(), QStringLiteral("albums"), {album}, how)),
                      "");
            if (!row.isEmpty()) {
                EXPECT_EQ(row.value(5), QStringLiteral("не полностью"));
            }
            continue;
        }
        // Not saved: the disk was full, and the terminal, the log and the report say which file.
        const QString itemFailure = QStringLiteral("Не удалось записать файл ") + run.outFolder() + album +
                                    QStringLiteral(".csv: ") + full;
        EXPECT_TRUE(said.contains(itemFailure)) << said.toStdString();
        EXPECT_TRUE(log.contains(itemFailure)) << log.toStdString();
        if (!row.isEmpty()) {
            EXPECT_EQ(row.value(5), QStringLiteral("ошибка"));
        }
    }
    if (c.fillsDuringHarvest) {
        EXPECT_GE(saved, 1);
        EXPECT_LT(saved, albums.size()); // the second album's file does not fit
    } else {
        EXPECT_EQ(saved, albums.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Disk, SmallDiskRun,
                         ::testing::Values(DiskCase{"DuringTheHarvest", true}, DiskCase{"DuringTheJoin", false}),
                         [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace quorrel::test
