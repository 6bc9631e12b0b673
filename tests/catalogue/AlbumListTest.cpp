#include "CatalogueFixture.h"

#include "catalogue/ListBuilder.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"

#include <map>

namespace quorrel::test {
namespace {

const std::string kCommunity = "club12";
const std::string kLoadAlbums = "photos.loadAlbums();";

struct FakeAlbum {
    enum Kind { Titled, Untitled, NoOwnElement };
    std::string id;
    std::string title; // UTF-8, as the page
    Kind kind = Titled;
};

// Inner HTML of an album's own element. Titles with blanks or Cyrillic letters come quoted in
// both forms, as they do from a browser.
std::string AlbumInner(Form form, const FakeAlbum &album) {
    const std::string cover = Tag(form, "span", {{"class", "cover"}}, "12");
    if (album.kind == FakeAlbum::Untitled)
        return Tag(form, "div", {{"class", "ge_photos_album"}}, "\r\n" + cover);
    return Tag(form, "div", {{"class", "ge_photos_album fl_l"}, {"title", album.title}}, cover);
}

// The community's album block, linking to the owner's album list in one of its two shapes
// (marker 1 or 2), or without such a link (0).
std::string AlbumBlock(Form form, const std::string &owner, int shape) {
    const std::string caption = "Фотоальбомы";
    if (shape == 1)
        return Tag(form, "div", {{"class", "module_header"}},
                   Tag(form, "a",
                       {{"onmouseover", "this.parentNode.parentNode.href='/albums-" + owner + "'"},
                        {"href", "/albums-" + owner}},
                       caption));
    if (shape == 2)
        return Tag(form, "a", {{"onclick", "return nav.go(this, event)"}, {"href", "/albums-" + owner}}, caption);
    return Tag(form, "a", {{"href", "/photos"}}, caption);
}

class AlbumTest : public CatalogueTest {
protected:
    void AddCommunity(const std::map<std::string, std::string> &elements) {
        // The community's column makes it the community's page, blocks or not.
        FakePage &page = browser.pages[SiteBase() + kCommunity];
        page.elements = elements;
        page.elements["group_wide"] = "";
    }
    FakePage &AddAlbumPage(Form form, const std::string &owner, const std::vector<FakeAlbum> &albums) {
        FakePage &page = browser.pages[SiteBase() + "albums-" + owner];
        std::string container;
        for (const FakeAlbum &album : albums) {
            const std::string inner = AlbumInner(form, album);
            container += Tag(form, "div", {{"id", "album-" + album.id}, {"class", "photo_row"}}, inner);
            if (album.kind != FakeAlbum::NoOwnElement)
                page.elements["album-" + album.id] = inner;
        }
        page.elements["photos_albums_container"] = container;
        page.elements["albums_load_more"] = Tag(form, "a", {{"class", "more"}}, "Ещё");
        page.display["albums_load_more"] = QStringLiteral("block");
        return page;
    }
    // Details of the messages shown under this heading.
    std::vector<std::string> Details(const std::string &headingUtf8) const {
        std::vector<std::string> details;
        for (const auto &[heading, detail] : reporter.shown)
            if (heading == Cp1251(headingUtf8))
                details.push_back(detail);
        return details;
    }
};

class AlbumForms : public AlbumTest, public testing::WithParamInterface<Form> {};

TEST_P(AlbumForms, ListsEveryAlbumInPageOrderWithItsTitle) {
    const Form form = GetParam();
    const std::string block = AlbumBlock(form, "12", 1);
    AddCommunity({{"group_albums", block}});
    AddAlbumPage(form, "12", {{"12_101", "Лето в лагере"}, {"12_7", "Зима"}, {"12_55", "Выпуск 2011 года"}});
    loadMore.visiblePasses = 2;
    StoreTitle("album-12_7", "stale");
    StoreTitle("album-99_1", "older run");

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    EXPECT_FALSE(list.abandoned);
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(list.address, "albums-12"); // the fragment and the site's base left out
    const std::vector<std::string> items{"album-12_101", "album-12_7", "album-12_55"};
    const std::vector<std::string> titles{Cp1251("Лето в лагере"), Cp1251("Зима"), Cp1251("Выпуск 2011 года")};
    EXPECT_EQ(list.items, items);
    EXPECT_EQ(list.titles, titles);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(StoredTitle(items[i]), titles[i]) << items[i];
    EXPECT_EQ(StoredTitle("album-99_1"), "older run");

    // The list page is pushed to its fragment a second time before the cycle; every pass scrolls
    // to the bottom and, while the element shows, calls the page's album loader again.
    const std::string listPage = SiteBase() + "albums-12#albums_load_more";
    EXPECT_EQ(browser.opened, (std::vector<std::string>{SiteBase() + kCommunity, listPage, listPage}));
    EXPECT_EQ(browser.pageAddress(), listPage);
    EXPECT_EQ(browser.scripts, std::vector<std::string>(3, kLoadAlbums));
    EXPECT_EQ(browser.scrollsToBottom, 3);
    EXPECT_EQ(host.sleptMs, 100);
    EXPECT_GE(host.pumps, 1);
    EXPECT_EQ(loadMore.elements, std::vector<std::string>{"albums_load_more"});
    EXPECT_EQ(loadMore.pauses, std::vector<int>{kDelayMs});
    const Message visible = Msg("Это не ошибка!", Cp1251("Стиль дсплэй у элемента \"albums_load_more\" = block"));
    EXPECT_EQ(reporter.shown,
              (std::vector<Message>{Msg("Это не ошибка!", Cp1251("Список альбомов:" + block)), visible, visible}));
}

TEST_P(AlbumForms, EmptyContainerIsReported) {
    AddCommunity({{"group_albums", AlbumBlock(GetParam(), "12", 2)}});
    FakePage &page = AddAlbumPage(GetParam(), "12", {});
    const std::string empty = Tag(GetParam(), "div", {{"class", "no_albums"}}, "Нет альбомов");
    page.elements["photos_albums_container"] = empty;

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(Details("Пустой элемент \"photos_albums_container\"!"), std::vector<std::string>{Cp1251(empty)});
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AlbumForms, testing::Values(Form::Usual, Form::Engine), FormName);

// Which block leads to which album list page.
struct BlockCase {
    const char *name;
    int publicShape;       // -1: no public block; else the link shape (0 = no owner link)
    int groupShape;        // the same for the group block
    const char *listOwner; // owner of the list page opened, nullptr when none is
};

const BlockCase kBlockCases[] = {
    {"PublicOnly", 1, -1, "34"},          {"GroupOnly", -1, 2, "12"},   {"GroupWinsOverPublic", 1, 2, "12"},
    {"BlockWithoutOwnerLink", -1, 0, ""}, {"NoBlock", -1, -1, nullptr},
};

class AlbumBlocks : public AlbumTest, public testing::WithParamInterface<std::tuple<Form, BlockCase>> {};

TEST_P(AlbumBlocks, OwnerComesFromTheRightBlock) {
    const auto [form, c] = GetParam();
    std::map<std::string, std::string> blocks;
    if (c.publicShape >= 0)
        blocks["public_albums"] = AlbumBlock(form, "34", c.publicShape);
    if (c.groupShape >= 0)
        blocks["group_albums"] = AlbumBlock(form, "12", c.groupShape);
    AddCommunity(blocks);
    AddAlbumPage(form, "34", {{"34_1", "Публичный альбом"}});
    AddAlbumPage(form, "12", {{"12_1", "Альбом группы"}});
    AddAlbumPage(form, "", {{"0_1", "Что показала страница"}});

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    const std::string block = blocks.count("group_albums") ? blocks["group_albums"] : blocks["public_albums"];
    std::vector<Message> expected{Msg("Это не ошибка!", Cp1251("Список альбомов:" + block))};
    std::vector<std::string> opened{SiteBase() + kCommunity};
    std::vector<std::string> items;
    if (c.listOwner != nullptr) {
        const std::string listPage = SiteBase() + "albums-" + c.listOwner + "#albums_load_more";
        opened.insert(opened.end(), {listPage, listPage});
        if (*c.listOwner == '\0') {
            expected.push_back(Msg("Ошибка определения идентификатора альбома!", Cp1251(block)));
            items.push_back("album-0_1");
        } else {
            items.push_back("album-" + std::string(c.listOwner) + "_1");
        }
    } else {
        // Without a block the container is looked for on the community page, which has none.
        expected.push_back(Msg("Ошибка при обращении к элементу!", "photos_albums_container"));
    }
    EXPECT_EQ(browser.opened, opened);
    EXPECT_EQ(list.items, items);
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(reporter.shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AlbumBlocks,
                         testing::Combine(testing::Values(Form::Usual, Form::Engine), testing::ValuesIn(kBlockCases)),
                         [](const auto &paramInfo) {
                             return FormName({std::get<0>(paramInfo.param), 0}) + std::get<1>(paramInfo.param).name;
                         });

// How an album's own element gives its title.
struct TitleCase {
    const char *name;
    FakeAlbum::Kind kind;
    const char *title;    // UTF-8
    const char *expected; // UTF-8; nullptr: the item itself
    bool reported;        // the missing-title message is shown
};

const TitleCase kTitleCases[] = {
    {"Cyrillic", FakeAlbum::Titled, "Лето 2011", "Лето 2011", false},
    {"CrLfRemoved", FakeAlbum::Titled, "Лето\r\n2011 и\r\nосень", "Лето2011 иосень", false},
    {"LoneBreaksStay", FakeAlbum::Titled, "Лето\r2011\nосень", "Лето\r2011\nосень", false},
    {"ReferencesResolved", FakeAlbum::Titled, "Tom &amp; Jerry &quot;2&quot; &#39;3&#39;", "Tom & Jerry \"2\" '3'",
     false},
    {"NoTitle", FakeAlbum::Untitled, "", nullptr, true},
    {"NoOwnElement", FakeAlbum::NoOwnElement, "Лето", nullptr, false},
};

class AlbumTitles : public AlbumTest, public testing::WithParamInterface<std::tuple<Form, TitleCase>> {};

TEST_P(AlbumTitles, TitleIsTheAttributeOrTheItem) {
    const auto [form, c] = GetParam();
    AddCommunity({{"group_albums", AlbumBlock(form, "12", 1)}});
    const FakeAlbum album{"12_5", c.title, c.kind};
    AddAlbumPage(form, "12", {album});

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    const std::string expected = c.expected ? Cp1251(c.expected) : "album-12_5";
    EXPECT_EQ(list.items, std::vector<std::string>{"album-12_5"});
    EXPECT_EQ(list.titles, std::vector<std::string>{expected});
    EXPECT_EQ(StoredTitle("album-12_5"), expected);
    std::vector<std::string> reported;
    if (c.reported) // the element's HTML, CR LF removed
        reported.push_back(
            Tag(form, "div", {{"class", "ge_photos_album"}}, Tag(form, "span", {{"class", "cover"}}, "12")));
    EXPECT_EQ(Details("Ошибка при определении названия альбома!"), reported);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AlbumTitles,
                         testing::Combine(testing::Values(Form::Usual, Form::Engine), testing::ValuesIn(kTitleCases)),
                         [](const auto &paramInfo) {
                             return FormName({std::get<0>(paramInfo.param), 0}) + std::get<1>(paramInfo.param).name;
                         });

TEST_F(AlbumTest, StopWhileTheListLoadsTouchesNothing) {
    AddCommunity({{"group_albums", AlbumBlock(Form::Engine, "12", 1)}});
    AddAlbumPage(Form::Engine, "12", {{"12_101", "A B"}, {"12_7", "C D"}});
    StoreTitle("album-12_101", "from before");
    loadMore.result = CycleResult::Abandoned;

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    EXPECT_TRUE(list.abandoned);
    EXPECT_FALSE(list.listingBegun);
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.titles.empty());
    EXPECT_EQ(StoredTitle("album-12_101"), "from before");
    EXPECT_EQ(StoredTitle("album-12_7"), "<none>");
    EXPECT_EQ(reporter.shown.size(), 1u); // only the block notice that came before the cycle
}

// The page stopped growing before it hid its load-more element: the caller may build it again.
TEST_F(AlbumTest, AListThatStoppedGrowingIsListedAsFarAsItGotAndSaysItIsCut) {
    for (const CycleResult result : {CycleResult::Completed, CycleResult::Cut}) {
        AddCommunity({{"group_albums", AlbumBlock(Form::Engine, "12", 1)}});
        AddAlbumPage(Form::Engine, "12", {{"12_101", "A B"}, {"12_7", "C D"}});
        loadMore.result = result;
        const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);
        EXPECT_EQ(list.cut, result == CycleResult::Cut);
        EXPECT_FALSE(list.abandoned);
        ASSERT_EQ(list.items.size(), 2u);
        EXPECT_EQ(list.items[0], "album-12_101");
    }
}

// Identifiers become file names in the output folder: one that would reach outside it or cannot
// be a file name is left out, and said so.
TEST_F(AlbumTest, IdentifiersThatCannotBeFileNamesAreRefused) {
    AddCommunity({{"group_albums", AlbumBlock(Form::Engine, "12", 1)}});
    AddAlbumPage(Form::Engine, "12",
                 {{"12_1", "A B"},
                  {"../../x", "C D"},
                  {"12/3", "E F"},
                  {"12\\3", "G H"},
                  {"1\t2", "I J"},
                  {"12..", "K L"},
                  {"12_5", "M N"}});

    const CatalogueList list = BuildList(*services, CommentKind::Album, kCommunity);

    EXPECT_EQ(list.items, (std::vector<std::string>{"album-12_1", "album-12_5"}));
    EXPECT_EQ(list.titles, (std::vector<std::string>{"A B", "M N"}));
    EXPECT_EQ(RefusedItems(reporter),
              (std::vector<std::string>{"album-../../x", "album-12/3", "album-12\\3", "album-1\t2", "album-12.."}));
    EXPECT_EQ(StoredTitle("album-../../x"), "<none>");
}

// A failing element look-up in each step: the steps with handlers report and go on; the listing
// step has none, so its failure reaches the caller with the list as far as it got.
struct FailureCase {
    const char *name;
    const char *failOn;
    std::vector<std::string> reported; // details of "Ошибка при обращении к элементу!"
    bool escapes;
    std::vector<std::string> items;
    size_t titles;
};

const FailureCase kFailureCases[] = {
    {"CommunityBlock", "group_albums", {"albums_load_more", "photos_albums_container"}, false, {}, 0},
    {"loadMoreCycle", "albums_load_more", {"albums_load_more"}, false, {"album-12_1", "album-12_2", "album-12_3"}, 3},
    {"Container", "photos_albums_container", {"photos_albums_container"}, false, {}, 0},
    {"AlbumElement", "album-12_2", {}, true, {"album-12_1", "album-12_2", "12_3"}, 1},
};

class AlbumFailures : public AlbumTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AlbumFailures, HandledWhereTheStepHasAHandler) {
    const FailureCase &c = GetParam();
    AddCommunity({{"group_albums", AlbumBlock(Form::Usual, "12", 1)}});
    AddAlbumPage(Form::Usual, "12", {{"12_1", "A B"}, {"12_2", "C D"}, {"12_3", "E F"}});
    browser.failOn = c.failOn;

    CatalogueList list;
    bool escaped = false;
    try {
        BuildList(*services, CommentKind::Album, kCommunity, list);
    } catch (const Error &) {
        escaped = true;
    }

    EXPECT_EQ(escaped, c.escapes);
    EXPECT_EQ(Details("Ошибка при обращении к элементу!"), c.reported);
    EXPECT_EQ(list.items, c.items);
    ASSERT_EQ(list.titles.size(), c.titles);
    for (size_t i = 0; i < c.titles; ++i)
        EXPECT_EQ(StoredTitle(list.items[i]), list.titles[i]);
    if (c.escapes) {
        EXPECT_EQ(StoredTitle("album-12_2"), "<none>");
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AlbumFailures, testing::ValuesIn(kFailureCases),
                         [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace quorrel::test
