// The demo site's limit on page requests per client address: the sliding window on its own with
// given addresses and times, then the real site seen from several loopback addresses, directly
// and through proxies bound to them.

#include "AddressLimit.h"
#include "support/DemoSite.h"
#include "support/TinyProxy.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

using namespace quorrel::test;

namespace {

TEST(DemoAddressLimit, AdmitsNWithinAnySecondPerAddressAndRefusalsDoNotCount) {
    demo::AddressLimit limit(2);
    const struct {
        const char *address;
        long long atMs;
        bool admitted;
    } requests[] = {
        {"127.0.0.1", 0, true},     {"127.0.0.1", 400, true}, {"127.0.0.1", 999, false}, // the third within a second
        {"127.0.0.2", 999, true},   // another address has its own allowance
        {"127.0.0.1", 1000, true},  // the first has left the window; the refusal never counted
        {"127.0.0.1", 1300, false}, // 400 and 1000 are within it: no fresh allowance per bucket
        {"127.0.0.1", 1401, true},
    };
    for (const auto &r : requests)
        EXPECT_EQ(limit.admit(r.address, r.atMs), r.admitted) << r.address << " at " << r.atMs;

    demo::AddressLimit none(0);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(none.admit("127.0.0.1", 0));
    EXPECT_EQ(none.addressesKept(), 0u);
}

TEST(DemoAddressLimit, ForgetsIdleAddressesButNotTheLimitOfARecentOne) {
    demo::AddressLimit limit(1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(limit.admit("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), i));
    ASSERT_TRUE(limit.admit("a", 2000));
    EXPECT_EQ(limit.addressesKept(), 1u);
    // The next look for idle addresses keeps one heard from within the second, and its limit.
    ASSERT_TRUE(limit.admit("recent", 2500));
    ASSERT_TRUE(limit.admit("late", 3100));
    EXPECT_EQ(limit.addressesKept(), 2u);
    EXPECT_FALSE(limit.admit("recent", 3200));
}

struct Exchange {
    int status = 0;
    QByteArray head, body;
};

// One HTTP request on a connection of its own from the address `from` to to:port. target is the
// request line's target: a path, or a whole address for a proxy.
Exchange ask(const QHostAddress &from, const QHostAddress &to, int port, const QByteArray &target,
             const QByteArray &host) {
    QTcpSocket socket;
    Exchange e;
    if (!socket.bind(from)) {
        e.head = "cannot bind " + from.toString().toUtf8() + ": " + socket.errorString().toUtf8();
        return e;
    }
    socket.connectToHost(to, static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return e;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    e.head = all.left(end);
    e.body = all.mid(end + 4);
    e.status = all.mid(9, 3).toInt(); // "HTTP/1.1 200 OK"
    return e;
}

const QByteArray kTooMany = "Слишком много запросов";

TEST(DemoSiteAddressLimit, PagesAndPortionsBeyondTheLimitArePushedBackPerAddressForASecond) {
    DemoSite site({"--address-limit", "3", "--portion-delay-ms", "0"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QHostAddress first("127.0.0.1"), second("127.0.0.2");
    const QByteArray host = "127.0.0.1:" + QByteArray::number(site.port());
    const QByteArray portion = "/_demo/portion?list=posts&item=topic-1_200001&offset=5";
    const struct {
        QHostAddress from;
        QByteArray target;
        int status;
        QByteArray present;
    } requests[] = {
        {first, "/club1", 200, "group_wide"},
        // Neither the API, nor the captcha's picture, nor a picture on the site's host counts.
        {first, "/method/users.get?user_ids=1000&v=5.199&access_token=demo-token", 200, "\"response\""},
        {first, "/captcha.php?sid=1", 200, "GIF89a"},
        {first, "/u1000/e_abcdef.jpg", 404, ""},
        {first, "/board1", 200, "blst_cont"},
        {first, portion, 200, "\"html\""},
        {first, "/club1", 429, kTooMany},
        {first, portion, 429, "too many requests"},
        {second, "/club1", 200, "group_wide"},
    };
    for (const auto &r : requests) {
        SCOPED_TRACE(r.from.toString().toStdString() + " " + r.target.toStdString());
        const Exchange e = ask(r.from, QHostAddress::LocalHost, site.port(), r.target, host);
        EXPECT_EQ(e.status, r.status) << e.head.toStdString();
        EXPECT_TRUE(e.body.contains(r.present)) << e.body.left(300).toStdString();
        if (r.status == 429) {
            EXPECT_TRUE(e.head.contains("Retry-After: 1")) << e.head.toStdString();
        }
    }
    QThread::msleep(1100);
    EXPECT_EQ(ask(first, QHostAddress::LocalHost, site.port(), "/club1", host).status, 200);
}

// tinyproxy's Bind holds for its connections to the upstream server that site.test names: the
// site sees each proxy as its bound address, and two proxies get two allowances.
TEST(DemoSiteAddressLimit, ProxiesBoundToTwoAddressesAreTwoClientsToTheSite) {
    if (!TinyProxy::installed())
        GTEST_SKIP() << "tinyproxy is not installed";
    DemoSite site({"--address-limit", "1"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    TinyProxy one(site.port(), QHostAddress("127.0.0.2"));
    TinyProxy two(site.port(), QHostAddress("127.0.0.3"));
    ASSERT_TRUE(one.running()) << one.problem().toStdString();
    ASSERT_TRUE(two.running()) << two.problem().toStdString();
    EXPECT_EQ(one.address(), QHostAddress("127.0.0.2"));

    const QByteArray host = "site.test:" + QByteArray::number(site.port());
    const auto through = [&](const TinyProxy &proxy, const QByteArray &path) {
        return ask(proxy.address(), proxy.address(), proxy.port(), "http://" + host + path, host);
    };
    const auto direct = [&](const char *from) {
        return ask(QHostAddress(QString::fromLatin1(from)), QHostAddress::LocalHost, site.port(), "/club1",
                   "127.0.0.1:" + QByteArray::number(site.port()));
    };
    const Exchange a = through(one, "/club1");
    EXPECT_EQ(a.status, 200) << a.head.toStdString();
    EXPECT_TRUE(a.body.contains("group_wide"));
    const Exchange b = through(one, "/board1");
    EXPECT_EQ(b.status, 429) << b.head.toStdString();
    EXPECT_TRUE(b.body.contains(kTooMany));
    const Exchange c = through(two, "/board1");
    EXPECT_EQ(c.status, 200) << c.head.toStdString();
    EXPECT_TRUE(c.body.contains("blst_cont"));
    // The first proxy spent the allowance of 127.0.0.2, not of the loopback address it would
    // come from unbound.
    EXPECT_EQ(direct("127.0.0.2").status, 429);
    EXPECT_EQ(direct("127.0.0.1").status, 200);
}

} // namespace
