// The list builders on the real web engine against the demo site, with no window at all (the
// browser needs none to lay pages out): the community's albums and topics with their titles, as
// the site lists them. Built once per community variant (group or public,
// QUORREL_COMMUNITY_VARIANT): the site address is fixed for a process.

#include "catalogue/ListBuilder.h"
#include "engine/WebEngineBrowser.h"
#include "site/EventLoopPump.h"
#include "site/PulsedLoadMore.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/DemoSite.h"
#include "support/FakeSite.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace quorrel::test {
namespace {

struct Expected {
    std::vector<std::string> items;
    std::vector<std::string> titles; // as text, character references resolved, Windows-1251
};

// The site's own account of what it lists: items in list order, titles as text.
Expected FromCatalogue(const QJsonObject &catalogue, const char *itemsKey, const char *listKey, const char *titleKey) {
    std::map<QString, QString> titles;
    for (const QJsonValue &entry : catalogue[QLatin1String(listKey)].toArray())
        titles[entry[QLatin1String("item")].toString()] = entry[QLatin1String(titleKey)].toString();
    Expected expected;
    for (const QJsonValue &item : catalogue[QLatin1String(itemsKey)].toArray()) {
        expected.items.push_back(ToCp1251(item.toString()));
        expected.titles.push_back(ToCp1251(titles[item.toString()]));
    }
    return expected;
}

TEST(CatalogueOnEngine, ListsAlbumsAndTopicsWithTheirTitles) {
    const QString variant = QStringLiteral(QUORREL_COMMUNITY_VARIANT);
    DemoSite site(
        {"--albums", "7", "--topics", "6", "--portion", "3", "--portion-delay-ms", "50", "--group-variant", variant});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    qputenv("QUORREL_SITE", site.base().toUtf8());
    ASSERT_EQ(SiteBase(), site.base().toStdString());
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
    ASSERT_FALSE(catalogue.isEmpty());
    ASSERT_EQ(catalogue["group"]["variant"].toString(), variant);
    const std::string community = ToCp1251(catalogue["group"]["name"].toString());

    EventLoopPump pump;
    FakeReporter reporter;
    FakeHost stop;
    WebEngineBrowser browser(pump, reporter);
    PulsedLoadMore loadMore(browser, pump, stop, reporter, nullptr, [&browser] { return browser.documentSize(); });
    QTemporaryDir folder;
    RegistryStore store(folder.filePath(QStringLiteral("registry.sqlite")));
    RunProtocol protocol(store);
    CatalogueServices services{browser, loadMore, protocol, reporter, pump, 200};

    const CatalogueList albums = BuildList(services, CommentKind::Album, community);
    const Expected expectedAlbums = FromCatalogue(catalogue, "albumItems", "albums", "title");
    EXPECT_FALSE(albums.abandoned);
    EXPECT_EQ(albums.items.size(), 7u); // more than one portion: the load-more cycle did its work
    EXPECT_EQ(albums.items, expectedAlbums.items);
    EXPECT_EQ(albums.titles, expectedAlbums.titles);
    EXPECT_EQ(browser.pageAddress(),
              SiteBase() + "albums-" + ToCp1251(catalogue["group"]["owner"].toString()) + "#albums_load_more");

    const CatalogueList topics = BuildList(services, CommentKind::Topic, community);
    const Expected expectedTopics = FromCatalogue(catalogue, "topicItems", "topics", "title");
    EXPECT_FALSE(topics.abandoned);
    EXPECT_EQ(topics.items.size(), 7u);
    EXPECT_EQ(topics.items, expectedTopics.items); // the first topic is linked twice on the board
    EXPECT_EQ(topics.titles, expectedTopics.titles);

    for (const CatalogueList *list : {&albums, &topics})
        for (size_t i = 0; i < list->items.size(); ++i)
            EXPECT_EQ(RunProtocol(store).title(list->items[i]), list->titles[i]);
    // Only the notices of a run that went well.
    for (const auto &[heading, detail] : reporter.shown)
        EXPECT_EQ(heading, Cp1251("Это не ошибка!")) << detail.substr(0, 200);
}

} // namespace
} // namespace quorrel::test
