// A list is built only from the pages it expects: the community's own page (which may say it has
// no albums or topics) and the list page it leads to. Any other page fails the list with the
// reason, and nothing is listed or stored.

#include "CatalogueFixture.h"

#include "catalogue/ListBuilder.h"
#include "site/PageRecognition.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <cctype>

namespace quorrel::test {
namespace {

const std::string kCommunity = "club12";

struct PageCase {
    const char *what;
    bool listPage;      // the page in question is the list page (else the community page)
    std::string text;   // UTF-8; the page's whole markup
    int errorStatus;    // its HTTP error status
    PageFault fault;    // PageFault::None: the list is built
    const char *reason; // the end of the failure's text (UTF-8)
};

const std::string kFrame = "<div id=\"page_header\"><a href=\"/\">ВКонтакте</a></div><div id=\"page_body\">";

const PageCase kPageCases[] = {
    {"a community page without blocks", false, kFrame + "<div id=\"group_wide\"><h1>Клуб</h1></div></div>", 0,
     PageFault::None, ""},
    {"a community page answering 500", false, kFrame + "<div class=\"error\">Внутренняя ошибка сервера.</div></div>",
     500, PageFault::HttpStatus, "club12: сайт ответил ошибкой HTTP 500"},
    {"a redesigned community page", false,
     "<div class=\"AppRoot\"><main class=\"CommunityPage\"><h1>Клуб</h1><section>Фотографии</section></main></div>", 0,
     PageFault::Markup, "club12: разметка сайта не та, что ожидалась"},
    {"a captcha for the community page", false,
     kFrame + "<form class=\"captcha_form\"><img id=\"captcha_img\" src=\"/captcha.php?sid=1\"><input "
              "name=\"captcha_sid\" value=\"1\"><input name=\"captcha_key\"></form></div>",
     0, PageFault::Captcha, "club12: проверка «не робот» (капча)"},
    {"a closed community to a visitor", false,
     kFrame + "<div id=\"group_wide\"><div class=\"group_closed\">Это закрытое сообщество.</div></div></div>", 0,
     PageFault::SignInWall, "club12: требуется вход на сайт"},
    {"a list page in another markup", true, "<main class=\"Albums\">Альбомы</main>", 0, PageFault::Markup,
     ": разметка сайта не та, что ожидалась"},
    {"a list page answering 429", true, kFrame + "<div class=\"error\">Слишком много запросов.</div></div>", 429,
     PageFault::TooManyRequests, ": слишком много запросов"},
};

class ListPages : public CatalogueTest, public testing::WithParamInterface<std::tuple<bool, PageCase>> {};

TEST_P(ListPages, OnlyTheExpectedPagesAreRead) {
    const auto [albums, c] = GetParam();
    const std::string block = albums ? "<a onclick=\"return nav.go(this, event)\" href=\"/albums-12\">Фотоальбомы</a>"
                                     : "<div class=\"header_top\" onmouseout=\"this.parentNode.parentNode.href='/"
                                       "board12'\">Обсуждения</div>";
    const std::string blockName = albums ? "group_albums" : "group_topics";
    FakePage &community = browser.pages[SiteBase() + kCommunity];
    FakePage &list = browser.pages[SiteBase() + (albums ? "albums-12" : "board12")];
    community.elements = {{"group_wide", ""}, {blockName, block}};
    const std::string container = albums ? "photos_albums_container" : "blst_cont";
    const std::string entry = albums ? "<div id=\"album-12_1\" class=\"photo_row\"></div>"
                                     : "<a class=\"blst_title\" onclick=\"return nav.go(this, event)\" "
                                       "href=\"/topic-12_1\">Тема</a>";
    list.elements = {{container, entry}};
    FakePage &page = c.listPage ? list : community;
    page.text = c.text;
    page.errorStatus = c.errorStatus;
    if (!c.listPage && c.fault == PageFault::None)
        page.elements = {{"group_wide", ""}};

    CatalogueList built;
    std::string failure;
    try {
        BuildList(*services, albums ? CommentKind::Album : CommentKind::Topic, kCommunity, built);
    } catch (const PageNotRecognised &e) {
        EXPECT_EQ(e.check().fault, c.fault) << c.what;
        failure = e.what();
    }

    if (c.fault == PageFault::None) {
        // The community's own page may say there is nothing to list.
        EXPECT_EQ(failure, "") << c.what;
        EXPECT_TRUE(built.listingBegun) << c.what;
        EXPECT_TRUE(built.items.empty()) << c.what;
        EXPECT_EQ(built.address, "") << c.what; // no list page was opened
        return;
    }
    const std::string reason = Cp1251(c.reason);
    ASSERT_GE(failure.size(), reason.size()) << c.what;
    EXPECT_EQ(failure.substr(failure.size() - reason.size()), reason) << c.what;
    EXPECT_FALSE(built.listingBegun) << c.what;
    EXPECT_TRUE(built.items.empty()) << c.what;
    // The report names the list page that failed, and none when the community page did.
    EXPECT_EQ(built.address, c.listPage ? (albums ? "albums-12" : "board12") : "") << c.what;
    EXPECT_EQ(StoredTitle(albums ? "album-12_1" : "topic-12_1"), "<none>") << c.what;
    // Nothing is opened past a community page that is not the community's.
    EXPECT_EQ(browser.opened.size(), c.listPage ? 2u : 1u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ListPages, testing::Combine(testing::Bool(), testing::ValuesIn(kPageCases)),
                         [](const auto &paramInfo) {
                             std::string name = std::get<0>(paramInfo.param) ? "Albums" : "Topics";
                             for (const char *c = std::get<1>(paramInfo.param).what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace quorrel::test
