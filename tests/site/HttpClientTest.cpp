// The HTTP client of the city look-up against a local server.

#include "site/HttpClient.h"
#include "LocalServer.h"
#include "site/EventLoopPump.h"
#include "site/Proxy.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTcpServer>

namespace quorrel::test {
namespace {

// Each test gets a fresh fixture, so the routes are registered again on a new server. The /start
// route sets a cookie and redirects to /profile. The /profile route records its request. The
// /missing route answers 404 with a body.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &http = server.server();
        // The cookie arrives on the redirect answer itself, so the Cookie check on /profile passes
        // only if the client stores it and sends it on the redirected request.
        http.Get("/start", [](const httplib::Request &, httplib::Response &response) {
            response.set_header("Set-Cookie", "remixsid=abc; Path=/");
            response.set_redirect("/profile");
        });
        // This is the only route here that calls count, so lastHeaders("/profile") holds what the
        // client sent after following the redirect.
        http.Get("/profile", [this](const httplib::Request &request, httplib::Response &response) {
            server.count(request);
            response.set_content("<div class=\"label fl_l\">Город:</div>", "text/html; charset=utf-8");
        });
        http.Get("/missing", [](const httplib::Request &, httplib::Response &response) {
            response.status = 404;
            response.set_content("gone", "text/html");
        });
    }
    QString at(const char *path) const { return QString::fromStdString(server.base()) + QLatin1String(path + 1); }

    LocalServer server;
    EventLoopPump pump;
};

TEST_F(HttpClientTest, FollowsRedirectsKeepsCookiesAndSendsItsHeaders) {
    HttpClient client(pump);
    const HttpResponse response = client.get(at("/start"));

    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray("<div class=\"label fl_l\">Город:</div>"));
    const httplib::Headers headers = server.lastHeaders("/profile");
    // An absent header reads as an empty string, so a missing header fails its EXPECT_EQ with a
    // visible value instead of dereferencing end().
    auto header = [&](const char *name) {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("Accept"), "text/html, */*");
    EXPECT_EQ(header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(header("Cookie"), "remixsid=abc");
}

// Listens on a port the system picks, reads the number, and lets the listener close when probe
// leaves scope, so the port number is known but nothing is listening on it.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

TEST_F(HttpClientTest, FailuresGiveNoPage) {
    // The handler would hold for 60 s, but the client is built with 1000 ms, so this case ends by
    // the client's limit. The server's destructor wakes the waiting handler, so teardown does not
    // wait out the delay.
    server.slowPage("/slow", 60000);
    HttpClient client(pump, 1000);
    struct Case {
        QString url;
        int status;
    };
    // A status of 0 marks the cases where no HTTP answer arrived (a refused connection, a
    // timeout). The 404 keeps its status, yet ok is still false.
    const Case cases[] = {
        {at("/missing"), 404},
        {QString("http://127.0.0.1:%1/").arg(closedPort()), 0},
        {at("/slow"), 0},
    };
    for (const Case &c : cases) {
        const HttpResponse response = client.get(c.url);
        EXPECT_FALSE(response.ok) << c.url.toStdString();
        EXPECT_EQ(response.status, c.status) << c.url.toStdString();
        EXPECT_FALSE(response.error.isEmpty()) << c.url.toStdString();
    }
}

// The proxy ticked with the server field empty (or blank) is no proxy: the client and the
// browser go directly, whatever the port says, and the city pages still arrive.
TEST_F(HttpClientTest, AProxyWithoutAServerLeavesTheClientDirect) {
    HttpClient client(pump);
    for (const char *proxyServer : {"", "  "}) {
        for (const char *port : {"3128", "abc"}) {
            SCOPED_TRACE(std::string("server \"") + proxyServer + "\", port " + port);
            // A real proxy goes in first, so that NoProxy afterwards shows the blank server
            // cleared it rather than that nothing was ever set.
            ASSERT_TRUE(ApplyProxy(ProxySettings{true, "", "", "proxy.test", "3128"}, client.manager()));
            ASSERT_EQ(client.manager().proxy().type(), QNetworkProxy::HttpProxy);

            EXPECT_TRUE(ApplyProxy(ProxySettings{true, "user", "secret", proxyServer, port}, client.manager()));
            EXPECT_EQ(client.manager().proxy().type(), QNetworkProxy::NoProxy);
            EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
            EXPECT_TRUE(client.get(at("/profile")).ok);
        }
    }
    // ApplyProxy changes the application-wide proxy as well as the client's manager, so default
    // settings are applied at the end.
    ApplyProxy(ProxySettings{}, client.manager());
}

} // namespace
} // namespace quorrel::test
