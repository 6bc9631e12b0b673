// The proxy of the browser and of the HTTP client, through a real tinyproxy.

#include "site/Proxy.h"
#include "BrowserRig.h"
#include "LocalServer.h"
#include "site/HttpClient.h"
#include "support/TinyProxy.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

// A page that shows the Via header its request arrived with.
void serveVia(LocalServer &server) {
    server.server().Get(
        "(?:http://[^/]+)?/via.*", [&server](const httplib::Request &request, httplib::Response &response) {
            server.count(request);
            // The Via value is empty for a request that came straight from a client, which leaves
            // the paragraph empty; the tests look for "tinyproxy" in it to tell that a request
            // went through the proxy.
            response.set_content("<html><body><p id=\"via\">" + request.get_header_value("Via") + "</p></body></html>",
                                 "text/html");
        });
}

// The port is kept as text, which is why a test can append "x" to it; empty user and password
// leave the settings without credentials.
ProxySettings proxyAt(int port, const std::string &user = {}, const std::string &password = {}) {
    ProxySettings settings;
    settings.active = true;
    settings.server = "127.0.0.1";
    settings.port = std::to_string(port);
    settings.user = user;
    settings.password = password;
    return settings;
}

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        serveVia(server);
        if (!TinyProxy::installed())
            GTEST_SKIP() << "tinyproxy is not installed";
    }
    // Resetting to default, inactive settings after each test keeps one test's proxy from reaching
    // the next. The first test shows that the browser follows what is applied through the client's
    // manager.
    void TearDown() override { ApplyProxy(ProxySettings{}, client.manager()); }

    // Through the proxy only: the name resolves nowhere.
    std::string viaSite(int n) const {
        return "http://site.test:" + std::to_string(server.port()) + "/via" + std::to_string(n);
    }
    // Matches the proxy's log line for request n, which names the full address after GET.
    QString requestLine(int n) const { return QString::fromStdString("GET " + viaSite(n)); }

    LocalServer server;
    BrowserRig rig;
    HttpClient client{rig.pump, 10000};
};

// Three rounds switch the proxy on and off, and each change must hold for the very next load, not
// only after a later one.
TEST_F(ProxyTest, PageLoadsFollowEachChangeFromTheFirstLoadOn) {
    TinyProxy proxy(server.port());
    ASSERT_TRUE(proxy.running()) << proxy.problem().toStdString();
    Browser &browser = *rig.browser;

    int n = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ApplyProxy(proxyAt(proxy.port()), client.manager()));
        browser.openPage(viaSite(++n));
        EXPECT_FALSE(browser.lastLoadFailed()) << "round " << round;
        EXPECT_NE(browser.elementHtml(Element{"via"}).find("tinyproxy"), std::string::npos);
        EXPECT_EQ(proxy.logLinesWith(requestLine(n)), 1) << "round " << round;

        ASSERT_TRUE(ApplyProxy(ProxySettings{}, client.manager()));
        browser.openPage(viaSite(++n));
        // With the proxy off, site.test resolves nowhere, so the load must fail; a success would
        // mean the old proxy was still in use.
        EXPECT_TRUE(browser.lastLoadFailed()) << "round " << round << ": went through the proxy";
        // No log line for this n confirms that the proxy never saw the request.
        EXPECT_EQ(proxy.logLinesWith(requestLine(n)), 0) << "round " << round;
    }
    // Loopback is never proxied, so the local server is reached directly either way.
    ApplyProxy(proxyAt(proxy.port()), client.manager());
    // server.base() is a loopback address, so the empty Via paragraph shows that the request
    // bypassed the applied proxy.
    browser.openPage(server.base() + "via-direct");
    EXPECT_EQ(browser.elementHtml(Element{"via"}), "");
}

TEST_F(ProxyTest, TheClientAuthenticatesToTheProxyAndGoesDirectlyWhenItIsOff) {
    TinyProxy proxy(server.port(), "quorrel", "se.cret-1");
    ASSERT_TRUE(proxy.running()) << proxy.problem().toStdString();

    struct Case {
        const char *what;
        ProxySettings settings;
        bool ok;
        int status; // -1: the proxy's refusal (tinyproxy answers 401 or 407)
    };
    const Case cases[] = {
        {"proxy with its user and password", proxyAt(proxy.port(), "quorrel", "se.cret-1"), true, 200},
        {"wrong password", proxyAt(proxy.port(), "quorrel", "wrong"), false, -1},
        {"proxy off: the name does not resolve", ProxySettings{}, false, 0},
    };
    int n = 100;
    for (const Case &c : cases) {
        // Each case applies its settings over the previous case's, so the last case also checks
        // that switching the proxy off takes effect.
        ApplyProxy(c.settings, client.manager());
        const HttpResponse response = client.get(QString::fromStdString(viaSite(++n)));
        EXPECT_EQ(response.ok, c.ok) << c.what;
        // A refusal is checked as either 401 or 407, since the case table does not fix a single
        // status for it.
        if (c.status >= 0) {
            EXPECT_EQ(response.status, c.status) << c.what;
        } else {
            EXPECT_TRUE(response.status == 401 || response.status == 407) << response.status;
        }
        if (c.ok) {
            EXPECT_TRUE(response.body.contains("tinyproxy")) << c.what;
            // Asked once without and once with the credentials.
            EXPECT_GE(proxy.logLinesWith(requestLine(n)), 1) << c.what;
        }
    }
}

TEST_F(ProxyTest, AServerWithBlanksAroundItIsUsedAsTheServer) {
    TinyProxy proxy(server.port());
    ASSERT_TRUE(proxy.running()) << proxy.problem().toStdString();
    ProxySettings settings = proxyAt(proxy.port());
    // A leading space and a trailing tab and space: ApplyProxy must trim them and still report
    // success.
    settings.server = " " + settings.server + "\t ";

    ASSERT_TRUE(ApplyProxy(settings, client.manager()));
    // The client and the browser must both reach the page through the trimmed server; the log
    // count checks the browser's load.
    EXPECT_TRUE(client.get(QString::fromStdString(viaSite(300))).ok);
    rig.browser->openPage(viaSite(301));
    EXPECT_FALSE(rig.browser->lastLoadFailed());
    EXPECT_EQ(proxy.logLinesWith(requestLine(301)), 1);
}

// The proxy's port with "x" appended, for example "8888x": ApplyProxy reports it with false, yet
// both loads still go through the proxy on 8888.
TEST_F(ProxyTest, ABadPortIsReportedAndItsLeadingDigitsAreUsed) {
    TinyProxy proxy(server.port());
    ASSERT_TRUE(proxy.running()) << proxy.problem().toStdString();
    ProxySettings settings = proxyAt(proxy.port());
    settings.port += "x";

    EXPECT_FALSE(ApplyProxy(settings, client.manager()));
    EXPECT_TRUE(client.get(QString::fromStdString(viaSite(200))).ok);
    rig.browser->openPage(viaSite(201));
    EXPECT_FALSE(rig.browser->lastLoadFailed());
    EXPECT_EQ(proxy.logLinesWith(requestLine(201)), 1);
}

} // namespace
} // namespace quorrel::test
