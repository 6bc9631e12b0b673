// The load-more cycle on the real engine against the demo site, in a minimised window as worker
// copies run: every caller's variant brings its list to full length, also with no window
// showing the browser at all; a stop abandons the cycle; pages that never finish end at the bound.

#include "BrowserRig.h"
#include "site/PulsedLoadMore.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace quorrel::test {
namespace {

// Arguments for both demo sites, so that the probe's catalogue lists the same items as the site
// the tests open; the variant test checks that each list is longer than what its page first shows.
const QStringList kSize = {"--albums", "25", "--topics",  "25", "--comments",         "45",
                           "--posts",  "45", "--portion", "10", "--portion-delay-ms", "50"};

// Item names and counts read from a site's catalogue, used to build addresses and to know each
// list's full length.
struct Catalogue {
    QStringList albums, topics;  // item names, in page order
    int comments = 0, posts = 0; // of the first album and topic
};

Catalogue readCatalogue(const QByteArray &json) {
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Catalogue c;
    for (const auto &v : root["albumItems"].toArray())
        c.albums << v.toString();
    for (const auto &v : root["topicItems"].toArray())
        c.topics << v.toString();
    // Only the first album and the first topic are counted, since the comment and post variants
    // open just those.
    c.comments = root["albums"].toArray().at(0).toObject()["comments"].toArray().size();
    c.posts = root["topics"].toArray().at(0).toObject()["posts"].toArray().size();
    return c;
}

// One site for the program: the second album's portions never come, the third album's page has
// no load-more element.
class DemoLoadMore : public ::testing::Test {
protected:
    // Starts a probe site of the same size only to learn the item names, then starts the shared
    // site, which fails album 1 with "stuckportion" and album 2 with "noloadmore" by name; the
    // check guards the use of index 2.
    static void SetUpTestSuite() {
        DemoSite probe(kSize);
        catalogue = new Catalogue(readCatalogue(probe.catalogue()));
        ASSERT_GE(catalogue->albums.size(), 3);
        site = new DemoSite(kSize + QStringList{"--fail", catalogue->albums[1] + ":stuckportion", "--fail",
                                                catalogue->albums[2] + ":noloadmore"});
    }
    static void TearDownTestSuite() {
        delete site;
        delete catalogue;
    }
    void SetUp() override { makeRig(Shown::InWindow); }
    // Builds a fresh rig and cycle, replacing any earlier ones; the cycle takes bound when it is
    // built, so a changed bound applies only from the next call.
    void makeRig(Shown shown) {
        ASSERT_TRUE(site->isRunning()) << site->error().toStdString();
        rig = std::make_unique<BrowserRig>(BrowserLimits{}, shown);
        cycle = std::make_unique<PulsedLoadMore>(
            *rig->browser, rig->pump, stop, rig->reporter, [this] { ++pulses; },
            [this] { return rig->browser->documentSize(); }, LoadMoreLimits{bound});
        if (shown == Shown::NoWindow)
            return;
        rig->window.showMinimized();
        // The window is shown minimised, as worker copies run, and the pointer is put on the
        // view's centre so that the wheel step has the page under it.
        QCursor::setPos(rig->view->mapToGlobal(rig->view->rect().center()));
    }
    // The abandon test leaves the pulse timer running, so it is stopped here before the fixture
    // goes.
    void TearDown() override {
        if (cycle)
            cycle->pulseTimer().stop();
    }

    std::string url(const QString &path) const { return ToCp1251(site->url(path)); }
    // Counts the container's direct children through a page script; this is how each list's length
    // is read.
    int itemsIn(const char *container) {
        return rig->js(QStringLiteral("document.getElementById('%1').children.length").arg(QLatin1String(container)))
            .toInt();
    }

    // A stop flag the test sets directly; the abandon test sets it from the pulse callback.
    struct Stop : StopFlag {
        bool requested = false;
        bool stopRequested() const override { return requested; }
    } stop;
    // The cycle's bound in milliseconds; the bound test lowers it to 6000, which its expected
    // notices give as 6 s.
    int bound = 60000;
    int pulses = 0;
    std::unique_ptr<BrowserRig> rig;
    std::unique_ptr<PulsedLoadMore> cycle;
    static DemoSite *site;
    static Catalogue *catalogue;
};

// Shared by every test of the suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
DemoSite *DemoLoadMore::site = nullptr;
Catalogue *DemoLoadMore::catalogue = nullptr;

class DemoLoadMoreShown : public DemoLoadMore, public ::testing::WithParamInterface<Shown> {
protected:
    // Builds the rig with or without a window, as the parameter says, instead of the default shown
    // window.
    void SetUp() override { makeRig(GetParam()); }
};

TEST_P(DemoLoadMoreShown, EveryVariantLoadsItsWholeList) {
    Browser &browser = *rig->browser;
    Reporter &reporter = rig->reporter;
    const std::string displayNotice = Cp1251("Стиль дсплэй у элемента \"albums_load_more\" = ");

    struct Variant {
        const char *caller;
        QString path;
        const char *container;
        int total;
        LoadMoreSteps steps;
        bool navigateAgain;
    };
    std::vector<Variant> variants;
    variants.push_back({"topic list", "board1#blst_load_more", "blst_cont", int(catalogue->topics.size()),
                        LoadMoreSteps{"blst_load_more", 200, {}, {}, {}}, false});
    // The album list's display callback reports the element's display as a notice and calls the
    // page's own loader; the final check wants at least one such notice.
    variants.push_back(
        {"album list", "albums-1#albums_load_more", "photos_albums_container", int(catalogue->albums.size()),
         LoadMoreSteps{"albums_load_more",
                       200,
                       [&] { browser.scrollBrowserToBottom(); },
                       [&](const QString &display) {
                           reporter.showNotice(Cp1251("Это не ошибка!"), displayNotice + ToCp1251(display));
                           browser.runPageScript("photos.loadAlbums();");
                       },
                       {}},
         true});
    // The comments variant's last step is a wheel step of 10 under the pointer.
    variants.push_back({"album comments", catalogue->albums[0] + "?act=comments#photos_load_more", "photos_container",
                        catalogue->comments,
                        LoadMoreSteps{"photos_load_more", 100, {}, {}, [&] { browser.scrollUnderCursor(10); }}, false});
    variants.push_back({"topic posts", catalogue->topics[0] + "#bt_load_more", "bt_rows", catalogue->posts,
                        LoadMoreSteps{"bt_load_more", 100, {}, {}, {}}, false});

    for (const Variant &v : variants) {
        browser.openPage(url(v.path));
        ASSERT_FALSE(browser.lastLoadFailed()) << v.caller;
        // Without this check, a cycle that found the list already whole would pass without loading
        // anything.
        ASSERT_LT(itemsIn(v.container), v.total) << v.caller << ": the list must be longer than a portion";
        // The album list is navigated to once more at its own address, fragment included, which
        // keeps the current document.
        if (v.navigateAgain)
            browser.navigateTo(browser.pageAddress());

        // Each variant must finish with its whole list, stop its pulse timer and leave the page
        // visible to the engine.
        EXPECT_EQ(cycle->loadMoreCycle(v.steps), CycleResult::Completed) << v.caller;
        EXPECT_EQ(itemsIn(v.container), v.total) << v.caller;
        EXPECT_FALSE(cycle->pulseTimer().isActive()) << v.caller;
        EXPECT_EQ(rig->js("document.visibilityState").toString(), "visible") << v.caller;
    }
    // The album list's passes reported the display of the element while it was visible.
    EXPECT_GE(rig->reporter.count("Это не ошибка!"), 1);
    EXPECT_EQ(rig->reporter.count("Ошибка при обращении к элементу!"), 0);
}

// Each variant test runs twice, in a minimised window and with no window; the lambda gives the
// instances their names.
INSTANTIATE_TEST_SUITE_P(Views, DemoLoadMoreShown, ::testing::Values(Shown::InWindow, Shown::NoWindow),
                         [](const ::testing::TestParamInfo<Shown> &variant) {
                             return std::string(variant.param == Shown::InWindow ? "MinimisedWindow" : "NoWindow");
                         });

// A cycle whose pulse requests a stop: it reads the stop at its first pulse, returns Abandoned
// with the list still short, and leaves the timer running for TearDown to stop.
TEST_F(DemoLoadMore, AStopReadAtAPulseAbandonsTheCycleAndLeavesThePulseRunning) {
    cycle = std::make_unique<PulsedLoadMore>(
        *rig->browser, rig->pump, stop, rig->reporter, [this] { stop.requested = true; },
        [this] { return rig->browser->documentSize(); }, LoadMoreLimits{bound});
    rig->browser->openPage(url(catalogue->topics[0] + "#bt_load_more"));

    EXPECT_EQ(cycle->loadMoreCycle(LoadMoreSteps{"bt_load_more", 100, {}, {}, {}}), CycleResult::Abandoned);
    EXPECT_TRUE(cycle->pulseTimer().isActive());
    EXPECT_EQ(cycle->pulses(), 1);
    EXPECT_LT(itemsIn("bt_rows"), catalogue->posts);
}

TEST_F(DemoLoadMore, APageThatNeverFinishesEndsAtTheBound) {
    struct Case {
        const char *what;
        int album;
        const char *notice;
    };
    const Case cases[] = {
        {"portions never come", 1,
         "Страница не менялась 6 с, элемент \"photos_load_more\" не скрыт: загрузка закончена"},
        {"no load-more element", 2, "Элемент \"photos_load_more\" не найден за 6 с: загрузка закончена"},
    };
    // Lowered before SetUp is called again, because the cycle reads the bound only when it is
    // built.
    bound = 6000;
    for (const Case &c : cases) {
        // A fresh rig for each case, so the reporter holds only this case's single notice.
        SetUp();
        rig->browser->openPage(url(catalogue->albums[c.album] + "?act=comments#photos_load_more"));
        EXPECT_EQ(cycle->loadMoreCycle(LoadMoreSteps{"photos_load_more", 100, {}, {}, {}}), CycleResult::Cut) << c.what;
        EXPECT_FALSE(cycle->pulseTimer().isActive()) << c.what;
        ASSERT_EQ(rig->reporter.shown.size(), 1u) << c.what;
        EXPECT_EQ(rig->reporter.shown[0].second, Cp1251(c.notice)) << c.what;
    }
}

} // namespace
} // namespace quorrel::test
