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

#include <map>
#include <set>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;
const QStringList kSmallCommunity{"--albums", "3", "--topics", "3", "--comments", "14", "--posts", "11"};

// Starts a terminal run through the API with the demo's token (or the one given).
bool StartApiRun(WholeRun &run, const QStringList &extra = {}, const QString &token = QStringLiteral("demo-token")) {
    run.setEnvironment(QStringLiteral("QUORREL_TOKEN"), token);
    return run.start(1, QStringList{QStringLiteral("--source"), QStringLiteral("api")} + extra);
}

// The rows a page run writes, with the values the API gives otherwise: the texts' double quotes,
// which the pages lose; the author's number where a page shows the link's path (no user picture
// beside the comment); the photo's image for every comment of the photo, where a page shows the
// image that comment carries (or none); and every comment of a person the exclusions name left
// out, where a page run leaves out only those whose page shows the name excluded.
QList<QStringList> ApiExpectedJoined(const WholeRun &run, const QString &kind, const QStringList &items,
                                     const Expectation &how) {
    Expectation api{how.base, {}, how.withCity, true};
    const QList<QStringList> all = ExpectedJoined(run.catalogue(), kind, items, api);
    const bool albums = kind == QLatin1String("albums");
    std::map<QString, qint64> numberOf; // author id or link name as a page writes it -> the person
    std::map<QString, QString> imageOf; // photo -> the image its first comment with one shows
    struct Entry {
        qint64 person;
        QString photo;
    };
    std::map<QString, Entry> entryOf; // item + "#" + row number -> the comment's
    for (const QJsonValue &itemValue : run.catalogue().value(kind).toArray()) {
        const QJsonObject item = itemValue.toObject();
        const QJsonArray entries = item.value(albums ? QStringLiteral("comments") : QStringLiteral("posts")).toArray();
        for (int k = 0; k < entries.size(); ++k) {
            const QJsonObject entry = entries[k].toObject();
            const qint64 person = entry.value(QStringLiteral("userNumber")).toInteger();
            numberOf[entry.value(QStringLiteral("authorId")).toString().toUpper()] = person;
            numberOf[entry.value(QStringLiteral("authorLink")).toString().toUpper()] = person;
            numberOf[QStringLiteral("ID") + QString::number(person)] = person;
            numberOf[QString::number(person)] = person;
            const QString photo = entry.value(QStringLiteral("photoId")).toString();
            const QString image = entry.value(QStringLiteral("photo")).toString();
            if (albums && !image.isEmpty() && !imageOf.count(photo))
                imageOf[photo] = image;
            // Album comments are numbered in page order, topic posts from the last one listed.
            const int number = albums ? k + 1 : static_cast<int>(entries.size()) - k;
            entryOf[item.value(QStringLiteral("item")).toString() + QLatin1Char('#') + QString::number(number)] = Entry{
                person, photo};
        }
    }
    std::set<qint64> excluded;
    for (const QString &name : how.excludedUsers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (numberOf.count(name.trimmed().toUpper()))
            excluded.insert(numberOf[name.trimmed().toUpper()]);

    const int idField = albums ? 7 : 5;
    QList<QStringList> rows{all.value(0)};
    for (int i = 1; i < all.size(); ++i) {
        QStringList row = all[i];
        const Entry &entry = entryOf[row[1].mid(how.base.size()) + QLatin1Char('#') + row[0]];
        if (excluded.count(entry.person))
            continue;
        row[idField] = QString::number(entry.person);
        if (albums)
            row[3] = imageOf[entry.photo];
        rows << row;
    }
    return rows;
}

// The joined files and their "small_" lists hold exactly the rows of these items.
void ExpectApiResultFiles(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how) {
    for (const auto &[kind, items] :
         {std::pair{QStringLiteral("albums"), albums}, std::pair{QStringLiteral("topics"), topics}}) {
        const QList<QStringList> joined = ApiExpectedJoined(run, kind, items, how);
        const QString name = Group(run) + QLatin1Char('-') + kind + QStringLiteral(".csv");
        ExpectFile(run.outFolder() + name, joined);
        ExpectFile(run.outFolder() + QStringLiteral("small_") + name, ExpectedUniques(kind, joined));
    }
}

// The report of a whole run: a row per list with its entries (each topic once: the board lists
// the pinned one twice, the API once), a complete row per item with the rows its file got, and a
// complete city pass per joined file.
void ExpectApiReport(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how) {
    const ReadBack file = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    ASSERT_EQ(file.rows.size(), 3 + albums.size() + topics.size() + 2);
    const QString owner =
        run.catalogue().value(QStringLiteral("group")).toObject().value(QStringLiteral("owner")).toString();
    EXPECT_EQ(file.rows[1].mid(0, 6), (QStringList{QStringLiteral("albums-") + owner, "список альбомов", "",
                                                   QString::number(albums.size()), "", "полностью"}));
    EXPECT_EQ(file.rows[2].mid(0, 6), (QStringList{QStringLiteral("board") + owner, "список обсуждений", "",
                                                   QString::number(topics.size()), "", "полностью"}));
    int row = 3;
    for (const QString &item : albums + topics) {
        const QStringList &fields = file.rows[row++];
        const QString kind = albums.contains(item) ? QStringLiteral("albums") : QStringLiteral("topics");
        EXPECT_EQ(fields.value(0), item);
        EXPECT_EQ(fields.value(3).toInt(), ApiExpectedJoined(run, kind, {item}, how).size() - 1) << item.toStdString();
        EXPECT_EQ(fields.value(5), QStringLiteral("полностью")) << item.toStdString();
    }
    for (; row < file.rows.size(); ++row) {
        EXPECT_EQ(file.rows[row].value(1), QStringLiteral("города"));
        EXPECT_EQ(file.rows[row].value(5), QStringLiteral("полностью")) << file.rows[row].join('|').toStdString();
    }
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
    // A page run leaves a commenter named by link name out where a page shows that link; the API
    // knows the person behind the name and leaves out every comment of theirs.
    const auto number = [&comments](int k) {
        return QString::number(comments.at(k).toObject().value(QStringLiteral("userNumber")).toInteger());
    };
    const Expectation how{
        run.site().base(),
        QStringList{byLink, byId, QStringLiteral("id") + number(1), QStringLiteral("id") + number(2)}.join(
            QStringLiteral("\r\n")),
        true};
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
    ExpectApiResultFiles(run, albums, topics, how);
    ExpectApiReport(run, albums, topics, how);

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

// A community of each type, named as a user would: a group by its short name, a public page by
// "publicN", an event by its address; the API answering each list in the order its reference
// promises, or in the other one it allows. The files are those of the page run all the same.
struct CommunityCase {
    const char *name;
    const char *variant;   // --group-variant
    const char *shortName; // --group-name; nullptr: the variant's numbered address
    bool byAddress;        // the community given as the address of its page
    bool reversed;         // --api-order reversed
};

class ApiRunOfEachCommunityType : public ::testing::TestWithParam<CommunityCase> {};

TEST_P(ApiRunOfEachCommunityType, WritesThePageRunsFilesWhateverOrderTheApiAnswersIn) {
    const CommunityCase &c = GetParam();
    QStringList options{"--albums", "2", "--topics", "2", "--comments", "7", "--posts", "6"};
    options << QStringLiteral("--group-variant") << QLatin1String(c.variant) << QStringLiteral("--api-order")
            << QLatin1String(c.reversed ? "reversed" : "normal");
    if (c.shortName)
        options << QStringLiteral("--group-name") << QString::fromUtf8(c.shortName);
    WholeRun run(options);
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    if (c.byAddress)
        settings.community = ToCp1251(run.site().base() + Group(run));
    settings.withCity = true;
    run.writeSettings(settings);

    ASSERT_TRUE(StartApiRun(run));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    const Expectation how{run.site().base(), {}, true};
    ExpectApiResultFiles(run, AlbumItems(run), TopicItems(run), how);
    ExpectApiReport(run, AlbumItems(run), TopicItems(run), how);
}

INSTANTIATE_TEST_SUITE_P(
    GroupPublicEvent, ApiRunOfEachCommunityType,
    ::testing::Values(CommunityCase{"GroupByShortName", "group", "kotiki_spb", false, false},
                      CommunityCase{"PublicPageByNumber", "public", nullptr, false, false},
                      CommunityCase{"EventByAddress", "event", nullptr, true, false},
                      CommunityCase{"GroupByShortNameReversed", "group", "kotiki_spb", false, true},
                      CommunityCase{"PublicPageByNumberReversed", "public", nullptr, false, true},
                      CommunityCase{"EventByAddressReversed", "event", nullptr, true, true}),
    [](const ::testing::TestParamInfo<CommunityCase> &param) { return std::string(param.param.name); });

// A name that belongs to a person or an application is no community: the run is refused, saying
// which, and nothing is written.
TEST(WholeRunApi, APersonsOrAnApplicationsNameRefusesTheRun) {
    WholeRun run({"--albums", "1", "--topics", "1", "--comments", "3", "--posts", "3"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    const std::pair<const char *, const char *> names[] = {{"olga.v4", "olga.v4 — это страница пользователя"},
                                                           {"quorrel_app", "quorrel_app — это приложение"}};
    for (const auto &[name, said] : names) {
        SCOPED_TRACE(name);
        MainSettings settings = run.defaultSettings();
        settings.community = name;
        run.writeSettings(settings);
        ASSERT_TRUE(StartApiRun(run));
        EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 3) << run.mainErrors().toStdString();
        EXPECT_TRUE(run.mainErrors().contains(QString::fromUtf8(said))) << run.mainErrors().toStdString();
        EXPECT_TRUE(QDir(run.outFolder()).entryList(QDir::Files).isEmpty());
    }
}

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
    // A person's album ("album<person>_<number>") given with --albums beside the community's
    // first: the item refused, the failure set on the person's profile. nullptr: the second item
    // of its kind is refused.
    const char *personAlbum = nullptr;
};

class ApiItemRefusal : public ::testing::TestWithParam<ItemRefusal> {};

TEST_P(ApiItemRefusal, EndsTheItemAsTheApiSaysAndTheRunWithItsStatus) {
    const ItemRefusal &c = GetParam();
    WholeRun run({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "5"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    const QString target = c.personAlbum ? QString::fromUtf8(c.personAlbum)
                                         : (c.album ? AlbumItems(run) : TopicItems(run)).at(1);
    const QString failed = c.personAlbum ? QStringLiteral("id") + target.mid(5).section(QLatin1Char('_'), 0, 0)
                                         : target;
    run.site().stop();
    WholeRun failing({"--albums", "2", "--topics", "2", "--comments", "6", "--posts", "5", "--fail",
                      failed + QLatin1Char(':') + QLatin1String(c.failure)});
    ASSERT_TRUE(failing.ready(why)) << why;
    MainSettings settings = failing.defaultSettings();
    if (c.personAlbum)
        settings.albumIds = ToCp1251(AlbumItems(failing).at(0) + QStringLiteral("\r\n") + target);
    failing.writeSettings(settings);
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
    ::testing::Values(
        ItemRefusal{"PrivateAlbum", "apiprivate", true, "отклонен", 1, "доступ"},
        ItemRefusal{"DeletedTopic", "apideleted", false, "отклонен", 1, "доступ"},
        ItemRefusal{"Captcha", "apicaptcha", true, "ошибка", 1, "капча"},
        ItemRefusal{"FloodControlWaitedOut", "apiflood:1", false, "полностью", 0, ""},
        ItemRefusal{"DeletedPersonsAlbum", "apiuserdeleted", true, "отклонен", 1, "API: 18", "album1000_5"},
        ItemRefusal{"PrivateProfilesAlbum", "apiprofileprivate", true, "отклонен", 1, "API: 30", "album1037_6"},
        ItemRefusal{"ClosedGroupsAlbum", "apigroupdenied", true, "отклонен", 1, "API: 203"},
        ItemRefusal{"ClosedGroupsTopic", "apigroupdenied", false, "отклонен", 1, "API: 203"}),
    [](const ::testing::TestParamInfo<ItemRefusal> &param) { return std::string(param.param.name); });

// The token refused in the middle of a run, once the lists, the albums' first pages and their
// commenters were read (five requests): the albums are collected and joined, the run stops at the
// first topic, says what to do, and ends with 1; the topics not reached say why.
TEST(WholeRunApi, ATokenRefusedMidRunKeepsWhatWasCollectedAndSaysWhatToDo) {
    WholeRun run(
        {"--albums", "3", "--topics", "3", "--comments", "6", "--posts", "5", "--api-token-revoked-after", "5"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    run.writeSettings(run.defaultSettings());
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("500"));

    ASSERT_TRUE(StartApiRun(run));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();
    const QString errors = run.mainErrors();
    EXPECT_TRUE(errors.contains(QStringLiteral("QUORREL_TOKEN")) && errors.contains(QStringLiteral("--resume")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("demo-token")));
    const Expectation how{run.site().base(), {}, false};
    ExpectFile(run.outFolder() + Group(run) + QStringLiteral("-albums.csv"),
               ApiExpectedJoined(run, QStringLiteral("albums"), AlbumItems(run), how));
    for (const QString &album : AlbumItems(run))
        EXPECT_EQ(ReportRow(run, album).value(5), QStringLiteral("полностью")) << album.toStdString();
    const QStringList topics = TopicItems(run);
    const QStringList first = ReportRow(run, topics.at(0));
    EXPECT_EQ(first.value(5), QStringLiteral("ошибка"));
    EXPECT_TRUE(first.value(8).contains(QStringLiteral("--resume"))) << first.join(QLatin1Char('|')).toStdString();
    for (const QString &topic : topics.mid(1)) {
        const QStringList row = ReportRow(run, topic);
        EXPECT_EQ(row.value(5), QStringLiteral("не собран")) << topic.toStdString();
        EXPECT_TRUE(row.value(8).contains(QStringLiteral("ключ доступа (токен)")))
            << row.join(QLatin1Char('|')).toStdString();
    }
}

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
    ExpectApiResultFiles(run, AlbumItems(run), TopicItems(run), how);
}

} // namespace
} // namespace quorrel::test
