// The browser operations on the real web engine, against pages served by the test.

#include "BrowserRig.h"
#include "LocalServer.h"
#include "core/StopRequest.h"
#include "site/PulsedLoadMore.h"
#include "site/SignIn.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>

namespace quorrel::test {
namespace {

class BrowserTest : public ::testing::Test {
protected:
    LocalServer server;
    BrowserRig rig;
    Browser &browser() { return *rig.browser; }
    std::string at(const std::string &path) { return server.base() + path.substr(1); }
};

// The page's text arrives whole, in UTF-8, characters beyond Windows-1251 included.
TEST_F(BrowserTest, PageTextArrivesInUtf8WithEveryCharacter) {
    server.page("/text", "<html><head><title>T</title></head><body>"
                         "<p id=\"greeting\" class=\"x y\">Привет, ёж — №5 漢 😀</p></body></html>");
    browser().openPage(at("/text"));

    const std::string text = browser().readPageText();
    EXPECT_NE(text.find("<p id=\"greeting\" class=\"x y\">Привет, ёж — №5 漢 😀</p>"), std::string::npos) << text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.rfind("<head>", 0), 0u); // the document element's inner HTML
    EXPECT_EQ(browser().elementHtml(Element{"greeting"}), "Привет, ёж — №5 漢 😀");
    EXPECT_FALSE(browser().lastLoadFailed());
}

TEST_F(BrowserTest, ElementsAreFoundByIdOrNameAndMissingOnesThrow) {
    server.page("/elements", "<html><body>"
                             "<div id=\"byId\" style=\"display: none\">one</div>"
                             "<input name=\"byName\" value=\"v\"><span name=\"byName\">second</span>"
                             "<style>#styled { display: none }</style><div id=\"styled\">styled</div>"
                             "</body></html>");
    browser().openPage(at("/elements"));

    EXPECT_TRUE(browser().findElement("byId"));
    EXPECT_TRUE(browser().findElement("byName"));
    EXPECT_FALSE(browser().findElement("absent"));
    EXPECT_EQ(browser().elementDisplay(Element{"byId"}), "none");
    // Only the inline style counts: a style sheet that hides the element does not.
    EXPECT_EQ(browser().elementDisplay(Element{"styled"}), "");
    EXPECT_THROW(browser().elementHtml(Element{"absent"}), Error);
    EXPECT_THROW(browser().elementDisplay(Element{"absent"}), Error);
}

TEST_F(BrowserTest, SameDocumentAddressesScrollWithoutReloading) {
    server.page("/long", "<html><body><div id=\"mark\">fresh</div>"
                         "<div style=\"height:3000px\"></div><div id=\"end\">end</div></body></html>");
    browser().openPage(at("/long"));
    browser().runPageScript("document.getElementById('mark').textContent = 'kept';");

    browser().navigateTo(at("/long#end"));
    browser().waitForPage();
    rig.settle(300);
    EXPECT_GT(rig.js("window.scrollY").toDouble(), 2000);
    rig.js("window.scrollTo(0, 0)");
    browser().navigateTo(at("/long#end")); // the same address again: the load-more pulse
    browser().waitForPage();
    rig.settle(300);
    EXPECT_GT(rig.js("window.scrollY").toDouble(), 2000);

    EXPECT_EQ(server.hits("/long"), 1);
    EXPECT_EQ(browser().elementHtml(Element{"mark"}), "kept");
}

// Whatever lies first in the document answers, be it matched by its id or by its name; the
// display and the HTML come from the same element.
TEST_F(BrowserTest, TheFirstElementInDocumentOrderIsFoundWhetherByIdOrByName) {
    struct Case {
        const char *what;
        const char *body;
        const char *html;
        const char *display;
    };
    const Case cases[] = {
        {"name before id", "<div name=\"x\" style=\"display: block\">by name</div><div id=\"x\">by id</div>", "by name",
         "block"},
        {"id before name", "<div id=\"x\">by id</div><input name=\"x\" style=\"display: none\">", "by id", ""},
        {"an id inside the named element", "<form name=\"x\" style=\"display: none\"><b id=\"x\">inner</b></form>",
         "<b id=\"x\">inner</b>", "none"},
        {"a name inside the element with the id", "<p id=\"x\"><a name=\"x\">inner</a></p>", "<a name=\"x\">inner</a>",
         ""},
        {"two names, then the id", "<i name=\"x\">first</i><i name=\"x\">second</i><i id=\"x\">id</i>", "first", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = "/order" + std::to_string(++n);
        server.page(path, std::string("<html><body><span>before</span>") + c.body + "</body></html>");
        browser().openPage(at(path));
        ASSERT_TRUE(browser().findElement("x")) << c.what;
        EXPECT_EQ(browser().elementHtml(Element{"x"}), c.html) << c.what;
        EXPECT_EQ(browser().elementDisplay(Element{"x"}).toStdString(), c.display) << c.what;
    }
}

// A page that failed can be tried again by opening its address once more; only an address with
// a fragment stays in the document (the load-more pulse).
TEST_F(BrowserTest, OpeningTheAddressShownAgainLoadsThePageAgain) {
    int answers = 0;
    server.server().Get("/flaky", [&](const httplib::Request &request, httplib::Response &response) {
        server.count(request);
        ++answers;
        response.status = answers == 1 ? 503 : 200;
        response.set_content("<html><body><p id=\"n\">" + std::to_string(answers) +
                                 "</p><div style=\"height:3000px\"></div><p id=\"end\">end</p></body></html>",
                             "text/html");
    });
    browser().openPage(at("/flaky"));
    EXPECT_TRUE(browser().lastLoadFailed());

    browser().openPage(at("/flaky"));
    EXPECT_FALSE(browser().lastLoadFailed());
    EXPECT_EQ(server.hits("/flaky"), 2);
    EXPECT_EQ(browser().elementHtml(Element{"n"}), "2");

    browser().openPage(at("/flaky#end"));
    browser().openPage(at("/flaky#end"));
    // A move to a fragment happens inside the page, after the call returns; the engine's own
    // notices of it must have come before the next load is waited for.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(server.hits("/flaky"), 2);
    browser().navigateTo(at("/flaky")); // from the fragment back to the bare address
    EXPECT_TRUE(browser().waitForPage());
    EXPECT_EQ(server.hits("/flaky"), 3);
    EXPECT_EQ(browser().elementHtml(Element{"n"}), "3");

    // The blank page the run opens before signing in and when it ends, twice in a row.
    for (int i = 0; i < 2; ++i) {
        browser().navigateTo("about:blank");
        EXPECT_TRUE(browser().waitForPage()) << i;
        EXPECT_FALSE(browser().lastLoadFailed()) << i;
    }
    EXPECT_TRUE(rig.reporter.shown.empty());
}

// The same on a page of the demo site: its document is made anew, so what a script put into the
// old one is gone.
TEST(BrowserOnTheDemoSite, OpeningTheCommunityPageAgainLoadsItAgain) {
    DemoSite site;
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    BrowserRig rig;
    Browser &browser = *rig.browser;
    const std::string community = ToCp1251(site.url(QStringLiteral("club1")));
    const auto marked = [&rig] { return rig.js("document.documentElement.hasAttribute('data-mark')").toBool(); };

    browser.openPage(community);
    ASSERT_FALSE(browser.lastLoadFailed());
    browser.runPageScript("document.documentElement.setAttribute('data-mark', '1');");
    browser.openPage(community + "#group_topics");
    EXPECT_TRUE(marked()) << "a fragment stays in the document";

    browser.openPage(community + "#group_topics");
    EXPECT_TRUE(marked()) << "the same fragment again stays in the document";

    browser.openPage(community);
    EXPECT_FALSE(browser.lastLoadFailed());
    EXPECT_FALSE(marked()) << "the bare address was not loaded again";
    EXPECT_TRUE(browser.findElement("group_topics"));
}

// An inline style typed in capitals hides the element as well: what the engine reads back ends
// the load-more cycle at its first pass, long before its bound.
TEST_F(BrowserTest, AnInlineDisplayNoneInCapitalsEndsTheLoadMoreCycle) {
    server.page("/capitals", "<html><body><div id=\"rows\">rows</div>"
                             "<a id=\"bt_load_more\" style=\"DISPLAY: NONE\">more</a></body></html>");
    browser().openPage(at("/capitals#bt_load_more"));
    // The engine reads the keyword back in lower case; the cycle would not need it to.
    EXPECT_EQ(browser().elementDisplay(Element{"bt_load_more"}).toStdString(), "none");

    StopRequest stop;
    PulsedLoadMore cycle(
        *rig.browser, rig.pump, stop, rig.reporter, nullptr, [this] { return rig.browser->documentSize(); },
        LoadMoreLimits{20000});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(cycle.loadMoreCycle(LoadMoreSteps{"bt_load_more", 50, nullptr, nullptr, nullptr}),
              CycleResult::Completed);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(cycle.pulseTimer().isActive());
    EXPECT_TRUE(rig.reporter.shown.empty()) << rig.reporter.shown.front().second;
}

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

TEST_F(BrowserTest, FailedLoadsAreNoted) {
    server.page("/ok", "<html><body>ok</body></html>");
    server.server().Get("/missing", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("<html><body><p id=\"why\">not here</p></body></html>", "text/html");
    });
    server.server().Get("/broken", [](const httplib::Request &, httplib::Response &response) {
        response.status = 500;
        response.set_content("<html><body>oops</body></html>", "text/html");
    });
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";

    struct Case {
        std::string address;
        bool failed;
    };
    for (const Case &c : {Case{at("/ok"), false}, Case{at("/missing"), true}, Case{at("/ok"), false},
                          Case{at("/broken"), true}, Case{refused, true}, Case{at("/ok"), false}}) {
        browser().openPage(c.address);
        EXPECT_EQ(browser().lastLoadFailed(), c.failed) << c.address;
        EXPECT_EQ(browser().pageAddress(), c.address);
    }
    // An error status still gives its page to read.
    browser().openPage(at("/missing"));
    EXPECT_EQ(browser().elementHtml(Element{"why"}), "not here");
    EXPECT_TRUE(rig.reporter.shown.empty());
}

TEST(BrowserTimeLimit, APageThatNeverCompletesEndsTheWaitAndSaysSo) {
    LocalServer server;
    server.slowPage("/slow", 60000);
    BrowserRig rig(BrowserLimits{1000, 10000});
    const std::string address = server.base() + "slow?item=1";

    rig.browser->openPage(address);

    EXPECT_TRUE(rig.browser->lastLoadFailed());
    ASSERT_EQ(rig.reporter.shown.size(), 1u);
    EXPECT_EQ(rig.reporter.shown[0].first, Cp1251("Страница не загрузилась за отведённое время!"));
    EXPECT_EQ(rig.reporter.shown[0].second, address + Cp1251(" (1 с)"));
    EXPECT_FALSE(rig.browser->waitForPage()); // still not there

    // What closing the window does: stop, then blank the browser.
    rig.browser->stopLoading();
    rig.browser->navigateTo("about:blank");
    EXPECT_TRUE(rig.browser->waitForPage());
    EXPECT_FALSE(rig.browser->lastLoadFailed());
}

TEST_F(BrowserTest, ImagesVideosAndSoundsAreNotFetched) {
    server.page("/media", "<html><body>"
                          "<img src=\"/res/photo.jpg\">"
                          "<div style=\"width:50px;height:50px;background:url(/res/back.png)\"></div>"
                          "<video src=\"/res/clip.mp4\" autoplay muted preload=\"auto\"></video>"
                          "<audio src=\"/res/sound.mp3\" autoplay preload=\"auto\"></audio>"
                          "<script src=\"/res/page.js\"></script>"
                          "</body></html>");
    server.server().Get("/res/.*", [this](const httplib::Request &request, httplib::Response &response) {
        server.count(request);
        response.set_content("var loaded = 1;", "application/octet-stream");
    });
    browser().openPage(at("/media"));
    rig.settle(500);

    for (const char *path : {"/res/photo.jpg", "/res/back.png", "/res/clip.mp4", "/res/sound.mp3"})
        EXPECT_EQ(server.hits(path), 0) << path;
    EXPECT_EQ(server.hits("/res/page.js"), 1); // scripts do load
    // Nor are they laid out, and the page's text does not show how.
    EXPECT_EQ(rig.js("document.querySelector('img').getBoundingClientRect().height").toDouble(), 0);
    EXPECT_EQ(browser().readPageText().find("!important"), std::string::npos);
}

TEST_F(BrowserTest, APageInAMinimisedOrHiddenWindowStaysVisibleToTheEngine) {
    server.page("/ok", "<html><body>ok</body></html>");
    browser().openPage(at("/ok"));

    rig.window.showMinimized();
    rig.settle(300);
    EXPECT_EQ(rig.js("document.visibilityState").toString(), "visible");
    rig.window.hide();
    rig.settle(300);
    EXPECT_EQ(rig.js("document.visibilityState").toString(), "visible");
    browser().openPage(at("/ok") + "?next");
    EXPECT_EQ(rig.js("document.visibilityState").toString(), "visible");
}

// The name and password go in the body of a POST, as a form; the address (shown, logged by the
// site and by any proxy) holds neither.
TEST_F(BrowserTest, SignInPostsLoginAndPasswordAsTypedAndNoAddressHoldsThem) {
    std::string seenMethod, seenTarget, seenType, seenEmail, seenPass;
    server.server().Post("/login.php", [&](const httplib::Request &request, httplib::Response &response) {
        seenMethod = request.method;
        seenTarget = request.target;
        seenType = request.get_header_value("Content-Type");
        seenEmail = request.get_param_value("email");
        seenPass = request.get_param_value("pass");
        response.set_content("<html><body>welcome</body></html>", "text/html");
    });
    qputenv("QUORREL_SITE", QByteArray::fromStdString(server.base()));

    SignIn(browser(), Cp1251("кто@example.com"), Cp1251("p&ss #1=ё"));

    EXPECT_EQ(seenMethod, "POST");
    EXPECT_EQ(seenTarget, "/login.php");
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seenEmail, "кто@example.com"); // UTF-8 on the wire
    EXPECT_EQ(seenPass, "p&ss #1=ё");
    EXPECT_FALSE(browser().lastLoadFailed());
    EXPECT_EQ(browser().pageAddress(), server.base() + "login.php");
    EXPECT_EQ(rig.addressBox->text().toStdString(), server.base() + "login.php");
    EXPECT_TRUE(rig.reporter.shown.empty());
}

// The page for the wheel step: a plain strip on top, then a box of 90 px that scrolls, holding
// an inner box of 60 px that scrolls too; the page itself is taller than the view.
const char kScrollPage[] =
    "<html><body style=\"margin:0\">"
    "<div id=\"plain\" style=\"height:20px\">plain</div>"
    "<div id=\"outer\" style=\"overflow:auto;height:90px;width:300px\">"
    "  <div id=\"inner\" style=\"overflow:auto;height:60px\"><div style=\"height:200px\"></div></div>"
    "  <div style=\"height:300px\"></div>"
    "</div>"
    "<select id=\"list\"><option>0<option>1<option>2<option>3<option>4</select>"
    "<div style=\"height:2000px\"></div>"
    "</body></html>";

TEST_F(BrowserTest, ScrollUnderCursorMovesWhatLiesUnderThePointer) {
    server.page("/scroll", kScrollPage);
    browser().openPage(at("/scroll"));

    struct Case {
        const char *what;
        QPoint pointer;    // in the view
        const char *setup; // page script before the step
        int delta;
        const char *reading; // page expression after the step
        double expected;
    };
    const Case cases[] = {
        {"box 5 px from its bottom moves 5", {10, 30}, "inner.scrollTop = 135", 10, "inner.scrollTop", 140},
        {"box at its bottom: the enclosing box moves",
         {10, 30},
         "inner.scrollTop = 140; outer.scrollTop = 0",
         10,
         "outer.scrollTop",
         10},
        {"upwards it stops at the top", {10, 30}, "inner.scrollTop = 4", -10, "inner.scrollTop", 0},
        {"nothing scrollable under the pointer: the page moves",
         {10, 5},
         "window.scrollTo(0, 0)",
         10,
         "window.scrollY",
         10},
        {"a focused drop-down list takes the step",
         {10, 5},
         "window.scrollTo(0, 0); list.focus(); list.selectedIndex = 3",
         10,
         "list.selectedIndex",
         4},
        {"pointer outside the view: nothing moves",
         {10, 150},
         "list.blur(); inner.scrollTop = 0; outer.scrollTop = 0; window.scrollTo(0, 0)",
         10,
         "inner.scrollTop + outer.scrollTop + window.scrollY",
         0},
    };
    for (const Case &c : cases) {
        rig.js(QString::fromLatin1(c.setup));
        QCursor::setPos(rig.view->mapToGlobal(c.pointer));
        browser().scrollUnderCursor(c.delta);
        EXPECT_EQ(rig.js(QString::fromLatin1(c.reading)).toDouble(), c.expected) << c.what;
    }
}

// With no window the browser shows nothing on the screen, yet its page stays visible to the
// engine; nothing is under the pointer, even where the view's own geometry would put it.
TEST(BrowserWithoutWindow, ShowsNothingAndLiesUnderNoPointer) {
    LocalServer server;
    server.page("/scroll", kScrollPage);
    BrowserRig rig(BrowserLimits{}, Shown::NoWindow);
    rig.browser->openPage(server.base() + "scroll");
    ASSERT_FALSE(rig.browser->lastLoadFailed());

    EXPECT_EQ(rig.js(QStringLiteral("document.visibilityState")).toString(), QStringLiteral("visible"));
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    QCursor::setPos(rig.view->mapToGlobal(QPoint(10, 30)));
    rig.browser->scrollUnderCursor(10);
    EXPECT_EQ(rig.js(QStringLiteral("inner.scrollTop + outer.scrollTop + window.scrollY")).toDouble(), 0);
}

} // namespace
} // namespace quorrel::test
