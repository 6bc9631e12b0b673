#include "CatalogueFixture.h"
#include "support/FakeSiteApi.h"

#include "catalogue/ApiListBuilder.h"
#include "text/Cp1251.h"

namespace quorrel::test {
namespace {

class ApiListTest : public CatalogueTest {
protected:
    ApiListTest() {
        api.group = {7, QStringLiteral("mygroup"), QStringLiteral("Группа"), false};
        api.albumList = {{300, QStringLiteral("Лето \"2012\" & море")}, {100, QString()}, {200, QStringLiteral("Ещё")}};
        api.topicList = {{20, QStringLiteral("Закреплённая")}, {10, QStringLiteral("Правила & советы")}};
    }
    FakeSiteApi api;
};

// Items as the page lists them ("album-" / "topic-" and the owner, -group, with its minus sign
// taken for the dash), in the API's order, which is the page's; titles as text in Windows-1251,
// the item itself for a list entry without one, each stored.
TEST_F(ApiListTest, ListsAreTheItemsAndTitlesOfTheListPages) {
    const struct {
        CommentKind kind;
        std::string address;
        std::vector<std::string> items;
        std::vector<std::string> titles; // UTF-8
    } cases[] = {
        {CommentKind::Album,
         "albums-7",
         {"album-7_300", "album-7_100", "album-7_200"},
         {"Лето \"2012\" & море", "album-7_100", "Ещё"}},
        {CommentKind::Topic, "board7", {"topic-7_20", "topic-7_10"}, {"Закреплённая", "Правила & советы"}},
    };
    for (const auto &c : cases) {
        const CatalogueList list = BuildApiList(api, *protocol, reporter, c.kind, "mygroup");
        EXPECT_FALSE(list.abandoned);
        EXPECT_FALSE(list.cut);
        EXPECT_TRUE(list.listingBegun);
        EXPECT_EQ(list.address, c.address);
        EXPECT_EQ(list.items, c.items);
        ASSERT_EQ(list.titles.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(list.titles[i], Cp1251(c.titles[i])) << i;
            EXPECT_EQ(StoredTitle(c.items[i]), Cp1251(c.titles[i])) << i;
        }
    }
    EXPECT_TRUE(reporter.shown.empty());
}

// A character the store's Windows-1251 cannot hold becomes "?".
TEST_F(ApiListTest, TitlesOutsideWindows1251AreStoredWithAQuestionMark) {
    api.albumList = {{1, QStringLiteral("Фото \U0001F600")}};
    const CatalogueList list = BuildApiList(api, *protocol, reporter, CommentKind::Album, "mygroup");
    EXPECT_EQ(list.titles, std::vector<std::string>{Cp1251("Фото ?")});
}

// The API's failures reach the run as they came; the list shows how far the builder got.
TEST_F(ApiListTest, FailuresEscapeWithTheListAsFarAsItGot) {
    const struct {
        const char *method;
        const char *address;
    } cases[] = {{"community", ""}, {"albums", "albums-7"}};
    for (const auto &c : cases) {
        api.failingMethod = c.method;
        api.failure.emplace(api::kGroupAccessDenied, "закрыто");
        CatalogueList list;
        list.items = {"stale"};
        EXPECT_THROW(BuildApiList(api, *protocol, reporter, CommentKind::Album, "mygroup", list), api::ApiFailure);
        EXPECT_EQ(list.address, c.address) << c.method;
        EXPECT_TRUE(list.items.empty()) << c.method;
        EXPECT_FALSE(list.listingBegun) << c.method;
    }
}

} // namespace
} // namespace quorrel::test
