// Signing in to a closed community of the demo site, with a password that holds "&", "#" and a
// blank: the site opens only when the password arrives exactly as typed, in the body of a POST.

#include "BrowserRig.h"
#include "site/SignIn.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

TEST(DemoSignIn, AClosedCommunityOpensOnlyToTheRightPassword) {
    const QString login = QStringLiteral("кворрель@example.com");
    const QString password = QStringLiteral("p&ss #1=ок");
    DemoSite site({"--closed", "--login", login, "--password", password, "--log"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    qputenv("QUORREL_SITE", site.base().toUtf8()); // before the first use of the site's base
    BrowserRig rig;
    Browser &browser = *rig.browser;
    const std::string community = ToCp1251(site.url("club1"));

    struct Case {
        const char *what;
        QString password;
        bool opens;
    };
    // The last case follows a good sign-in: its session must not count for the refused one.
    const Case cases[] = {
        {"not signed in", {}, false},
        {"the password cut at its \"&\"", QStringLiteral("p"), false},
        {"the password as typed", password, true},
        {"a wrong password after a good one", QStringLiteral("p&ss"), false},
    };
    for (const Case &c : cases) {
        if (!c.password.isEmpty()) {
            EXPECT_EQ(SignIn(browser, ToCp1251(login), ToCp1251(c.password)),
                      c.opens ? SignInResult::Accepted : SignInResult::Refused)
                << c.what;
            EXPECT_FALSE(browser.lastLoadFailed()) << c.what;
            EXPECT_EQ(browser.pageAddress(), ToCp1251(site.url("login.php")));
            EXPECT_EQ(rig.addressBox->text(), site.url("login.php"));
        }
        browser.openPage(community);
        EXPECT_EQ(browser.findElement("group_albums").has_value(), c.opens) << c.what;
        EXPECT_EQ(browser.findElement("group_topics").has_value(), c.opens) << c.what;
    }
    EXPECT_TRUE(rig.reporter.shown.empty());
    // Without a sign-in name the community is read as a visitor sees it: nothing to refuse.
    EXPECT_EQ(SignIn(browser, std::string(), std::string()), SignInResult::NotTried);

    // Every sign-in was a POST to the bare address; the site's log holds no password in any form.
    int posts = 0;
    for (const DemoSite::Request &request : site.requests()) {
        SCOPED_TRACE(request.line.toStdString());
        posts += request.line.endsWith(QStringLiteral(" POST /login.php")) ? 1 : 0;
        EXPECT_FALSE(request.line.contains(QStringLiteral("login.php?")));
        EXPECT_FALSE(request.line.contains(QStringLiteral("pass")));
        EXPECT_FALSE(request.line.contains(QStringLiteral("p%26ss")));
    }
    EXPECT_GE(posts, 3);
}

} // namespace
} // namespace quorrel::test
