// The demo site's JSON API seen through an independent HTTP client: it gives the same comments,
// posts, authors, cities, texts and dates as the pages (the catalogue, which the page tests hold
// to the pages), in pages of 100, and refuses, limits and fails as the real API does.

#include "support/DemoSite.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

using namespace quorrel::test;

namespace {

using Params = std::map<QString, QString>;

// One call; the token and version are added unless given. POST sends a form body.
const QJsonObject call(const DemoSite &site, const QString &method, Params params, bool post = false) {
    // `emplace` leaves a key the caller already gave untouched, so a test can pass its own token.
    // A null `QString` value is then skipped by the loop, so `{"access_token", QString()}` sends
    // no token at all.
    params.emplace("access_token", "demo-token");
    params.emplace("v", "5.199");
    QUrlQuery query;
    for (const auto &[key, value] : params)
        if (!value.isNull())
            query.addQueryItem(key, QString(value).replace('+', "%2B").replace('&', "%26").replace('=', "%3D"));
    // `reply` is declared after `http`, so it is destroyed first, while its manager still exists.
    QNetworkAccessManager http;
    QUrl url(site.url("method/" + method));
    std::unique_ptr<QNetworkReply> reply;
    if (post) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The POST body is the same query, fully encoded, that a GET would carry in its URL.
        reply.reset(http.post(request, query.toString(QUrl::FullyEncoded).toUtf8()));
    } else {
        url.setQuery(query);
        reply.reset(http.get(QNetworkRequest(url)));
    }
    // Waits for the reply or at most 30 seconds. The `isFinished` check avoids entering the loop
    // when `finished` has already been emitted and would never come again.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // On a timeout or a non-JSON body, `fromJson` gives a null document whose object is empty, so
    // tests see missing keys and error code 0 rather than hang.
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Gives 0 when the answer has no error object, which the cases below use to mean answered.
int errorCode(const QJsonObject &answer) { return answer["error"].toObject()["error_code"].toInt(); }

// Only the field right after the first underscore: `"1_200001"` gives `"200001"`, and `"a_b_c"`
// would give `"b"`.
QString numberAfterOwner(const QJsonValue &id) { return id.toString().section('_', 1); }

// A page's HTML text as plain text: line breaks and references written out.
QString plain(QString html) {
    // `&amp;` is resolved last, so `"&amp;lt;"` becomes the text `"&lt;"` and not `"<"`.
    return html.replace("<br>", "\n")
        .replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&amp;", "&");
}

// A unixtime written as the pages write a date, in Moscow time (the time zone database's).
QString pageDate(qint64 unixTime) {
    // Month abbreviations indexed by month minus one, as the pages write them.
    static const char *const months[] = {"янв", "фев", "март", "апр", "мая", "июн",
                                         "июл", "авг", "сен",  "окт", "ноя", "дек"};
    const QTimeZone moscow("Europe/Moscow");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(unixTime, moscow);
    // Dates of today and yesterday in Moscow are written with relative words, so the expected text
    // depends on when the test runs. Older dates are spelled out in full: unixtime 0 is 03:00 on 1
    // January 1970 in Moscow, giving `"1 янв 1970 в 3:00"`.
    const QDate today = QDateTime::currentDateTime().toTimeZone(moscow).date();
    // Hour without a leading zero.
    const QString time = at.time().toString("H:mm");
    if (at.date() == today)
        return QString::fromUtf8("сегодня в ") + time;
    if (at.date() == today.addDays(-1))
        return QString::fromUtf8("вчера в ") + time;
    return QString::number(at.date().day()) + " " + QString::fromUtf8(months[at.date().month() - 1]) + " " +
           QString::number(at.date().year()) + QString::fromUtf8(" в ") + time;
}

// All items of a list method, read in pages of the largest count asked for.
QJsonArray readAll(const DemoSite &site, const QString &method, Params params, int expectedTotal) {
    QJsonArray all;
    // Stops at the first page shorter than 100. With 230 entries the pages hold 100, 100 and 30;
    // with exactly 200, a third request returning nothing ends the loop.
    for (int offset = 0;; offset += 100) {
        params["offset"] = QString::number(offset);
        params["count"] = "250"; // above the limit: cut to 100
        const QJsonObject response = call(site, method, params)["response"].toObject();
        // Every page must report the list's whole total, not the size of that page.
        EXPECT_EQ(response["count"].toInt(), expectedTotal) << method.toStdString();
        const QJsonArray items = response["items"].toArray();
        EXPECT_LE(items.size(), 100);
        for (const QJsonValue &item : items)
            all.append(item);
        if (items.size() < 100)
            return all;
    }
}

// Raises the API allowance for tests that make many calls. Without it the site answers three
// requests a second, as the refusal test shows.
const QStringList kGenerous = {"--api-rate", "100000", "--portion", "1000"};

TEST(DemoSiteApi, CommentsAndPostsMatchThePagesInPagesOfAHundred) {
    DemoSite site(kGenerous + QStringList{"--comments", "230", "--posts", "130", "--unicode-comments"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
    // Keyed by the user's number written as a string, which is how the API's ids are looked up
    // below.
    std::map<QString, QJsonObject> users; // by number
    for (const QJsonValue &u : catalogue["users"].toArray())
        users[QString::number(u.toObject()["number"].toInteger())] = u.toObject();

    struct List {
        const char *method;
        Params params;
        QJsonArray pageEntries;
    };
    const QJsonObject album = catalogue["albums"].toArray()[0].toObject();
    const QJsonObject topic = catalogue["topics"].toArray()[0].toObject();
    // The album's comments and the topic's posts, each with the entries its page shows.
    const List lists[] = {
        {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "100001"}}, album["comments"].toArray()},
        {"board.getComments", {{"group_id", "1"}, {"topic_id", "200001"}, {"extended", "1"}}, topic["posts"].toArray()},
    };
    for (const List &list : lists) {
        SCOPED_TRACE(list.method);
        const QJsonArray entries = readAll(site, QString::fromUtf8(list.method), list.params, list.pageEntries.size());
        ASSERT_EQ(entries.size(), list.pageEntries.size());
        for (int i = 0; i < entries.size(); ++i) {
            const QJsonObject api = entries[i].toObject();
            const QJsonObject page = list.pageEntries[i].toObject();
            SCOPED_TRACE(page["id"].toString().toStdString());
            // The API's bare id is compared with the page id's part after the owner.
            EXPECT_EQ(QString::number(api["id"].toInteger()), numberAfterOwner(page["id"]));
            EXPECT_EQ(api["from_id"].toInteger(), page["userNumber"].toInteger());
            // The API gives plain text and the page gives HTML, so the page text is made plain
            // first.
            EXPECT_EQ(api["text"].toString(), plain(page["textHtml"].toString()));
            EXPECT_EQ(pageDate(api["date"].toInteger()), page["date"].toString());
            // Only album comments carry a photo, and only for them is `pid` checked.
            if (page.contains("photoId")) {
                EXPECT_EQ(QString::number(api["pid"].toInteger()), numberAfterOwner(page["photoId"]));
            }
        }
    }

    // One photo's comments, newest first.
    const QJsonArray all = call(site, "photos.getAllComments",
                                {{"owner_id", "-1"}, {"album_id", "100001"}, {"count", "3"}})["response"]["items"]
                               .toArray();
    const QJsonArray newestFirst =
        call(site, "photos.getComments",
             {{"owner_id", "-1"}, {"photo_id", "1000001"}, {"sort", "desc"}})["response"]["items"]
            .toArray();
    // Photo 1000001 is expected to hold exactly the album's first three comments. With `sort=desc`
    // they come newest first, so `all[2 - i]` reverses the oldest-first album order.
    ASSERT_EQ(newestFirst.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QJsonObject expected = all[2 - i].toObject();
        // Album-wide comments carry the photo's `pid` and single-photo comments do not, so it is
        // removed before the whole objects are compared.
        expected.remove("pid");
        EXPECT_EQ(newestFirst[i].toObject(), expected) << i;
    }

    // The authors' names and cities, as their profiles show them.
    const QJsonObject posts =
        call(site, "board.getComments",
             {{"group_id", "1"}, {"topic_id", "200001"}, {"extended", "1"}, {"count", "20"}})["response"]
            .toObject();
    const QJsonArray profiles = posts["profiles"].toArray();
    ASSERT_FALSE(profiles.isEmpty());
    QStringList ids;
    for (const QJsonValue &p : profiles)
        ids << QString::number(p.toObject()["id"].toInteger());
    // Sent as POST, with the ids of every profile that `extended` returned.
    const QJsonArray people =
        call(site, "users.get", {{"user_ids", ids.join(',')}, {"fields", "city"}}, true)["response"].toArray();
    ASSERT_EQ(people.size(), profiles.size());
    for (int i = 0; i < people.size(); ++i) {
        const QJsonObject p = people[i].toObject();
        const QJsonObject &page = users[QString::number(p["id"].toInteger())];
        EXPECT_EQ(p["first_name"].toString() + " " + p["last_name"].toString(), page["name"].toString());
        // The profiles that `extended` adds must name people as `users.get` does, in the same
        // order.
        EXPECT_EQ(profiles[i].toObject()["first_name"], p["first_name"]);
        EXPECT_EQ(p["city"].toObject()["title"].toString(), page["city"].toString());
    }

    // The texts that Windows-1251 cannot hold arrive whole.
    const QString texts = plain(album["comments"].toArray()[0].toObject()["textHtml"].toString()) +
                          plain(album["comments"].toArray()[8].toObject()["textHtml"].toString());
    // The test expects these texts in the album's comments 0 and 8, which `--unicode-comments`
    // asks for.
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\xF0\x9F\x8C\x85")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Český Krumlov")));
}

// The pages list oldest first (the smallest id first). "sort" orders a topic's and a photo's
// comments as it says; with --api-order reversed the lists whose order is the server's come the
// other way round, photos.getAllComments (which has no "sort") included. Pages of a list follow
// its order.
TEST(DemoSiteApi, ListsComeInTheOrderSortAsksForOrTheOtherWithTheSwitch) {
    // A new site is started for each order, since `--api-order` is fixed at start.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "normal");
        DemoSite site(kGenerous + QStringList{"--albums", "1", "--topics", "1", "--comments", "7", "--posts", "5",
                                              "--api-order", QLatin1String(reversed ? "reversed" : "normal")});
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
        struct Case {
            const char *method;
            Params params;
            QJsonArray pageEntries;
            bool oldestFirst; // without the switch
        };
        const QJsonArray album = catalogue["albums"][0]["comments"].toArray();
        const QJsonArray topic = catalogue["topics"][0]["posts"].toArray();
        const Params posts = {{"group_id", "1"}, {"topic_id", "200001"}};
        const Params photo = {{"owner_id", "-1"}, {"photo_id", "1000001"}};
        // Copies the parameters, so the shared `posts` and `photo` sets stay without `sort`.
        const auto with = [](Params params, const char *sort) {
            params["sort"] = QString::fromUtf8(sort);
            return params;
        };
        const Case cases[] = {
            {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "100001"}}, album, true},
            {"board.getComments", posts, topic, true},
            {"board.getComments", with(posts, "asc"), topic, true},
            {"board.getComments", with(posts, "desc"), topic, false},
            {"photos.getComments", photo, QJsonArray{album[0], album[1], album[2]}, true},
            {"photos.getComments", with(photo, "desc"), QJsonArray{album[0], album[1], album[2]}, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.method) + " " + c.params.rbegin()->second.toStdString());
            QStringList pageIds;
            for (const QJsonValue &entry : c.pageEntries)
                pageIds << numberAfterOwner(entry["id"]);
            // The expected order is reversed exactly when the case's order without the switch and
            // the switch disagree. An oldest-first case is kept as it is without the switch and
            // reversed with it; a `desc` case is reversed without the switch and kept with it.
            if (c.oldestFirst == reversed)
                std::reverse(pageIds.begin(), pageIds.end());
            // Two entries a request, as a client paging through the list.
            QStringList apiIds;
            // Pages of two: 7 album comments are asked for at offsets 0, 2, 4 and 6, and a photo's
            // 3 at offsets 0 and 2.
            for (int offset = 0; offset < pageIds.size(); offset += 2) {
                Params page = c.params;
                page["offset"] = QString::number(offset);
                page["count"] = "2";
                for (const QJsonValue &item :
                     call(site, QString::fromUtf8(c.method), page)["response"]["items"].toArray())
                    apiIds << QString::number(item["id"].toInteger());
            }
            EXPECT_EQ(apiIds, pageIds);
        }
        // The pages themselves list the smallest id first.
        QStringList ids;
        for (const QJsonValue &post : topic)
            ids << numberAfterOwner(post["id"]);
        QStringList sorted = ids;
        // Compared as numbers, since ids of different lengths would not sort by number as strings.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
        EXPECT_EQ(ids, sorted);
    }
}

// Each community type answers as the method reference names it, under its numbered address too;
// a profile's and the application's names are told apart; anything else is nothing.
TEST(DemoSiteApi, ResolvesEachCommunityTypeAPersonAndAnApplication) {
    struct Variant {
        QString option;
        QString address; // the numbered address
        QString type;
    };
    // The option, the numbered address it gives, and the type the API reports: a public page
    // answers as `"page"`.
    for (const Variant &v : {Variant{"group", "club1", "group"}, Variant{"public", "public1", "page"},
                             Variant{"event", "event1", "event"}}) {
        SCOPED_TRACE(v.option.toStdString());
        DemoSite site(kGenerous + QStringList{"--group-variant", v.option});
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
        EXPECT_EQ(catalogue["group"]["name"].toString(), v.address);
        EXPECT_EQ(catalogue["group"]["variant"].toString(), v.option);
        // The community is always object 1, whatever its type.
        const QJsonObject community{{"type", v.type}, {"object_id", 1}};
        EXPECT_EQ(call(site, "utils.resolveScreenName", {{"screen_name", v.address}})["response"].toObject(),
                  community);
        const QJsonObject group =
            call(site, "groups.getById", {{"group_ids", v.address}})["response"]["groups"][0].toObject();
        EXPECT_EQ(group["type"].toString(), v.type);
        EXPECT_EQ(group["screen_name"].toString(), v.address);
        EXPECT_EQ(call(site, "utils.resolveScreenName", {{"screen_name", "olga.v4"}})["response"].toObject(),
                  (QJsonObject{{"type", "user"}, {"object_id", 1148}}));
        EXPECT_EQ(
            call(site, "utils.resolveScreenName", {{"screen_name", "quorrel_app"}})["response"]["type"].toString(),
            "application");
        // An unknown name answers with an empty array rather than an object.
        EXPECT_EQ(call(site, "utils.resolveScreenName", {{"screen_name", "no_such_name"}})["response"],
                  QJsonValue(QJsonArray()));
    }
}

// The token is taken for so many requests, then refused for good, as a token revoked mid-run.
TEST(DemoSiteApi, ARevokedTokenIsRefusedAfterItsRequests) {
    DemoSite site(kGenerous + QStringList{"--api-token-revoked-after", "2"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const Params resolve = {{"screen_name", "club1"}};
    EXPECT_TRUE(call(site, "utils.resolveScreenName", resolve).contains("response"));
    // This `execute` is the second request the token is taken for, so an `execute` counts as a
    // single request toward the limit, and everything after it is refused with code 5.
    EXPECT_TRUE(
        call(site, "execute", {{"code", R"(return [API.users.get({"user_ids": "1000"})];)"}}).contains("response"));
    for (int i = 0; i < 2; ++i) {
        const QJsonObject refused = call(site, "utils.resolveScreenName", resolve);
        EXPECT_EQ(errorCode(refused), 5) << i;
        EXPECT_TRUE(refused["error"]["error_msg"].toString().startsWith("User authorization failed")) << i;
    }
}

TEST(DemoSiteApi, TheCommunityAlbumsAndPhotosMatchThePages) {
    // The community is found under the given name, and `--closed` makes `groups.getById` report it
    // as closed.
    DemoSite site(kGenerous + QStringList{"--group-name", "quorrel.fans", "--closed"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();

    EXPECT_EQ(call(site, "utils.resolveScreenName", {{"screen_name", "quorrel.fans"}})["response"].toObject(),
              (QJsonObject{{"type", "group"}, {"object_id", 1}}));
    // Asked with the singular `group_id`, while the community-type test uses `group_ids`.
    const QJsonObject group =
        call(site, "groups.getById", {{"group_id", "quorrel.fans"}})["response"].toObject()["groups"][0].toObject();
    EXPECT_EQ(group["id"].toInt(), 1);
    EXPECT_EQ(group["screen_name"].toString(), "quorrel.fans");
    EXPECT_EQ(group["is_closed"].toInt(), 1);
    EXPECT_EQ(group["type"].toString(), "group");

    const QJsonArray albums = call(site, "photos.getAlbums", {{"owner_id", "-1"}})["response"]["items"].toArray();
    const QJsonArray pageAlbums = catalogue["albums"].toArray();
    ASSERT_EQ(albums.size(), pageAlbums.size());
    for (int i = 0; i < albums.size(); ++i) {
        EXPECT_EQ(albums[i]["title"].toString(), pageAlbums[i]["title"].toString());
        // Each album's id must give the catalogue's item name `album-1_<id>`, in the same order.
        EXPECT_EQ("album-1_" + QString::number(albums[i]["id"].toInteger()), catalogue["albumItems"][i].toString());
    }

    // Each photo's image is one its comments show on the comments page.
    const QJsonArray photos =
        call(site, "photos.get", {{"owner_id", "-1"}, {"album_id", "100001"}})["response"]["items"].toArray();
    ASSERT_EQ(photos.size(), 4); // 12 comments, three to a photo
    for (const QJsonValue &photo : photos) {
        // Each photo's first size URL must be among the images that the page shows beside that
        // photo's comments.
        QStringList shown;
        for (const QJsonValue &c : pageAlbums[0]["comments"].toArray())
            if (numberAfterOwner(c["photoId"]) == QString::number(photo["id"].toInteger()))
                shown << c["photo"].toString();
        EXPECT_TRUE(shown.contains(photo["sizes"][0]["url"].toString())) << photo["id"].toInteger();
    }
}

TEST(DemoSiteApi, RefusesAForeignTokenAndTheFourthRequestOfASecond) {
    // Without `kGenerous` the default allowance holds, and only `"secret"` is accepted.
    DemoSite site({"--api-token", "secret"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const Params resolve = {{"screen_name", "club1"}, {"access_token", "secret"}};
    // `call` would add the default token here, which this site refuses with code 5. A null token
    // removes the parameter entirely and is refused the same way.
    EXPECT_EQ(errorCode(call(site, "utils.resolveScreenName", {{"screen_name", "club1"}})), 5);
    EXPECT_EQ(errorCode(call(site, "utils.resolveScreenName", {{"screen_name", "club1"}, {"access_token", QString()}})),
              5);
    // Refused requests do not count; three in a second are answered, the fourth is not.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(site, "utils.resolveScreenName", resolve, i == 1)["response"]["object_id"].toInt(), 1) << i;
    const QJsonObject fourth = call(site, "utils.resolveScreenName", resolve);
    EXPECT_EQ(errorCode(fourth), 6);
    // A rate refusal echoes the request's parameters.
    EXPECT_FALSE(fourth["error"]["request_params"].toArray().isEmpty());
    // Waits past one second, so the earlier requests leave the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(call(site, "utils.resolveScreenName", resolve).contains("response"));
}

TEST(DemoSiteApi, ExecuteRunsTheCallsAClientWritesAndRefusesAnythingElse) {
    DemoSite site(kGenerous + QStringList{"--fail", "album-1_100012:apiprivate"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // Answered directly first, so that each `execute` result can be compared with them.
    const QJsonValue users = call(site, "users.get", {{"user_ids", "1000"}, {"fields", "city"}})["response"];
    const QJsonValue topics = call(site, "board.getTopics", {{"group_id", "1"}})["response"];

    const QJsonObject two = call(
        site, "execute",
        {{"code",
          R"(return [API.users.get({"user_ids": "1000", "fields": "city"}), API.board.getTopics({"group_id": 1})];)"}},
        true);
    EXPECT_EQ(two["response"].toArray(), (QJsonArray{users, topics}));
    // A bare return gives the response itself rather than an array, and `user_ids` given as a JSON
    // array answers as the string does.
    EXPECT_EQ(call(site, "execute",
                   {{"code", R"(return API.users.get({"user_ids": [1000], "fields": "city"});)"}})["response"],
              users);

    // A failing call leaves false in its place and says why.
    const QJsonObject mixed = call(
        site, "execute",
        {{"code",
          R"(return [API.photos.get({"owner_id": -1, "album_id": 100012}), API.users.get({"user_ids": "1000"})];)"}});
    // The failing call's slot holds `false` while the following call is still answered, and the
    // failure is listed with code 200.
    EXPECT_EQ(mixed["response"][0], QJsonValue(false));
    EXPECT_TRUE(mixed["response"][1].isArray());
    EXPECT_EQ(mixed["execute_errors"][0]["error_code"].toInt(), 200);

    QString tooMany = "return [";
    // 26 calls in one return, refused with code 12 together with a variable and with arithmetic on
    // a result.
    for (int i = 0; i < 26; ++i)
        tooMany += QString::fromUtf8(i ? "," : "") + R"(API.users.get({"user_ids": "1000"}))";
    for (const QString &code : {QString("var a = API.users.get({}); return a;"),
                                QString(R"(return API.users.get({"user_ids": "1000"}) + 1;)"), tooMany + "];"}) {
        const QJsonObject refused = call(site, "execute", {{"code", code}});
        EXPECT_EQ(errorCode(refused), 12) << code.toStdString();
        EXPECT_FALSE(refused["error"]["error_msg"].toString().isEmpty());
    }
}

TEST(DemoSiteApi, ACaptchaAPrivateAlbumAndADeletedTopicAnswerTheirErrors) {
    // Each `--fail` value names an item and the API error it answers with.
    DemoSite site(kGenerous + QStringList{"--fail", "board1:apicaptcha", "--fail", "album-1_100012:apiprivate",
                                          "--fail", "topic-1_200014:apideleted", "--fail", "albums-1:apiflood",
                                          "--fail", "id1000:apiuserdeleted", "--fail", "id1037:apiprofileprivate",
                                          "--fail", "album-1_100023:apigroupdenied", "--fail",
                                          "topic-1_200027:apigroupdenied"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const Params board = {{"group_id", "1"}};
    const QJsonObject captcha = call(site, "board.getTopics", board)["error"].toObject();
    EXPECT_EQ(captcha["error_code"].toInt(), 14);
    const QString sid = captcha["captcha_sid"].toString();
    ASSERT_FALSE(sid.isEmpty());
    // The captcha's picture address carries its sid and is fetched below as a GIF.
    EXPECT_TRUE(captcha["captcha_img"].toString().contains(sid));
    {
        QNetworkAccessManager http;
        std::unique_ptr<QNetworkReply> picture(http.get(QNetworkRequest(QUrl(captcha["captcha_img"].toString()))));
        QEventLoop loop;
        QObject::connect(picture.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!picture->isFinished())
            loop.exec();
        EXPECT_EQ(picture->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(picture->readAll().startsWith("GIF8"));
    }
    Params wrong = board, right = board;
    // `insert` adds only the captcha keys to the board's parameters.
    wrong.insert({{"captcha_sid", sid}, {"captcha_key", "nope"}});
    right.insert({{"captcha_sid", sid}, {"captcha_key", "demo"}});
    EXPECT_EQ(errorCode(call(site, "board.getTopics", wrong)), 14);
    EXPECT_EQ(call(site, "board.getTopics", right)["response"]["count"].toInt(), 6);
    // After one correct key the plain call is answered without a new captcha.
    EXPECT_EQ(call(site, "board.getTopics", board)["response"]["count"].toInt(), 6) << "answered once is enough";

    struct Case {
        const char *method;
        Params params;
        int error; // 0: answered
    };
    // Error codes the site gives for each failure named at start. An album with a failure of its
    // own still answers `photos.get` with code 200, but its comments with 15. An unknown album
    // gives 100, a deleted person 18, a private profile 30, and a closed group that the token's
    // user is not in gives 203.
    const Case cases[] = {
        {"photos.get", {{"owner_id", "-1"}, {"album_id", "100012"}}, 200},
        {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "100012"}}, 15},
        {"photos.getComments", {{"owner_id", "-1"}, {"photo_id", "2000001"}}, 15},
        {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "100001"}}, 0},
        {"board.getComments", {{"group_id", "1"}, {"topic_id", "200014"}}, 15},
        {"board.getComments", {{"group_id", "1"}, {"topic_id", "200001"}}, 0},
        {"photos.getAlbums", {{"owner_id", "-1"}}, 9},
        {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "999"}}, 100},
        {"wall.get", {{"owner_id", "-1"}}, 3},
        // A deleted person's albums, a private profile's, another person's (no such album).
        {"photos.getAllComments", {{"owner_id", "1000"}, {"album_id", "5"}}, 18},
        {"photos.getComments", {{"owner_id", "1000"}, {"photo_id", "7"}}, 18},
        {"photos.get", {{"owner_id", "1037"}, {"album_id", "5"}}, 30},
        {"photos.getAllComments", {{"owner_id", "1074"}, {"album_id", "5"}}, 100},
        // A closed group to a token whose user is not a member.
        {"photos.getAllComments", {{"owner_id", "-1"}, {"album_id", "100023"}}, 203},
        {"photos.get", {{"owner_id", "-1"}, {"album_id", "100023"}}, 203},
        {"board.getComments", {{"group_id", "1"}, {"topic_id", "200027"}}, 203},
    };
    for (const Case &c : cases) {
        const QJsonObject answer = call(site, QString::fromUtf8(c.method), c.params);
        // The message names the first parameter in key order.
        EXPECT_EQ(errorCode(answer), c.error) << c.method << " " << c.params.begin()->second.toStdString();
        // A response is present exactly when no error is.
        EXPECT_EQ(answer.contains("response"), c.error == 0) << c.method;
    }
}

} // namespace
