// What a worker on another machine takes from the run's settings, and what it keeps of its own.

#include "run/SharedRunSettings.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

TEST(SharedRunSettings, TheFilesSettingsTravelAndTheMachinesOwnStay) {
    MainSettings run;
    run.outputEncoding = OutputEncoding::Utf8;
    run.excludedUsers = Cp1251("id5\r\nиван.петров\r\n");
    run.withCity = true;
    run.loadMoreBoundSec = 321;
    run.delayMs = 5000;
    run.proxyServer = "10.0.0.1";

    MainSettings host;
    host.delayMs = 700;
    host.proxyServer = "127.0.0.2";
    host.login = "host@example.com";
    ASSERT_TRUE(ApplySharedRunSettings(EncodeSharedRunSettings(run), host));
    EXPECT_EQ(host.outputEncoding, OutputEncoding::Utf8);
    EXPECT_EQ(host.excludedUsers, run.excludedUsers);
    EXPECT_TRUE(host.withCity);
    EXPECT_EQ(host.loadMoreBoundSec, 321);
    EXPECT_EQ(host.delayMs, 700);
    EXPECT_EQ(host.proxyServer, "127.0.0.2");
    EXPECT_EQ(host.login, "host@example.com");

    // What another version wrote, or nothing at all, changes nothing and says so.
    for (const QByteArray &text : {QByteArray(), QByteArray("[param]"), QByteArray("{\"encoding\":\"koi8-r\"}")}) {
        MainSettings kept = host;
        EXPECT_FALSE(ApplySharedRunSettings(text, kept)) << text.constData();
        EXPECT_EQ(kept.excludedUsers, host.excludedUsers);
    }
}

} // namespace
} // namespace quorrel::test
