// The demo site seen through an independent HTTP client: its pages carry every value the program
// reads, long lists come whole in portions, sign-in opens a closed community, and each failure
// switch hits its target only.

#include "PageReading.h"
#include "support/DemoSite.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <map>
#include <memory>

using namespace quorrel::test;

namespace {

// Holds what a test needs from one reply; finished tells a completed reply from one given up on
// after a timeout.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray setCookie;
    bool finished = false;
};

// Takes whatever the reply holds at this moment; a status attribute that has not arrived reads as
// 0. Set-Cookie is kept as the raw header.
Reply collect(QNetworkReply *reply) {
    Reply r;
    r.finished = reply->isFinished();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.contentType = reply->rawHeader("Content-Type");
    r.setCookie = reply->rawHeader("Set-Cookie");
    return r;
}

// Returns false if the reply is still pending after the timeout; the reply itself is left running.
bool waitFor(QNetworkReply *reply, int timeoutMs = 60000) {
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply->isFinished();
}

// The reply is deleted on return, so everything the test checks is copied into the Reply first. A
// timed-out request comes back with status 0 and finished false.
Reply get(QNetworkAccessManager &http, const QString &url) {
    std::unique_ptr<QNetworkReply> reply(http.get(QNetworkRequest(QUrl(url))));
    waitFor(reply.get());
    return collect(reply.get());
}

QJsonObject catalogueOf(const DemoSite &site) { return QJsonDocument::fromJson(site.catalogue()).object(); }

std::string text(const QByteArray &bytes) { return bytes.toStdString(); }

// Collects capture group 1 of every match, in document order, so each pattern must have one group.
QStringList matches(const QByteArray &html, const QString &pattern) {
    QStringList out;
    auto it = QRegularExpression(pattern).globalMatch(QString::fromUtf8(html));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// Runs the site with a command line that should end at once; returns exit code and output.
struct SiteRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Starts the program named by QUORREL_DEMO_SITE. If it cannot start or does not end within 30 s,
// it is killed and the result keeps exit code -1 and empty output; a crash also gives -1.
SiteRun runSite(const QStringList &args) {
    QProcess p;
    p.start(qEnvironmentVariable("QUORREL_DEMO_SITE"), args);
    SiteRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

// Each bad option ends the site with exit code 2 and names the option on stderr. --help ends with
// 0 and lists options on stdout, so the three --help rows check three option names in its text.
TEST(DemoSiteCommandLine, RefusesBadOptionsWithAReasonAndExplainsItself) {
    const struct {
        QStringList args;
        int exitCode;
        const char *output; // expected in stdout (exit 0) or stderr
    } cases[] = {
        {{"--help"}, 0, "--portion-delay-ms"},
        {{"--albums", "-1"}, 2, "--albums"},
        {{"--albums", "many"}, 2, "--albums"},
        {{"--portion", "0"}, 2, "--portion"},
        {{"--group-variant", "club"}, 2, "--group-variant"},
        {{"--api-order", "random"}, 2, "--api-order"},
        {{"--api-token-revoked-after", "0"}, 2, "--api-token-revoked-after"},
        {{"--group-name", "id12"}, 2, "--group-name"},
        {{"--group-name", "a/b"}, 2, "--group-name"},
        {{"--fail", "album-1_100001"}, 2, "--fail"},
        {{"--fail", "album-1_100001:explode"}, 2, "--fail"},
        {{"--fail", "album-1_100001:captcha:0"}, 2, "--fail"},
        {{"--fail", "album-1_100001:captcha:two"}, 2, "--fail"},
        {{"--fail", "album-1_100001:ratelimit:"}, 2, "--fail"},
        {{"--closed=yes"}, 2, "--closed"},
        {{"--help"}, 0, "--api-token"},
        {{"--api-rate", "0"}, 2, "--api-rate"},
        {{"--api-token="}, 2, "--api-token"},
        {{"--help"}, 0, "--address-limit"},
        {{"--address-limit", "-1"}, 2, "--address-limit"},
        {{"--address-limit=fast"}, 2, "--address-limit"},
        {{"--unicode-comments=1"}, 2, "--unicode-comments"},
        {{"--group-name", "method"}, 2, "--group-name"},
        {{"--seed"}, 2, "--seed"},
        {{"--bogus"}, 2, "--bogus"},
        {{"stray"}, 2, "stray"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const SiteRun r = runSite(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only the stream that matches the expected exit code is searched; both are printed on
        // failure.
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(c.output)) << r.out.toStdString() << r.err.toStdString();
    }
}

// The second site, told to use the port the first one holds, must end with exit code 1, give a
// reason on stderr and print nothing on stdout.
TEST(DemoSiteCommandLine, ABusyPortEndsTheSecondSiteWithAReason) {
    DemoSite first;
    ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
    const SiteRun second = runSite({"--port", QString::number(first.port())});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("cannot listen")) << second.err.toStdString();
    EXPECT_TRUE(second.out.isEmpty());
}

// --dump prints the catalogue as JSON and exits. The same default seed must give identical bytes,
// and seed 2 must give different ones.
TEST(DemoSiteCatalogue, IsReproducibleFromTheSeedAndCoversWhatThePagesMustShow) {
    const SiteRun first = runSite({"--dump"});
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(runSite({"--dump"}).out, first.out);
    EXPECT_NE(runSite({"--dump", "--seed", "2"}).out, first.out);

    const QJsonObject c = QJsonDocument::fromJson(first.out).object();
    const QJsonArray albums = c["albums"].toArray();
    const QJsonArray topics = c["topics"].toArray();
    ASSERT_EQ(albums.size(), 7);
    ASSERT_EQ(topics.size(), 6);
    EXPECT_EQ(albums.last().toObject()["comments"].toArray().size(), 0);
    EXPECT_EQ(topics.last().toObject()["posts"].toArray().size(), 0);
    const QJsonArray topicItems = c["topicItems"].toArray();
    // topicItems has one entry per topic plus a repeat of the first.
    EXPECT_EQ(topicItems.size(), topics.size() + 1);
    EXPECT_EQ(topicItems[0], topicItems[1]) << "the first topic is linked twice";
    // Titles are stored with their HTML entities still encoded.
    EXPECT_EQ(albums[0].toObject()["titleAttribute"].toString(), QString::fromUtf8("Лето &amp; &quot;море&quot;"));
    EXPECT_EQ(topics[0].toObject()["titleText"].toString(), QString::fromUtf8("Вопросы &amp; ответы"));

    // Every case within the first album's comments and the first topic's posts.
    std::map<std::string, int> seen;
    // note always creates its key, adding 0 when the case is absent. This way every named case
    // reaches the final check and fails there if no row or user showed it.
    const auto note = [&seen](const char *name, bool present) { seen[name] += present ? 1 : 0; };
    const auto rows = {albums[0].toObject()["comments"].toArray(), topics[0].toObject()["posts"].toArray()};
    for (const QJsonArray &list : rows)
        for (const QJsonValue &v : list) {
            const QJsonObject r = v.toObject();
            const QString body = r["textHtml"].toString();
            const QString date = r["date"].toString();
            note("semicolon", body.contains(';'));
            note("double quote", body.contains('"'));
            note("line break", body.contains("<br>"));
            note("ampersand", body.contains("&amp;"));
            note("today", date.startsWith(QString::fromUtf8("сегодня")));
            note("yesterday", date.startsWith(QString::fromUtf8("вчера")));
            note("May", date.contains(QString::fromUtf8(" мая ")));
            // A row counts as having no photo only if the field exists and is empty, not when it
            // is missing.
            note("no photo", r.contains("photo") && r["photo"].toString().isEmpty());
            note("author id is a link", r["authorId"] == r["authorLink"]);
            note("author link is a short name", !r["authorLink"].toString().startsWith("id"));
        }
    for (const QJsonValue &v : c["users"].toArray()) {
        const QJsonObject u = v.toObject();
        const QString picture = u["picture"].toString();
        note("legacy picture", picture.contains(".vkontakte.ru/u"));
        // In the catalogue, pictures on the site's own host carry port 0 in their address.
        note("own-host picture", picture.startsWith("http://127.0.0.1:0/u"));
        note("image-host picture", picture.contains(".userapi.com/u"));
        note("no picture", picture.isEmpty());
        note("city", !u["city"].toString().isEmpty());
        note("no city", u["city"].toString().isEmpty());
    }
    for (const auto &[name, count] : seen)
        EXPECT_GT(count, 0) << name;
}

// Parameterised by group variant; each instance starts its own site.
class DemoSitePages : public ::testing::TestWithParam<const char *> {};

TEST_P(DemoSitePages, CarryEveryValueTheProgramReads) {
    DemoSite site({"--group-variant", QLatin1String(GetParam()), "--albums", "3", "--topics", "3", "--portion", "50"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = catalogueOf(site);
    ASSERT_FALSE(catalogue.isEmpty());
    QNetworkAccessManager http;
    std::map<std::string, std::string> pages;
    const auto readings = quorrel::test::readings(catalogue, "127.0.0.1:" + std::to_string(site.port()));
    // More than 100 readings guards against a catalogue that yields almost nothing to check.
    ASSERT_GT(readings.size(), 100u);
    for (const Reading &r : readings) {
        SCOPED_TRACE(r.what + " on " + r.page + " " + r.element);
        // Each page is fetched once per variant and must come as UTF-8 HTML with status 200; later
        // readings of it use the cached text.
        if (!pages.count(r.page)) {
            const Reply reply = get(http, site.url(QString::fromStdString(r.page)));
            ASSERT_EQ(reply.status, 200);
            EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
            pages[r.page] = text(reply.body);
        }
        const std::string &page = pages[r.page];
        // An empty element name means the whole page; otherwise only that element's inner HTML is
        // read.
        const std::string html = r.element.empty() ? page : innerHtml(page, r.element);
        ASSERT_FALSE(html.empty());
        EXPECT_EQ(r.read(html), r.expected);
    }
    // The other variant's blocks are absent, so the program cannot take the wrong one.
    const std::string other = std::string(GetParam()) == "public" ? "group_" : "public_";
    // For the group and event variants the prefix searched for is public_, and for public it is
    // group_. The check runs on the community page, keyed by the group's name.
    EXPECT_EQ(pages[catalogue["group"].toObject()["name"].toString().toStdString()].find("id=\"" + other),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachVariant, DemoSitePages, ::testing::Values("group", "public", "event"));

// With portions of 5 and no delay, each list comes as a first page of 5 items, then as portions
// fetched by offset until the site reports done.
TEST(DemoSitePortions, LongListsArriveWholeInOrderAndHideTheirElementOnlyAtTheEnd) {
    DemoSite site({"--albums", "12", "--topics", "11", "--comments", "23", "--posts", "17", "--portion", "5",
                   "--portion-delay-ms", "0"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject c = catalogueOf(site);
    // Builds the expected ids. With no key, the rows are plain strings; otherwise each object's
    // value under the key is taken, with the prefix put in front.
    const auto ids = [](const QJsonArray &rows, const char *key, const QString &prefix = {}) {
        QStringList out;
        for (const QJsonValue &v : rows)
            out << prefix + (key ? v.toObject()[QLatin1String(key)].toString() : v.toString());
        return out;
    };
    const QJsonObject album = c["albums"].toArray()[0].toObject();
    const QJsonObject topic = c["topics"].toArray()[0].toObject();
    const struct {
        QString page, list, item, loadMore, pattern;
        QStringList expected;
    } cases[] = {
        {"albums-1", "albums", "albums-1", "albums_load_more", R"re(<div id="(album-[0-9_]+)" class=)re",
         ids(c["albumItems"].toArray(), nullptr)},
        {"board1", "board", "board1", "blst_load_more", R"re(class="blst_title"[^>]*href="/(topic-[0-9_]+)")re",
         ids(c["topicItems"].toArray(), nullptr)},
        {album["item"].toString() + "?act=comments", "comments", album["item"].toString(), "photos_load_more",
         R"re(id="(pv_comment-[0-9_]+)")re", ids(album["comments"].toArray(), "id", "pv_comment-")},
        {topic["item"].toString(), "posts", topic["item"].toString(), "bt_load_more", R"re(id="(post-[0-9_]+)")re",
         ids(topic["posts"].toArray(), "id", "post-")},
    };
    QNetworkAccessManager http;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.page.toStdString());
        // More than 10 items means each list needs at least two portions after its first page.
        ASSERT_GT(k.expected.size(), 10);
        const Reply page = get(http, site.url(k.page));
        ASSERT_EQ(page.status, 200);
        // There must be exactly one load-more anchor, and its tag must have no display style,
        // meaning it is shown.
        const QStringList more = matches(page.body, "(<a id=\"" + k.loadMore + "\"[^>]*>)");
        ASSERT_EQ(more.size(), 1);
        EXPECT_FALSE(more[0].contains("display")) << "hidden before the list is complete";
        QStringList got = matches(page.body, k.pattern);
        EXPECT_EQ(got, k.expected.mid(0, 5));
        for (bool done = false; !done;) {
            // Each request asks from the count received so far. For 23 comments, the page gives 5;
            // offsets 5, 10, 15 and 20 then give 5, 5, 5 and 3; done turns true at 23, with next
            // equal to the new count each time.
            const Reply r = get(
                http, site.url(QString("_demo/portion?list=%1&item=%2&offset=%3").arg(k.list, k.item).arg(got.size())));
            ASSERT_EQ(r.status, 200);
            const QJsonObject portion = QJsonDocument::fromJson(r.body).object();
            const QStringList added = matches(portion["html"].toString().toUtf8(), k.pattern);
            ASSERT_FALSE(added.isEmpty());
            EXPECT_LE(added.size(), 5);
            got += added;
            EXPECT_EQ(portion["next"].toInt(), got.size());
            done = portion["done"].toBool();
            EXPECT_EQ(done, got.size() >= k.expected.size());
            // Stops the test, rather than looping on, if the site sends more items than the list
            // holds.
            ASSERT_LE(got.size(), k.expected.size());
        }
        EXPECT_EQ(got, k.expected);
    }

    // A list that fits its first portion has its element hidden from the start.
    for (const QString &page : {c["albums"].toArray().last().toObject()["item"].toString() + "?act=comments",
                                c["topics"].toArray().last().toObject()["item"].toString()}) {
        const Reply r = get(http, site.url(page));
        // Matches the exact serialised attributes, so any change in attribute order or spacing
        // fails it.
        EXPECT_TRUE(r.body.contains("_load_more\" class=\"show_more\" style=\"display: none;\"")) << page.toStdString();
    }
}

TEST(DemoSiteSignIn, OnlyTheRightNameAndPasswordOpenAClosedCommunity) {
    // Login and password contain &, spaces, @, # and ;, which tests the percent-encoding of the
    // form body.
    const QString login = "a&b c@x.ru", password = "p#1 &x;";
    DemoSite site({"--closed", "--login", login, "--password", password, "--portion", "2"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject c = catalogueOf(site);
    const QString album = c["albumItems"].toArray()[0].toString();
    const QString topic = c["topicItems"].toArray()[0].toString();
    const struct {
        QString page;
        QByteArray shownOnlySignedIn;
    } pages[] = {
        {"club1", "id=\"group_albums\""},
        {"club1", "id=\"group_topics\""},
        {"albums-1", "id=\"photos_albums_container\""},
        {"board1", "id=\"blst_cont\""},
        {album + "?act=comments", "id=\"photos_container\""},
        {topic, "id=\"bt_rows\""},
    };
    // A posts portion at offset 2, past the first page of 2, which must be refused with 403 until
    // signed in.
    const QString portion = site.url("_demo/portion?list=posts&item=" + topic + "&offset=2");
    const auto form = [](const QString &name, const QString &pass) {
        return "email=" + QUrl::toPercentEncoding(name) + "&pass=" + QUrl::toPercentEncoding(pass);
    };
    // Posts the form to login.php as application/x-www-form-urlencoded and returns the reply
    // whatever its status.
    const auto signIn = [&](QNetworkAccessManager &http, const QString &name, const QString &pass) {
        QNetworkRequest request(QUrl(site.url("login.php")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        std::unique_ptr<QNetworkReply> reply(http.post(request, form(name, pass)));
        waitFor(reply.get());
        return collect(reply.get());
    };
    // Every page answers 200 either way; only its marker and the portion status show whether this
    // client is signed in.
    const auto check = [&](QNetworkAccessManager &http, bool signedIn) {
        for (const auto &p : pages) {
            const Reply r = get(http, site.url(p.page));
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body.contains(p.shownOnlySignedIn), signedIn) << p.page.toStdString();
        }
        EXPECT_EQ(get(http, portion).status, signedIn ? 200 : 403);
    };

    // Each QNetworkAccessManager keeps its own cookie jar, so the four clients hold separate
    // sessions, and a cookie from one cannot open pages for another.
    QNetworkAccessManager anonymous;
    check(anonymous, false);

    QNetworkAccessManager wrong;
    const Reply refused = signIn(wrong, login, "demo");
    EXPECT_TRUE(refused.setCookie.isEmpty());
    EXPECT_TRUE(refused.body.contains("login_error"));
    check(wrong, false);

    // The right pair in the address opens nothing: the site takes only a form.
    QNetworkAccessManager inAddress;
    const Reply addressed = get(inAddress, site.url("login.php?" + QString::fromLatin1(form(login, password))));
    EXPECT_EQ(addressed.status, 200);
    EXPECT_TRUE(addressed.setCookie.isEmpty());
    EXPECT_TRUE(addressed.body.contains("method=\"post\""));
    check(inAddress, false);

    QNetworkAccessManager right;
    const Reply accepted = signIn(right, login, password);
    // The cookie set on success is what opens the closed pages in the check that follows.
    EXPECT_TRUE(accepted.setCookie.startsWith("remixsid="));
    EXPECT_TRUE(accepted.body.contains("login_ok"));
    check(right, true);
}

TEST(DemoSiteFailures, ErrorStatusAndMissingLoadMoreHitOnlyTheirTarget) {
    // status500 on an album covers its page, its comments page and its portions, and on id1000 a
    // profile page. noloadmore removes only the load-more element while the list stays; the
    // untouched neighbours show each switch stays on its target.
    DemoSite site({"--fail", "album-1_100001:status500", "--fail", "topic-1_200001:noloadmore", "--fail",
                   "board1:noloadmore", "--fail", "id1000:status500"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const struct {
        QString page;
        int status;
        QByteArray present, absent;
    } cases[] = {
        {"album-1_100001", 500, "", "Просмотр по категориям"},
        {"album-1_100001?act=comments", 500, "", "photos_container"},
        {"_demo/portion?list=comments&item=album-1_100001&offset=5", 500, "", "html"},
        {"album-1_100012?act=comments", 200, "id=\"photos_load_more\"", ""},
        {"topic-1_200001", 200, "id=\"bt_rows\"", "id=\"bt_load_more\""},
        {"topic-1_200014", 200, "id=\"bt_load_more\"", ""},
        {"board1", 200, "id=\"blst_cont\"", "id=\"blst_load_more\""},
        {"albums-1", 200, "id=\"albums_load_more\"", ""},
        {"id1000", 500, "", "label fl_l"},
        {"id1037", 200, "label fl_l", ""},
    };
    QNetworkAccessManager http;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.page.toStdString());
        const Reply r = get(http, site.url(k.page));
        EXPECT_EQ(r.status, k.status);
        // An empty present or absent text means no check of that kind for the row.
        if (!k.present.isEmpty()) {
            EXPECT_TRUE(r.body.contains(k.present));
        }
        if (!k.absent.isEmpty()) {
            EXPECT_FALSE(r.body.contains(k.absent));
        }
    }
}

// The site pushing back for a while: the first requests of the target get the check or the 429
// page, later ones the content; other pages are served all along.
TEST(DemoSiteFailures, ACaptchaOrRateLimitHitsItsTargetForItsFirstRequestsOnly) {
    // The rows are sequential requests, and their order matters. captcha:2 affects the album's
    // first two requests across its page and comments page, and ratelimit:3 affects the topic's
    // first three across page and portion. captcha without a count still applies on both requests
    // of its topic.
    DemoSite site({"--fail", "album-1_100001:captcha:2", "--fail", "topic-1_200001:ratelimit:3", "--fail",
                   "topic-1_200014:captcha", "--portion-delay-ms", "0"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // Captcha pages come with status 200, and rate-limited requests with 429.
    const QByteArray captcha = "Введите код с картинки";
    const QByteArray tooMany = "Слишком много запросов";
    const struct {
        QString page;
        int status;
        QByteArray present, absent;
    } requests[] = {
        {"album-1_100001", 200, "id=\"captcha\" class=\"captcha\"", "Просмотр по категориям"},
        {"album-1_100012?act=comments", 200, "id=\"photos_container\"", captcha},
        {"album-1_100001?act=comments", 200, "name=\"captcha_key\"", "photos_container"},
        {"album-1_100001?act=comments", 200, "id=\"photos_container\"", captcha},
        {"topic-1_200001", 429, tooMany, "bt_rows"},
        {"_demo/portion?list=posts&item=topic-1_200001&offset=5", 429, "too many requests", "html"},
        {"topic-1_200001", 429, tooMany, "bt_rows"},
        {"topic-1_200001", 200, "id=\"bt_rows\"", tooMany},
        {"_demo/portion?list=posts&item=topic-1_200001&offset=5", 200, "html", ""},
        {"topic-1_200014", 200, captcha, "bt_rows"},
        {"topic-1_200014", 200, captcha, "bt_rows"},
        {"album-1_100001", 200, "Просмотр по категориям", captcha},
    };
    QNetworkAccessManager http;
    for (const auto &k : requests) {
        SCOPED_TRACE(k.page.toStdString());
        const Reply r = get(http, site.url(k.page));
        EXPECT_EQ(r.status, k.status);
        EXPECT_TRUE(r.body.contains(k.present)) << r.body.toStdString();
        if (!k.absent.isEmpty()) {
            EXPECT_FALSE(r.body.contains(k.absent));
        }
    }
}

// Pages that are not what the program expects, though the site answers 200: the community page
// of a redesigned site, and an ordinary page whose script merely mentions a check.
TEST(DemoSiteFailures, ARedesignedCommunityAndAScriptMentioningACaptchaHitOnlyTheirTarget) {
    // redesign gives the community page a structure without page_body or the group blocks.
    // scriptcaptcha adds captcha words to a normal topic page but no captcha_key field.
    DemoSite site({"--fail", "club1:redesign", "--fail", "topic-1_200001:scriptcaptcha"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const struct {
        QString page;
        QList<QByteArray> present, absent;
    } cases[] = {
        {"club1", {"CommunityPage"}, {"id=\"page_body\"", "group_wide", "group_albums", "group_topics"}},
        {"albums-1", {"id=\"page_body\"", "id=\"photos_albums_container\""}, {"CommunityPage"}},
        {"topic-1_200001", {"id=\"page_body\"", "id=\"bt_rows\"", "captcha", "challenge"}, {"captcha_key"}},
        {"topic-1_200014", {"id=\"bt_rows\""}, {"captcha"}},
    };
    QNetworkAccessManager http;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.page.toStdString());
        const Reply r = get(http, site.url(k.page));
        EXPECT_EQ(r.status, 200);
        for (const QByteArray &text : k.present)
            EXPECT_TRUE(r.body.contains(text)) << text.toStdString();
        for (const QByteArray &text : k.absent)
            EXPECT_FALSE(r.body.contains(text)) << text.toStdString();
    }
}

TEST(DemoSiteFailures, AStuckPortionNeverArrivesYetTheSiteStopsCleanly) {
    // stuckportion holds the portion request open without answering it.
    DemoSite site({"--fail", "album-1_100001:stuckportion", "--portion-delay-ms", "0"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    QNetworkAccessManager http;
    // Started and not awaited, this request stays pending while the next ones are served.
    std::unique_ptr<QNetworkReply> stuck(
        http.get(QNetworkRequest(QUrl(site.url("_demo/portion?list=comments&item=album-1_100001&offset=5")))));
    // Later requests, for the stuck list's page and for another list's portion, are answered.
    EXPECT_EQ(get(http, site.url("album-1_100001?act=comments")).status, 200);
    EXPECT_EQ(get(http, site.url("_demo/portion?list=comments&item=album-1_100012&offset=5")).status, 200);
    EXPECT_FALSE(stuck->isFinished());

    // Stopping the site must still succeed with exit code 0 and make the held reply finish, with
    // no list HTML in what it received.
    EXPECT_EQ(site.stop(), 0);
    ASSERT_TRUE(waitFor(stuck.get()));
    EXPECT_FALSE(QJsonDocument::fromJson(stuck->readAll()).object().contains("html"));
}

TEST(DemoSiteFailures, ASlowPageComesAfterLaterRequestsAndWhole) {
    // slow delays the topic page by 3000 ms. A request for another topic, sent after it, must
    // finish first, and the delayed page must still arrive with its load-more element.
    DemoSite site({"--fail", "topic-1_200001:slow", "--slow-ms", "3000"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    QNetworkAccessManager http;
    std::unique_ptr<QNetworkReply> slow(http.get(QNetworkRequest(QUrl(site.url("topic-1_200001")))));
    EXPECT_EQ(get(http, site.url("topic-1_200014")).status, 200);
    EXPECT_FALSE(slow->isFinished());
    ASSERT_TRUE(waitFor(slow.get()));
    const Reply r = collect(slow.get());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("id=\"bt_load_more\""));
}

// Each user's profile is served both under id plus number and under the user's link, with
// identical bodies and the city label only where the catalogue gives a city.
TEST(DemoSiteProfiles, ShowTheCityLabelExactlyForAuthorsWithACity) {
    DemoSite site;
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    QNetworkAccessManager http;
    // Profile names built from an author field that already holds a link have no page.
    QStringList missing = {"id999999", "idid1000"};
    for (const QJsonValue &v : catalogueOf(site)["users"].toArray()) {
        const QJsonObject u = v.toObject();
        SCOPED_TRACE(u["link"].toString().toStdString());
        // Users whose link is a short name add id plus that name, which must also have no page.
        if (!u["link"].toString().startsWith("id"))
            missing << "id" + u["link"].toString();
        const Reply byNumber = get(http, site.url("id" + QString::number(u["number"].toInt())));
        ASSERT_EQ(byNumber.status, 200);
        EXPECT_EQ(cityOf(text(byNumber.body)), u["city"].toString().toStdString());
        EXPECT_EQ(get(http, site.url(u["link"].toString())).body, byNumber.body);
    }
    // More names than the two fixed ones proves at least one user added a name.
    ASSERT_GT(missing.size(), 2);
    for (const QString &name : missing)
        EXPECT_EQ(get(http, site.url(name)).status, 404) << name.toStdString();
}
