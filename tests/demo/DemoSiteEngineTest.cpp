// The demo site in the real web engine, offscreen, driven the way the program drives the site:
// long lists load to their end and only then hide their load-more element, and the engine's own
// serialisation of the pages still carries every value the program reads.

#include "PageReading.h"
#include "support/DemoSite.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <map>
#include <memory>

using namespace quorrel::test;

namespace {

// One offscreen view as small as the program's, loading no images, as the program does not.
class Engine {
public:
    // Shown so the page is laid out at this size; the scrolls the test drives move within it.
    Engine() {
        view_.resize(534, 97);
        view_.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        view_.show();
    }

    // Waits in a local event loop for loadFinished or 120 s and returns the reported success,
    // which is false on timeout. The disconnect keeps later loadFinished signals, from navigations
    // the test starts by script, away from this lambda's references to locals.
    bool load(const QString &url) {
        QEventLoop loop;
        bool ok = false;
        const auto connection = QObject::connect(view_.page(), &QWebEnginePage::loadFinished, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        view_.page()->load(QUrl(url));
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return ok;
    }

    // Waits up to 60 s for the script's result, which is kept in an object the callback shares. On
    // timeout the QVariant is invalid, so toString() is empty and toInt() is 0.
    QVariant js(const QString &code) {
        struct Result {
            QVariant value;
            bool done = false;
        };
        auto result = std::make_shared<Result>();
        QEventLoop loop;
        view_.page()->runJavaScript(code, [result, &loop](const QVariant &v) {
            result->value = v;
            result->done = true;
            loop.quit();
        });
        // The loop is entered only if the callback has not run yet, since a quit issued before
        // exec() would not end it.
        if (!result->done) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return result->value;
    }

    std::string html(const QString &code) { return js(code).toString().toUtf8().toStdString(); }

    static void pump(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    QWebEngineView view_;
};

// The 2 s renavigation comes from the loop below assigning the address again every 20 passes of
// 100 ms.
enum class Drive {
    Renavigate,          // the same address with the fragment again every 2 s
    RenavigateAndScroll, // that, and a 10-pixel scroll every 100 ms
    LoadAlbums,          // that, and every 500 ms a scroll to the bottom and photos.loadAlbums()
};

} // namespace

// With portions of 20 arriving 100 ms apart, the 200 comments take ten portions, and the element
// must stay shown until the last one. The board expects 46 rows for 45 topics because the first
// topic is linked twice.
TEST(DemoSiteInTheEngine, LongListsLoadToTheEndAndOnlyThenHideTheirElement) {
    DemoSite site({"--albums", "50", "--topics", "45", "--comments", "200", "--posts", "60", "--portion", "20",
                   "--portion-delay-ms", "100"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const struct {
        QString address;
        QString element, container, itemMarker;
        int expected;
        Drive drive;
    } cases[] = {
        {"album-1_100001?act=comments#photos_load_more", "photos_load_more", "photos_container", "id=\"pv_comment-",
         200, Drive::RenavigateAndScroll},
        {"topic-1_200001#bt_load_more", "bt_load_more", "bt_rows", "id=\"post-", 60, Drive::Renavigate},
        {"board1#blst_load_more", "blst_load_more", "blst_cont", "class=\"blst_title\"", 46, Drive::Renavigate},
        {"albums-1#albums_load_more", "albums_load_more", "photos_albums_container", "id=\"album-", 50,
         Drive::LoadAlbums},
    };
    Engine engine;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QString address = site.url(c.address);
        ASSERT_TRUE(engine.load(address));
        // The mark survives only if every navigation below stays within the page; a full reload
        // would drop it, which the last check catches.
        engine.js("window.demoTestMark = 42;");
        const QString display = "document.getElementById('" + c.element + "').style.display";
        // Splitting at the item marker yields one more piece than there are items. Single quotes
        // in the marker are escaped so it cannot end the script's string literal.
        const QString count = "document.getElementById('" + c.container + "').innerHTML.split('" +
                              QString(c.itemMarker).replace("'", "\\'") + "').length - 1";
        EXPECT_EQ(engine.js(display).toString(), "");

        // Several times what the lists need; the loop ends as soon as the page hides its element.
        for (int pass = 0; pass < 1200 && engine.js(display).toString() != "none"; ++pass) {
            // Each pass lasts at least 100 ms, and a LoadAlbums pass 500 ms, so the cap of 1200
            // passes waits two minutes or more.
            switch (c.drive) {
            case Drive::LoadAlbums:
                engine.js("window.scrollTo(0, document.body.scrollHeight); photos.loadAlbums();");
                Engine::pump(400);
                break;
            case Drive::RenavigateAndScroll:
                engine.js("window.scrollBy(0, 10);");
                break;
            case Drive::Renavigate:
                break;
            }
            Engine::pump(100);
            // On passes 19, 39, 59 and onward, the same address, fragment included, is assigned
            // again.
            if (pass % 20 == 19)
                engine.js("location.href = '" + address + "';");
        }
        EXPECT_EQ(engine.js(display).toString(), "none");
        EXPECT_EQ(engine.js(count).toInt(), c.expected);
        EXPECT_EQ(engine.js("window.demoTestMark").toInt(), 42) << "the page was reloaded";
    }
}

// Values are read from the engine's DOM after loading, not from the bytes the site sent. Stable
// sorting by page lets each page load once, while readings of one page keep their order.
TEST(DemoSiteInTheEngine, TheEnginesSerialisationCarriesEveryValueTheProgramReads) {
    DemoSite site({"--albums", "3", "--topics", "3", "--portion", "50"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
    ASSERT_FALSE(catalogue.isEmpty());
    auto readings = quorrel::test::readings(catalogue, "127.0.0.1:" + std::to_string(site.port()));
    ASSERT_GT(readings.size(), 100u);
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading &a, const Reading &b) { return a.page < b.page; });

    Engine engine;
    std::string loaded;
    std::map<std::string, std::string> htmlOf; // by element, for the page loaded
    for (const Reading &r : readings) {
        SCOPED_TRACE(r.what + " on " + r.page + " " + r.element);
        if (r.page != loaded) {
            ASSERT_TRUE(engine.load(site.url(QString::fromStdString(r.page))));
            loaded = r.page;
            htmlOf.clear();
        }
        // An empty element name means the whole document; each element's HTML is fetched once per
        // page load.
        if (!htmlOf.count(r.element))
            htmlOf[r.element] = engine.html(r.element.empty() ? QString("document.documentElement.innerHTML")
                                                              : "document.getElementById('" +
                                                                    QString::fromStdString(r.element) + "').innerHTML");
        ASSERT_FALSE(htmlOf[r.element].empty());
        EXPECT_EQ(r.read(htmlOf[r.element]), r.expected);
    }
}
