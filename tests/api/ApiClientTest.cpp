// The API client against the demo site (and, for what the demo cannot show, a server of the
// test's own): errors and their reasons, the rate limit and push-back, captchas, execute.

#include "api/ApiClient.h"
#include "LocalServer.h"
#include "site/EventLoopPump.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace quorrel;
using namespace quorrel::api;
using quorrel::test::DemoSite;

namespace {

// A stop flag the test raises by hand. StopsAndTimesOutWithoutAnAnswer sets it to make a call end
// with "сбор остановлен".
class Stop : public StopFlag {
public:
    bool stopRequested() const override { return stopped; }
    bool stopped = false;
};

// pump and stop are declared before client, so they are built before it and destroyed after it;
// the client never outlives the pump and flag it was given.
struct Rig {
    EventLoopPump pump;
    Stop stop;
    std::unique_ptr<ApiClient> client;
    // timeoutMs bounds the wait for one answer; the timeout test passes 300 to end well before its
    // slow handler replies.
    Rig(const QString &base, const QString &token = QStringLiteral("demo-token"), int timeoutMs = 10000)
        : client(std::make_unique<ApiClient>(pump, stop, token, timeoutMs, base)) {}
};

// The literals in this file are UTF-8, Cyrillic included; fromUtf8 keeps them whole.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// The failure a call throws; code -1 when it throws none.
ApiFailure failureOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const ApiFailure &failure) {
        return failure;
    }
    return ApiFailure(-1, "no failure");
}

// The album listing of owner -1, the call most cases send.
const ApiParams kAlbums = {{u("owner_id"), u("-1")}};

TEST(ApiClient, FailuresCarryTheCodeAndAReasonInTheRunsWords) {
    // The high --api-rate keeps the site's limit out of the way. Each --fail rule makes one
    // request fail in one way: the album listing asks for a captcha, and album 100001 is refused
    // as private.
    DemoSite site({"--api-rate", "100000", "--fail", "albums-1:apicaptcha", "--fail", "album-1_100001:apiprivate"});
    // Without a running site every case would fail for the wrong reason; error() tells why it did
    // not start.
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QString api = site.url(u("method/"));
    struct Case {
        const char *name;
        QString base;
        QString token;
        QString method;
        ApiParams params;
        int code;
        const char *reason; // UTF-8, a part of the reason
    };
    // Code 0 marks failures with no API error behind them: an HTTP error status, a page that is
    // not an API answer, and a port with nothing listening.
    const Case cases[] = {
        {"token refused", api, u("not-the-token"), u("photos.getAlbums"), kAlbums, 5,
         "API: 5 User authorization failed: invalid access_token (4). (ключ доступа (токен) отклонен)"},
        {"private album",
         api,
         u("demo-token"),
         u("photos.get"),
         {{u("owner_id"), u("-1")}, {u("album_id"), u("100001")}},
         200,
         "API: 200 Access denied (доступ запрещен)"},
        {"unknown method", api, u("demo-token"), u("photos.nothing"), {}, 3, "API: 3 Unknown method passed"},
        {"bad parameter",
         api,
         u("demo-token"),
         u("photos.get"),
         {{u("owner_id"), u("-7")}, {u("album_id"), u("1")}},
         100,
         "API: 100 One of the parameters"},
        {"captcha without an answer", api, u("demo-token"), u("photos.getAlbums"), kAlbums, 14,
         "API: 14 Captcha needed (проверка «не робот» (капча))"},
        {"HTTP error status", site.url(u("nothing/")), u("demo-token"), u("photos.getAlbums"), kAlbums, 0,
         "сайт ответил ошибкой HTTP 404"},
        {"a page instead of the API",
         site.base(),
         u("demo-token"),
         u("login.php"),
         {},
         0,
         "ответ сайта не похож на ответ API"},
        {"nobody listening", u("http://127.0.0.1:1/method/"), u("demo-token"), u("photos.getAlbums"), kAlbums, 0,
         "нет ответа сайта: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client per case, so each case has its own base and token and no state carries
        // over.
        Rig rig(c.base, c.token);
        const ApiFailure failure = failureOf([&] { rig.client->call(c.method, c.params); });
        EXPECT_EQ(failure.code(), c.code);
        // The reason is matched as a part because the Windows-1251 text can carry more, such as
        // the system's words after "нет ответа сайта: ".
        EXPECT_NE(FromCp1251(failure.what()).indexOf(u(c.reason)), -1) << FromCp1251(failure.what()).toStdString();
        // No message may contain the token. In the refused case this checks "not-the-token", the
        // token actually sent.
        EXPECT_EQ(FromCp1251(failure.what()).indexOf(c.token), -1);
        // The captcha failure carries the sid to answer with, and an image address expected to
        // hold "captcha.php?sid=" followed by that sid.
        if (c.code == kCaptchaNeeded) {
            EXPECT_FALSE(failure.captchaSid().isEmpty());
            EXPECT_TRUE(failure.captchaImage().contains(u("captcha.php?sid=") + failure.captchaSid()));
        }
    }
}

TEST(ApiClient, SendsTheTokenInTheBodyOnly) {
    // --log makes the site record each request line; --api-token sets the token it accepts,
    // distinctive enough that any leak into a line shows.
    DemoSite site({"--api-rate", "100000", "--log", "--api-token", "secret-42"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")), u("secret-42"));
    const QJsonObject albums = rig.client->call(u("photos.getAlbums"), kAlbums).toObject();
    EXPECT_GT(albums[u("count")].toInt(), 0);
    // One request: the call went through without a retry.
    EXPECT_EQ(rig.client->requestCount(), 1);
    // The site is stopped before its log is read.
    site.stop();
    bool seen = false;
    for (const DemoSite::Request &r : site.requests()) {
        seen = seen || r.line.contains(u("POST /method/photos.getAlbums"));
        // A request line holds the method, path and any query string, so the token must travel in
        // the body.
        EXPECT_FALSE(r.line.contains(u("secret-42"))) << r.line.toStdString();
    }
    EXPECT_TRUE(seen);
}

TEST(ApiClient, KeepsUnderTheSitesRateOrIsPushedBackAndStillSucceeds) {
    // The site accepts 3 API requests a second.
    DemoSite site({"--api-rate", "3"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // At 3 the client's own limiter keeps under the site's rate. At 20 it overruns the rate and
    // has to be pushed back, yet every call must still succeed.
    for (const int clientRate : {3, 20}) {
        SCOPED_TRACE(clientRate);
        Rig rig(site.url(u("method/")));
        rig.client->limiter().setPerSecond(clientRate);
        std::vector<int> pushBacks;
        // The hook gets the error code and its repeat count. Sleeping 400 ms per repeat backs off,
        // and returning true asks for another try.
        rig.client->setPushBack([&](int code, int repeat) {
            pushBacks.push_back(code);
            QThread::msleep(static_cast<unsigned long>(400 * repeat));
            return true;
        });
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(rig.client->call(u("photos.getAlbums"), kAlbums).isObject());
        if (clientRate == 3) {
            EXPECT_TRUE(pushBacks.empty());
            EXPECT_EQ(rig.client->requestCount(), 10);
        } else {
            ASSERT_FALSE(pushBacks.empty());
            EXPECT_EQ(pushBacks.front(), kTooManyRequests);
            // Each push-back costs one extra request: the 10 calls plus one per rejected try.
            EXPECT_EQ(rig.client->requestCount(), 10 + static_cast<int>(pushBacks.size()));
        }
        QThread::msleep(1100); // the next client starts on a fresh second
    }
}

TEST(ApiClient, FloodControlIsWaitedOutWithinABound) {
    struct Case {
        const char *name;
        const char *failure;
        bool hookGoesOn;
        std::vector<int> repeats; // the hook's calls
        int code;                 // thrown, or -1
    };
    // "apiflood:2" fails two tries and then passes, so the hook sees repeats 1 and 2. Without a
    // count the rule never passes: after the hook's fifth call the client throws flood control. A
    // hook returning false ends the call at its first push-back.
    const Case cases[] = {
        {"passes after two", "albums-1:apiflood:2", true, {1, 2}, -1},
        {"never passes", "albums-1:apiflood", true, {1, 2, 3, 4, 5}, kFloodControl},
        {"the run stops", "albums-1:apiflood", false, {1}, kFloodControl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh site per case, so each case's failure rule starts anew.
        DemoSite site({u("--api-rate"), u("100000"), u("--fail"), u(c.failure)});
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        Rig rig(site.url(u("method/")));
        std::vector<int> repeats;
        rig.client->setPushBack([&](int code, int repeat) {
            EXPECT_EQ(code, kFloodControl);
            repeats.push_back(repeat);
            return c.hookGoesOn;
        });
        const ApiFailure failure = failureOf([&] { rig.client->call(u("photos.getAlbums"), kAlbums); });
        EXPECT_EQ(failure.code(), c.code);
        EXPECT_EQ(repeats, c.repeats);
    }
}

TEST(ApiClient, AnsweredCaptchaSendsTheRequestAgain) {
    DemoSite site({"--api-rate", "100000", "--fail", "albums-1:apicaptcha"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")));
    QString askedSid, askedImage;
    // The hook receives the sid and the image address. The answer "demo" makes the repeated
    // request pass here.
    rig.client->setCaptchaAnswer([&](const QString &sid, const QString &image) {
        askedSid = sid;
        askedImage = image;
        return u("demo");
    });
    EXPECT_GT(rig.client->call(u("photos.getAlbums"), kAlbums).toObject()[u("count")].toInt(), 0);
    EXPECT_FALSE(askedSid.isEmpty());
    EXPECT_TRUE(askedImage.contains(askedSid));
    // Two requests: the one that met the captcha and the one sent again with the answer.
    EXPECT_EQ(rig.client->requestCount(), 2);

    // A wrong answer is asked again, a bounded number of times.
    DemoSite other({"--api-rate", "100000", "--fail", "albums-1:apicaptcha"});
    ASSERT_TRUE(other.isRunning()) << other.error().toStdString();
    Rig wrong(other.url(u("method/")));
    int asked = 0;
    wrong.client->setCaptchaAnswer([&](const QString &, const QString &) {
        ++asked;
        return u("wrong");
    });
    // Each wrong answer brings the captcha back. After kMaxCaptchaAnswers tries, the captcha
    // failure itself is thrown.
    EXPECT_EQ(failureOf([&] { wrong.client->call(u("photos.getAlbums"), kAlbums); }).code(), kCaptchaNeeded);
    EXPECT_EQ(asked, ApiClient::kMaxCaptchaAnswers);
}

TEST(ApiClient, ExecuteGivesEachCallItsResultOrItsFailure) {
    DemoSite site({"--api-rate", "100000", "--fail", "album-1_100001:apiprivate"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")));
    const ApiParams privateAlbum = {{u("owner_id"), u("-1")}, {u("album_id"), u("100001")}, {u("count"), u("1")}};
    // Text that execute's code must quote: a quote, a backslash, a line break, Cyrillic.
    const ApiParams oddName = {{u("screen_name"), u("a\"b\\c\nд")}};
    // Four calls with different outcomes come first, then filler. Results must come back one per
    // call, in the same order.
    std::vector<ApiCall> calls = {{u("photos.getAlbums"), kAlbums},
                                  {u("photos.get"), privateAlbum},
                                  {u("utils.resolveScreenName"), oddName},
                                  {u("photos.getAllComments"), privateAlbum}};
    // More than one request holds: 30 calls go in two.
    while (calls.size() < 30)
        calls.push_back({u("photos.getAlbums"), kAlbums});
    // Two requests for 30 calls means one request holds fewer than 30 calls.
    const std::vector<ApiCallResult> results = rig.client->execute(calls);
    ASSERT_EQ(results.size(), calls.size());
    EXPECT_EQ(rig.client->requestCount(), 2);
    EXPECT_TRUE(results[0].ok());
    EXPECT_GT(results[0].value.toObject()[u("count")].toInt(), 0);
    // A failed call inside execute becomes its own result instead of throwing, and the calls
    // around it still succeed.
    ASSERT_FALSE(results[1].ok());
    EXPECT_EQ(results[1].failure->code(), kAlbumAccessDenied);
    EXPECT_TRUE(results[2].ok());
    EXPECT_TRUE(results[2].value.isArray()); // no such name: []
    // The same private album read through photos.getAllComments fails with a different code, and
    // its text carries "API: 15".
    ASSERT_FALSE(results[3].ok());
    EXPECT_EQ(results[3].failure->code(), kAccessDenied);
    EXPECT_NE(std::string(results[3].failure->what()).find("API: 15"), std::string::npos);
    for (std::size_t i = 4; i < results.size(); ++i)
        EXPECT_TRUE(results[i].ok()) << i;
}

TEST(ApiClient, ACaptchaInsideExecuteIsTheWholeRequests) {
    DemoSite site({"--api-rate", "100000", "--fail", "albums-1:apicaptcha"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")));
    const std::vector<ApiCall> calls = {{u("users.get"), {{u("user_ids"), u("1000")}}},
                                        {u("photos.getAlbums"), kAlbums}};
    // Unlike one call's error, a captcha fails the whole execute request. Without an answer hook
    // it is thrown with its sid.
    const ApiFailure failure = failureOf([&] { rig.client->execute(calls); });
    EXPECT_EQ(failure.code(), kCaptchaNeeded);
    EXPECT_FALSE(failure.captchaSid().isEmpty());

    // Once an answer hook is set, the request is sent again, and both calls get their results,
    // users.get included.
    rig.client->setCaptchaAnswer([](const QString &, const QString &) { return u("demo"); });
    const std::vector<ApiCallResult> results = rig.client->execute(calls);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_TRUE(results[0].ok() && results[1].ok());
}

// Calls of several items asked together: a captcha or flood control met by one of them is
// thrown at once, neither answered nor waited out, so that each item can be asked on its own.
TEST(ApiClient, ACaptchaOrFloodInABatchOfSeveralItemsIsThrownAtOnce) {
    for (const char *failure : {"albums-1:apicaptcha", "albums-1:apiflood"}) {
        SCOPED_TRACE(failure);
        DemoSite site({u("--api-rate"), u("100000"), u("--fail"), u(failure)});
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        Rig rig(site.url(u("method/")));
        int hooks = 0;
        // Both hooks count their calls and would go on. A count still at 0 afterwards shows that
        // neither ran.
        rig.client->setPushBack([&](int, int) { return ++hooks > 0; });
        rig.client->setCaptchaAnswer([&](const QString &, const QString &) {
            ++hooks;
            return u("demo");
        });
        const std::vector<ApiCall> calls = {{u("users.get"), {{u("user_ids"), u("1000")}}},
                                            {u("photos.getAlbums"), kAlbums}};
        const ApiFailure thrown = failureOf([&] { rig.client->execute(calls, ApiClient::Batch::ManyItems); });
        EXPECT_TRUE(thrown.code() == kCaptchaNeeded || thrown.code() == kFloodControl) << thrown.code();
        EXPECT_EQ(hooks, 0);
        // A single request: no retry followed the captcha or the flood.
        EXPECT_EQ(rig.client->requestCount(), 1);
    }
}

// The time the site has gone without answering: from the first failed request of a streak,
// and none again once the API answers.
TEST(ApiClient, CountsTheTimeTheSiteHasNotAnswered) {
    DemoSite site({"--api-rate", "100000"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")));
    // A client that has sent nothing reports 0.
    EXPECT_EQ(rig.client->silentForMs(), 0);
    rig.client->call(u("photos.getAlbums"), kAlbums);
    EXPECT_EQ(rig.client->silentForMs(), 0);
    // An API error is an answer.
    EXPECT_EQ(failureOf([&] { rig.client->call(u("photos.nothing"), {}); }).code(), 3);
    EXPECT_EQ(rig.client->silentForMs(), 0);

    // Nothing listens on port 1, so every call here fails without any answer.
    Rig away(u("http://127.0.0.1:1/method/"));
    // Code 0: there was no answer at all, not an API error.
    EXPECT_EQ(failureOf([&] { away.client->call(u("photos.getAlbums"), kAlbums); }).code(), 0);
    QThread::msleep(60);
    EXPECT_EQ(failureOf([&] { away.client->call(u("photos.getAlbums"), kAlbums); }).code(), 0);
    EXPECT_GE(away.client->silentForMs(), 60); // from the first failure, not the last
}

TEST(ApiClient, StopsAndTimesOutWithoutAnAnswer) {
    quorrel::test::LocalServer server;
    // The handler answers after 1.5 s, long after the client's 300 ms limit.
    server.server().Post("/method/slow", [](const httplib::Request &, httplib::Response &response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("{\"response\":1}", "application/json");
    });
    Rig rig(QString::fromStdString(server.base()) + u("method/"), u("demo-token"), 300);
    const ApiFailure late = failureOf([&] { rig.client->call(u("slow"), {}); });
    EXPECT_EQ(late.code(), 0);
    // The whole text is compared: a timeout says so after "нет ответа сайта: ".
    EXPECT_EQ(FromCp1251(late.what()), u("нет ответа сайта: время ожидания истекло"));

    // The flag is raised before the second call, which then ends as stopped rather than timed out.
    rig.stop.stopped = true;
    const ApiFailure stopped = failureOf([&] { rig.client->call(u("slow"), {}); });
    EXPECT_EQ(stopped.code(), 0);
    EXPECT_EQ(FromCp1251(stopped.what()), u("сбор остановлен"));
    // Of the two calls, only one is counted as a request.
    EXPECT_EQ(rig.client->requestCount(), 1);
}

TEST(ApiClient, TheApiBaseFollowsTheEnvironment) {
    struct Case {
        const char *api;
        const char *site;
        const char *base;
    };
    // QUORREL_SITE is read once per program: its case comes last.
    const Case cases[] = {
        {"", "", "https://api.vk.com/method/"},
        {"http://127.0.0.1:9/api", "", "http://127.0.0.1:9/api/"},
        {"http://127.0.0.1:9/api/", "http://127.0.0.1:8/", "http://127.0.0.1:9/api/"},
        {"", "127.0.0.1:8", "http://127.0.0.1:8/method/"},
    };
    // The values read before the cases are written back after them.
    const QByteArray api = qgetenv("QUORREL_API"), site = qgetenv("QUORREL_SITE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        qputenv("QUORREL_API", c.api);
        qputenv("QUORREL_SITE", c.site);
        EXPECT_EQ(DefaultApiBase(), u(c.base));
    }
    qputenv("QUORREL_API", api);
    qputenv("QUORREL_SITE", site);
}

} // namespace
