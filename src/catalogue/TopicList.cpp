#include "catalogue/TopicList.h"

#include "catalogue/CatalogueSteps.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"
#include "site/PageRecognition.h"
#include "text/CharacterReferences.h"
#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"

#include <exception>
#include <optional>

namespace quorrel {

namespace {
const char kLoadMore[] = "blst_load_more";
const char kContainer[] = "blst_cont";

// The topic link in its two shapes: class=blst_title as the browser usually writes it, and
// class="blst_title" in the engine's own serialisation.
const char kLinkUnquoted[] = "blst_title onclick=\"return nav.go(this, event)\" href=\"/topic-";
const char kLinkQuoted[] = "blst_title\" onclick=\"return nav.go(this, event)\" href=\"/topic-";

// Opens the community's board and keeps it loading until every topic is there. Abandoned when a
// stop was requested meanwhile, cut when the board stopped growing before its end.
CycleResult LoadBoardPage(CatalogueServices &s) {
    const std::string block = catalogue::ReadCommunityBlock(s.browser, "public_topics", "group_topics");
    s.reporter.showNotice(Cp1251("Это не ошибка!"), Cp1251("Список обсуждений:") + block);
    if (block.empty())
        return CycleResult::Completed;
    const std::string board = ExtractBetween(block, "onmouseout=\"this.parentNode.parentNode.href='/board", "'\"");
    if (board.empty())
        s.reporter.showNotice(Cp1251("Ошибка определения идентификатора обсуждения!"), block);
    if (!s.loadMore.WaitOutSitePause()) // the site asked every copy to wait, and a stop came first
        return CycleResult::Abandoned;
    s.browser.OpenPage(SiteBase() + "board" + board + "#" + kLoadMore);
    ExpectOpenedPage(s.browser, SitePage::Board);

    LoadMoreSteps steps;
    steps.element = kLoadMore;
    steps.pauseMs = s.delayMs;
    return s.loadMore.LoadMoreCycle(steps);
}

bool UnquotedClass(const std::string &container) { return !ExtractBetween(container, kLinkUnquoted, "\"").empty(); }

// Topic identifiers of the board container, unprefixed, in page order.
std::vector<std::string> ReadTopicIdentifiers(CatalogueServices &s) {
    std::vector<std::string> ids;
    try {
        if (const auto container = s.browser.FindElement(kContainer)) {
            const std::string html = s.browser.ElementHtml(*container);
            ExtractAllBetween(html, UnquotedClass(html) ? kLinkUnquoted : kLinkQuoted, "\"", ids);
        }
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), kContainer);
    }
    return ids;
}

// The link text of the item's topic, markup left as it is, character references resolved.
std::string TopicTitle(const std::string &container, const std::string &item) {
    const std::string start = UnquotedClass(container)
                                  ? "<A class=blst_title onclick=\"return nav.go(this, event)\" href=\"/" + item + "\">"
                                  : "<A class=\"blst_title\" onclick=\"return nav.go(this, event)\" href=\"/" + item +
                                        "\">";
    return ResolveCharacterReferences(ExtractBetween(container, start, "</A>"));
}
} // namespace

void BuildTopicList(CatalogueServices &s, const std::string &community, CatalogueList &list) {
    list = CatalogueList();
    s.pump.processPendingMessages();
    if (!s.loadMore.WaitOutSitePause()) {
        list.abandoned = true;
        return;
    }
    s.browser.OpenPage(SiteBase() + community);
    // Only the community's own page may say it has no topics: any other page fails the list.
    ExpectOpenedPage(s.browser, SitePage::Community);

    try {
        const CycleResult cycle = LoadBoardPage(s);
        list.cut = cycle == CycleResult::Cut;
        if (cycle == CycleResult::Abandoned) {
            list.abandoned = true;
            return;
        }
    } catch (const PageNotRecognised &) {
        throw;
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), "group_topics");
    }

    std::vector<std::string> ids = ReadTopicIdentifiers(s);

    // From here on no messages are dispatched (outside diagnostic mode), so the container cannot
    // change: one reading serves the notices and every title. A failing look-up here escapes.
    std::optional<std::string> container;
    if (const auto element = s.browser.FindElement(kContainer)) {
        container = s.browser.ElementHtml(*element);
        s.reporter.showNotice(Cp1251("Это не ошибка!"), Cp1251("Для формирования списков обсуждений:") + *container);
        if (ids.empty())
            s.reporter.showNotice(Cp1251("Пустой элемент \"blst_cont\"!"), *container);
    }

    catalogue::RefuseUnsafeIdentifiers(ids, "topic-", s.reporter);
    list.items = std::move(ids);
    list.listed = true;

    for (std::string &item : list.items) {
        item = "topic-" + item;
        std::string title;
        if (container) {
            title = TopicTitle(*container, item);
            if (title.empty())
                s.reporter.showNotice(Cp1251("Пустой элемент \"blst_cont\"!"), *container);
        }
        if (title.empty())
            title = item;
        catalogue::WriteTitle(s.store, item, title);
        list.titles.push_back(std::move(title));
    }
}

CatalogueList BuildTopicList(CatalogueServices &services, const std::string &community) {
    CatalogueList list;
    BuildTopicList(services, community, list);
    return list;
}

} // namespace quorrel
