// Whole runs through the site's API: the real program against the demo site's API, in one
// process, into the files a page run writes; and each of the API's refusals with the outcome and
// the exit status a user gets.

#include "WholeRunRig.h"

#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;
const QStringList kSmallCommunity{"--albums", "3", "--topics", "3", "--comments", "14", "--posts", "11"};

// Starts a terminal run through the API with the demo's token (or the one given).
bool StartApiRun(WholeRun &run, const QStringList &extra = {}, const QString &token = QStringLiteral("demo-token")) {
    run.setEnvironment(QStringLiteral("QUORREL_TOKEN"), token);
    return run.startWith(run.collectArguments(1) + QStringList{QStringLiteral("--source"), QStringLiteral("api")} +
                         extra);
}

QList<QStringList> ReportRows(WholeRun &run) {
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    return report.rows;
}

QStringList ReportRow(WholeRun &run, const QString &item) {
    for (const QStringList &row : ReportRows(run))
        if (row.value(0) == item)
            return row;
    return {};
}

class ApiRunOfCommunity : public ::testing::TestWithParam<bool> {};

// The joined files, the "small_" lists and the report are those the page run's expectations
// describe, exclusions and cities included; no worker copy and no web engine ran.
TEST_P(ApiRunOfCommunity, WritesThePageRunsFilesInOneProcess) {
    const bool closed = GetParam();
    QStringList options = kSmallCommunity;
    if (closed)
        options << QStringLiteral("--closed");
    WholeRun run(options);
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;

    const QJsonArray comments = run.catalogue()
                                    .value(QStringLiteral("albums"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("comments"))
                                    .toArray();
    const QString byLink = comments.at(1).toObject().value(QStringLiteral("authorLink")).toString();
    const QString byId = comments.at(2).toObject().value(QStringLiteral("authorId")).toString();
    const Expectation how{run.site().base(), byLink + QStringLiteral("\r\n") + byId, true};
    MainSettings settings = run.defaultSettings();
    settings.withCity = true;
    settings.excludedUsers = ToCp1251(run.site().base() + byLink + QStringLiteral("\r\n") + byId);
    run.writeSettings(settings);
    const QString census = run.programFolder() + QStringLiteral("/census.txt");
    run.setEnvironment(QStringLiteral("QUORREL_WIDGET_CENSUS"), census);

    ASSERT_TRUE(StartApiRun(run));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    ExpectResultFiles(run, albums, topics, how);
    ExpectReport(run, albums, topics, how, {});

    QFile file(census);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList copies = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(copies[0].startsWith(QLatin1String("collect "))) << copies[0].toStdString();
    EXPECT_FALSE(copies[0].contains(QLatin1String("QWebEngineView"))) << copies[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(PlainAndClosed, ApiRunOfCommunity, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return std::string(param.param ? "Closed" : "Plain");
                         });

// A token the API refuses stops the run before anything of the folder is touched: the files of
// an earlier run stay where and as they are.
TEST(WholeRunApi, ARefusedTokenRefusesTheRunAndSetsNothingAside) {
    WholeRun run({"--albums", "1", "--topics", "1", "--comments", "4", "--posts", "3"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    const QString earlier = run.outFolder() + Group(run) + QStringLiteral("-albums.csv");
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier\r\n");
    file.close();

    ASSERT_TRUE(StartApiRun(run, {}, QStringLiteral("not-the-token")));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 3) << run.mainErrors().toStdString();
    EXPECT_TRUE(run.mainErrors().contains(QStringLiteral("не принял ключ доступа"))) << run.mainErrors().toStdString();
    EXPECT_FALSE(run.mainErrors().contains(QStringLiteral("not-the-token")));
    EXPECT_FALSE(run.logText().contains(QStringLiteral("not-the-token")));
    EXPECT_EQ(QDir(run.outFolder()).entryList(QDir::Files), QStringList{Group(run) + QStringLiteral("-albums.csv")});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier\r\n"));
}

// What the API answers for one item, and what the run makes of it.
struct ItemRefusal {
    const char *name;
    const char *failure; // the demo's --fail kind
    bool album;
    const char *outcome; // the item's report word
    int status;
    const char *said; // in the item's report row or on the terminal
};

class ApiItemRefusal : public ::testing::TestWithParam<ItemRefusal> {};

TEST_P(ApiItemRefusal, EndsTheItemAsTheApiSaysAndTheRunWithItsStatus) {
    const ItemRefusal &c = GetParam();
    WholeRun run({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "5"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    const QString target = (c.album ? AlbumItems(run) : TopicItems(run)).at(1);
    run.site().stop();
    WholeRun failing({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "5", "--fail",
                      target + QLatin1Char(':') + QLatin1String(c.failure)});
    ASSERT_TRUE(failing.ready(why)) << why;
    failing.writeSettings(failing.defaultSettings());
    failing.setEnvironment(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QStringLiteral("1000"));
    failing.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("500"));

    ASSERT_TRUE(StartApiRun(failing));
    EXPECT_EQ(failing.waitForExit(kRunTimeoutMs), c.status) << failing.mainErrors().toStdString();
    const QStringList row = ReportRow(failing, target);
    ASSERT_EQ(row.size(), 10) << failing.mainErrors().toStdString();
    EXPECT_EQ(row[5], QString::fromUtf8(c.outcome)) << row.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(row[8].contains(QString::fromUtf8(c.said)) || failing.mainErrors().contains(QString::fromUtf8(c.said)))
        << row.join(QLatin1Char('|')).toStdString() << "\n"
        << failing.mainErrors().toStdString();
    // The other item of its kind is in the joined file whatever happened to this one.
    const QString other = (c.album ? AlbumItems(failing) : TopicItems(failing)).at(0);
    EXPECT_EQ(ReportRow(failing, other).value(5), QStringLiteral("полностью"));
}

INSTANTIATE_TEST_SUITE_P(
    EachRefusal, ApiItemRefusal,
    ::testing::Values(ItemRefusal{"PrivateAlbum", "apiprivate", true, "отклонен", 1, "доступ"},
                      ItemRefusal{"DeletedTopic", "apideleted", false, "отклонен", 1, "доступ"},
                      ItemRefusal{"Captcha", "apicaptcha", true, "ошибка", 1, "капча"},
                      ItemRefusal{"FloodControlWaitedOut", "apiflood:1", false, "полностью", 0, ""}),
    [](const ::testing::TestParamInfo<ItemRefusal> &param) { return std::string(param.param.name); });

// With the site allowing one request a second and the program asking for three, the API's "too
// many requests" is waited out and every item is complete.
TEST(WholeRunApi, TooManyRequestsAreWaitedOutAndTheRunIsWhole) {
    WholeRun run({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "5", "--api-rate", "1"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    ASSERT_TRUE(StartApiRun(run, {QStringLiteral("--api-rate"), QStringLiteral("3")}));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    const Expectation how{run.site().base(), {}, false};
    ExpectResultFiles(run, AlbumItems(run), TopicItems(run), how);
}

} // namespace
} // namespace quorrel::test
