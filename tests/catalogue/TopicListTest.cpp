/*
 * Tests how a community's topic list is built against fake pages. The community page, marked by
 * its `group_wide` column, carries a topic block whose link names the board. The board page's
 * `blst_cont` container holds the topic links, and each link's id becomes the item `topic-<id>`
 * while its text becomes the title, which is also stored. `TopicTest` fills `browser.pages` under
 * site addresses before `BuildList` runs. Each test then checks what was opened, what `reporter`
 * showed, what the load-more fake was given and which titles were stored. Most cases run once for
 * each markup form that `Tag` writes.
 */
#include "CatalogueFixture.h"

#include "catalogue/ListBuilder.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"

#include <map>

namespace quorrel::test {
namespace {

// The community's address under `SiteBase()`. Its number need not match the board that its block
// links to: the board comes only from the block, as `TopicBlocks` shows with board 34.
const std::string kCommunity = "public12";

// One topic link on the board; its id goes into the href as `/topic-<id>`.
struct TopicLink {
    std::string id;
    std::string text;            // link text, UTF-8 as the page
    bool extraAttribute = false; // an attribute after href: the title marker no longer fits
};

std::string LinkHtml(Form form, const TopicLink &link) {
    Attributes attributes{
        {"class", "blst_title"}, {"onclick", "return nav.go(this, event)"}, {"href", "/topic-" + link.id}};
    // `push_back` puts the extra attribute last, after href. `TitleMarkerDoesNotFit` expects such
    // a link to be listed with the item as its title and reported once as an empty container.
    if (link.extraAttribute)
        attributes.push_back({"data-pinned", "1"});
    // Each link sits in a row of its own, and the board's container is these rows concatenated in
    // order.
    return Tag(form, "div", {{"class", "blst_row"}}, Tag(form, "a", attributes, link.text));
}

// The community's discussion block, linking to its board, or without such a link.
std::string TopicBlock(Form form, const std::string &board, bool withLink = true) {
    const std::string caption = "Обсуждения";
    // Without a board link the block keeps its caption, but its href names no board.
    // `BlockWithoutBoardLink` expects the empty board `SiteBase()+"board"` to be opened, together
    // with an identifier error that shows the block.
    if (!withLink)
        return Tag(form, "a", {{"href", "/topics"}}, caption);
    // The board number appears both in the onmouseout script and in the href.
    return Tag(
        form, "div", {{"class", "module_header"}},
        Tag(form, "a",
            {{"onmouseout", "this.parentNode.parentNode.href='/board" + board + "'"}, {"href", "/board" + board}},
            caption));
}

// Fixture helpers that place the community and board pages in the fake browser and read back the
// reporter's details.
class TopicTest : public CatalogueTest {
protected:
    void AddCommunity(const std::map<std::string, std::string> &elements) {
        // The community's column makes it the community's page, blocks or not.
        FakePage &page = browser.pages[SiteBase() + kCommunity];
        page.elements = elements;
        // Set after the caller's map is copied in, so the column is present even when the caller
        // passes no blocks or a map without it.
        page.elements["group_wide"] = "";
    }
    // The board page; returns its container's HTML.
    std::string AddBoard(Form form, const std::string &board, const std::vector<TopicLink> &links) {
        // With an empty board the key is `SiteBase()+"board"`, the page that a block without a
        // board link leads to.
        FakePage &page = browser.pages[SiteBase() + "board" + board];
        std::string container;
        for (const TopicLink &link : links)
            container += LinkHtml(form, link);
        page.elements["blst_cont"] = container;
        // The load-more element the board is opened at. The first test expects the load-more fake
        // to be given exactly this id.
        page.elements["blst_load_more"] = Tag(form, "a", {{"class", "more"}}, "Ещё");
        // Returned so that tests can compare it with the reporter's detail, which is this HTML in
        // CP1251.
        return container;
    }
    // Collects, in the order they were shown, the details of every message whose heading equals
    // the given UTF-8 heading converted to CP1251, since the reporter holds CP1251 text.
    std::vector<std::string> Details(const std::string &headingUtf8) const {
        std::vector<std::string> details;
        for (const auto &[heading, detail] : reporter.shown)
            if (heading == Cp1251(headingUtf8))
                details.push_back(detail);
        return details;
    }
};

class TopicForms : public TopicTest, public testing::WithParamInterface<Form> {};

TEST_P(TopicForms, ListsEveryTopicInPageOrderWithItsTitle) {
    const Form form = GetParam();
    const std::string block = TopicBlock(form, "12");
    AddCommunity({{"group_topics", block}});
    const std::string container = AddBoard(
        form, "12", {{"12_501", "Правила группы"}, {"12_77", "Вопросы и ответы"}, {"12_9000", "Флуд"}});
    // The stale title of a listed topic must be replaced, while `topic-99_1`, which is not on the
    // board, keeps its older title.
    StoreTitle("topic-12_77", "stale");
    StoreTitle("topic-99_1", "older run");

    // The overload that returns the list; the failure tests use the one that fills a list passed
    // in.
    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    EXPECT_FALSE(list.abandoned);
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(list.address, "board12"); // the fragment and the site's base left out
    const std::vector<std::string> items{"topic-12_501", "topic-12_77", "topic-12_9000"};
    const std::vector<std::string> titles{Cp1251("Правила группы"), Cp1251("Вопросы и ответы"), Cp1251("Флуд")};
    EXPECT_EQ(list.items, items);
    EXPECT_EQ(list.titles, titles);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(StoredTitle(items[i]), titles[i]) << items[i];
    EXPECT_EQ(StoredTitle("topic-99_1"), "older run");

    // The board is opened with the load-more element's id as its fragment, and the browser stays
    // there afterwards.
    const std::string board = SiteBase() + "board12#blst_load_more";
    EXPECT_EQ(browser.opened, (std::vector<std::string>{SiteBase() + kCommunity, board}));
    EXPECT_EQ(browser.pageAddress(), board);
    // No scripts, scrolling or sleeps: loading more goes only through the load-more fake, with one
    // pause of `kDelayMs`, while the host is pumped at least once.
    EXPECT_TRUE(browser.scripts.empty());
    EXPECT_EQ(browser.scrollsToBottom, 0);
    EXPECT_EQ(host.sleptMs, 0);
    EXPECT_GE(host.pumps, 1);
    EXPECT_EQ(loadMore.elements, std::vector<std::string>{"blst_load_more"});
    EXPECT_EQ(loadMore.pauses, std::vector<int>{kDelayMs});
    // Exactly two notices, both under the same not-an-error heading: first the block's HTML, then
    // the board container's HTML.
    EXPECT_EQ(reporter.shown, (std::vector<Message>{
                                  Msg("Это не ошибка!", Cp1251("Список обсуждений:" + block)),
                                  Msg("Это не ошибка!", Cp1251("Для формирования списков обсуждений:" + container))}));
}

TEST_P(TopicForms, EmptyBoardIsReported) {
    AddCommunity({{"group_topics", TopicBlock(GetParam(), "12")}});
    AddBoard(GetParam(), "12", {});
    const std::string empty = Tag(GetParam(), "div", {{"class", "no_topics"}}, "Нет обсуждений");
    // The links are replaced after `AddBoard` by a no-topics marker. The list is empty but still
    // begun, and the marker is reported once as an empty container.
    browser.pages[SiteBase() + "board12"].elements["blst_cont"] = empty;

    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(Details("Пустой элемент \"blst_cont\"!"), std::vector<std::string>{Cp1251(empty)});
}

// `FormName` names each instance by its form.
INSTANTIATE_TEST_SUITE_P(Catalogue, TopicForms, testing::Values(Form::Usual, Form::Engine), FormName);

struct BlockCase {
    const char *name;
    bool publicBlock;
    bool groupBlock;
    bool boardLink;    // the block links to its board
    const char *board; // board opened, nullptr when none is
};

// `public_topics` alone leads to board 34, and `group_topics` is used whenever it is present. A
// block without a link opens the empty board, and no block opens nothing after the community page.
const BlockCase kBlockCases[] = {
    {"PublicOnly", true, false, true, "34"},         {"GroupOnly", false, true, true, "12"},
    {"GroupWinsOverPublic", true, true, true, "12"}, {"BlockWithoutBoardLink", false, true, false, ""},
    {"NoBlock", false, false, true, nullptr},
};

class TopicBlocks : public TopicTest, public testing::WithParamInterface<std::tuple<Form, BlockCase>> {};

TEST_P(TopicBlocks, BoardComesFromTheRightBlock) {
    const auto [form, c] = GetParam();
    std::map<std::string, std::string> blocks;
    if (c.publicBlock)
        blocks["public_topics"] = TopicBlock(form, "34", c.boardLink);
    if (c.groupBlock)
        blocks["group_topics"] = TopicBlock(form, "12", c.boardLink);
    AddCommunity(blocks);
    // All three boards always exist, so the one opened and the single item listed show which block
    // was read; the empty board holds item `0_1`.
    const std::string board34 = AddBoard(form, "34", {{"34_1", "A B"}});
    const std::string board12 = AddBoard(form, "12", {{"12_1", "C D"}});
    const std::string board = AddBoard(form, "", {{"0_1", "E F"}});

    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    // In `NoBlock` neither key is set, so `operator[]` inserts an empty string and the expected
    // notice is the heading text followed by nothing.
    const std::string block = c.groupBlock ? blocks["group_topics"] : blocks["public_topics"];
    std::vector<Message> expected{Msg("Это не ошибка!", Cp1251("Список обсуждений:" + block))};
    std::vector<std::string> opened{SiteBase() + kCommunity};
    std::vector<std::string> items;
    if (c.board != nullptr) {
        opened.push_back(SiteBase() + "board" + c.board + "#blst_load_more");
        // An empty board string, as in `BlockWithoutBoardLink`, stands for the board page whose
        // link id is `0_1`.
        const std::string id = *c.board ? std::string(c.board) + "_1" : "0_1";
        items.push_back("topic-" + id);
        if (!c.boardLink)
            expected.push_back(Msg("Ошибка определения идентификатора обсуждения!", Cp1251(block)));
        const std::string &container = *c.board == '\0' ? board : c.board == std::string("34") ? board34 : board12;
        expected.push_back(Msg("Это не ошибка!", Cp1251("Для формирования списков обсуждений:" + container)));
    }
    EXPECT_EQ(browser.opened, opened);
    EXPECT_EQ(list.items, items);
    EXPECT_TRUE(list.listingBegun);
    EXPECT_EQ(reporter.shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TopicBlocks,
                         testing::Combine(testing::Values(Form::Usual, Form::Engine), testing::ValuesIn(kBlockCases)),
                         [](const auto &paramInfo) {
                             // `FormName` is given the form with index 0, and the case's own name
                             // is appended to its result.
                             return FormName({std::get<0>(paramInfo.param), 0}) + std::get<1>(paramInfo.param).name;
                         });

// Boards whose links give titles in different ways.
struct TitleCase {
    const char *name;
    std::vector<TopicLink> links; // texts in UTF-8
    std::vector<std::string> items;
    std::vector<std::string> titles; // UTF-8; the item itself where the link gave none
    int missing;                     // how many topics had no title
};

// Markup inside the link text is kept while entity references are resolved. A topic linked twice
// is listed twice in page order. An extra attribute after href leaves that topic without a title.
// `12_11` ahead of `12_1` checks that each title goes to its own id even though one id is a prefix
// of the other.
const TitleCase kTitleCases[] = {
    {"MarkupStaysReferencesResolved",
     {{"12_1", "<b>Важно</b> &amp; срочно &quot;!&quot;"}},
     {"topic-12_1"},
     {"<b>Важно</b> & срочно \"!\""},
     0},
    {"LinkedTwice",
     {{"12_1", "Раз"}, {"12_2", "Два"}, {"12_1", "Раз"}},
     {"topic-12_1", "topic-12_2", "topic-12_1"},
     {"Раз", "Два", "Раз"},
     0},
    {"TitleMarkerDoesNotFit",
     {{"12_1", "Раз"}, {"12_2", "Два", true}},
     {"topic-12_1", "topic-12_2"},
     {"Раз", "topic-12_2"},
     1},
    {"SimilarIdentifiers",
     {{"12_11", "Одиннадцать"}, {"12_1", "Один"}},
     {"topic-12_11", "topic-12_1"},
     {"Одиннадцать", "Один"},
     0},
};

class TopicTitles : public TopicTest, public testing::WithParamInterface<std::tuple<Form, TitleCase>> {};

TEST_P(TopicTitles, TitleIsTheLinkTextOrTheItem) {
    const auto [form, c] = GetParam();
    AddCommunity({{"group_topics", TopicBlock(form, "12")}});
    const std::string container = AddBoard(form, "12", c.links);

    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    std::vector<std::string> titles;
    for (const std::string &title : c.titles)
        titles.push_back(Cp1251(title));
    EXPECT_EQ(list.items, c.items);
    EXPECT_EQ(list.titles, titles);
    for (size_t i = 0; i < c.items.size(); ++i)
        EXPECT_EQ(StoredTitle(c.items[i]), titles[i]) << c.items[i];
    // `c.missing` copies of the container, one for each topic that got the item as its title.
    EXPECT_EQ(Details("Пустой элемент \"blst_cont\"!"), std::vector<std::string>(c.missing, Cp1251(container)));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TopicTitles,
                         testing::Combine(testing::Values(Form::Usual, Form::Engine), testing::ValuesIn(kTitleCases)),
                         [](const auto &paramInfo) {
                             return FormName({std::get<0>(paramInfo.param), 0}) + std::get<1>(paramInfo.param).name;
                         });

TEST_F(TopicTest, StopWhileTheBoardLoadsTouchesNothing) {
    AddCommunity({{"group_topics", TopicBlock(Form::Usual, "12")}});
    AddBoard(Form::Usual, "12", {{"12_1", "A B"}, {"12_2", "C D"}});
    StoreTitle("topic-12_1", "from before");
    // The load-more cycle reports that it was abandoned: nothing is listed, begun or stored, and
    // the earlier title of `topic-12_1` is kept.
    loadMore.result = CycleResult::Abandoned;

    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    EXPECT_TRUE(list.abandoned);
    EXPECT_FALSE(list.listingBegun);
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.titles.empty());
    EXPECT_EQ(StoredTitle("topic-12_1"), "from before");
    EXPECT_EQ(StoredTitle("topic-12_2"), "<none>");
    EXPECT_EQ(reporter.shown.size(), 1u); // only the block notice that came before the cycle
}

// The page stopped growing before it hid its load-more element: the caller may build it again.
TEST_F(TopicTest, ABoardThatStoppedGrowingIsListedAsFarAsItGotAndSaysItIsCut) {
    // Both results run in one test; each pass re-adds the pages, overwriting the previous pass's
    // entries. Only `Cut` marks the list as cut, and both list the two topics.
    for (const CycleResult result : {CycleResult::Completed, CycleResult::Cut}) {
        AddCommunity({{"group_topics", TopicBlock(Form::Usual, "12")}});
        AddBoard(Form::Usual, "12", {{"12_1", "A B"}, {"12_2", "C D"}});
        loadMore.result = result;
        const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);
        EXPECT_EQ(list.cut, result == CycleResult::Cut);
        EXPECT_FALSE(list.abandoned);
        ASSERT_EQ(list.items.size(), 2u);
        EXPECT_EQ(list.items[0], "topic-12_1");
    }
}

TEST_F(TopicTest, IdentifiersThatCannotBeFileNamesAreRefused) {
    AddCommunity({{"group_topics", TopicBlock(Form::Engine, "12")}});
    // Ids with path separators, `..`, or CR LF are refused and reported under their item names.
    // The valid ids around them are still listed in order.
    AddBoard(Form::Engine, "12",
             {{"12_1", "A B"}, {"12_2/../../../x", "C D"}, {"..", "E F"}, {"12\r\n3", "G H"}, {"12_5", "I J"}});

    const CatalogueList list = BuildList(*services, CommentKind::Topic, kCommunity);

    EXPECT_EQ(list.items, (std::vector<std::string>{"topic-12_1", "topic-12_5"}));
    EXPECT_EQ(list.titles, (std::vector<std::string>{"A B", "I J"}));
    EXPECT_EQ(RefusedItems(reporter), (std::vector<std::string>{"topic-12_2/../../../x", "topic-..", "topic-12\r\n3"}));
}

struct FailureCase {
    const char *name;
    const char *failOn;                // "*": no document at all
    std::vector<std::string> reported; // details of "Ошибка при обращении к элементу!"
    // Whether an `Error` leaves `BuildList` at all.
    bool escapes;
    std::vector<std::string> items;
};

// A failure on the community block is reported and the list comes out empty without escaping. A
// failure on the load-more element still lists both topics and reports only `group_topics`. A
// failing container and a missing document escape, and with no document both the block and the
// container are reported.
const FailureCase kFailureCases[] = {
    {"CommunityBlock", "group_topics", {"group_topics"}, false, {}},
    {"loadMoreCycle", "blst_load_more", {"group_topics"}, false, {"topic-12_1", "topic-12_2"}},
    // The container's look-up fails again after its handler, where nothing catches it.
    {"Container", "blst_cont", {"blst_cont"}, true, {}},
    {"NoDocument", "*", {"group_topics", "blst_cont"}, true, {}},
};

class TopicFailures : public TopicTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(TopicFailures, HandledWhereTheStepHasAHandler) {
    const FailureCase &c = GetParam();
    AddCommunity({{"group_topics", TopicBlock(Form::Usual, "12")}});
    AddBoard(Form::Usual, "12", {{"12_1", "A B"}, {"12_2", "C D"}});
    // `"*"` takes the whole document away; any other value makes look-ups of that one element
    // fail.
    if (std::string(c.failOn) == "*")
        browser.noDocument = true;
    else
        browser.failOn = c.failOn;

    CatalogueList list;
    bool escaped = false;
    try {
        // The out-parameter overload, so the list's state can be checked even when an `Error`
        // escapes.
        BuildList(*services, CommentKind::Topic, kCommunity, list);
    } catch (const Error &) {
        escaped = true;
    }

    EXPECT_EQ(escaped, c.escapes);
    EXPECT_EQ(Details("Ошибка при обращении к элементу!"), c.reported);
    EXPECT_EQ(list.items, c.items);
    // The listing counts as begun exactly when nothing escaped.
    EXPECT_EQ(list.listingBegun, !c.escapes);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TopicFailures, testing::ValuesIn(kFailureCases),
                         [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace quorrel::test
