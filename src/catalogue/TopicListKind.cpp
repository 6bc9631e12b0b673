// The board: the community page's discussion block links to the board, which loads its topics as
// it is scrolled; the board's container holds each topic's link, whose text is its title.

#include "catalogue/ListKind.h"

#include "core/Reporter.h"
#include "site/Browser.h"
#include "text/CharacterReferences.h"
#include "text/Cp1251.h"
#include "text/Parser.h"

#include <optional>

namespace quorrel::catalogue {

namespace {

// The topic link in its two shapes: class=blst_title as the browser usually writes it, and
// class="blst_title" in the engine's own serialisation.
const char kLinkUnquoted[] = "blst_title onclick=\"return nav.go(this, event)\" href=\"/topic-";
const char kLinkQuoted[] = "blst_title\" onclick=\"return nav.go(this, event)\" href=\"/topic-";

std::string boardOwner(const std::string &block) {
    return ExtractBetween(block, "onmouseout=\"this.parentNode.parentNode.href='/board", "'\"");
}

bool unquotedClass(const std::string &container) { return !ExtractBetween(container, kLinkUnquoted, "\"").empty(); }

// Topic identifiers of the board container, in page order.
std::vector<std::string> topicIdentifiers(Reporter &, const std::string &container) {
    std::vector<std::string> ids;
    ExtractAllBetween(container, unquotedClass(container) ? kLinkUnquoted : kLinkQuoted, "\"", ids);
    return ids;
}

// The link text of the item's topic, markup left as it is, character references resolved, in
// Windows-1251.
std::string topicTitle(const std::string &container, const std::string &item) {
    const std::string link = Utf8FromCp1251(item);
    const std::string start = unquotedClass(container)
                                  ? "<A class=blst_title onclick=\"return nav.go(this, event)\" href=\"/" + link + "\">"
                                  : "<A class=\"blst_title\" onclick=\"return nav.go(this, event)\" href=\"/" + link +
                                        "\">";
    return Cp1251(ResolveCharacterReferences(ExtractBetween(container, start, "</A>"), OutputEncoding::Utf8));
}

TitleReader topicTitles(CatalogueServices &s, const ListKind &kind, bool anyListed) {
    // From here on no messages are dispatched (outside diagnostic mode), so the container cannot
    // change: one reading serves the notices and every title. A failing look-up here escapes.
    std::optional<std::string> container;
    std::string shown; // the container in a notice: the program's text
    const std::string empty = Cp1251("Пустой элемент \"") + kind.container + "\"!";
    if (const auto element = s.browser.findElement(kind.container)) {
        container = s.browser.elementHtml(*element);
        shown = Cp1251(*container);
        s.reporter.showNotice(Cp1251("Это не ошибка!"), Cp1251("Для формирования списков обсуждений:") + shown);
        if (!anyListed)
            s.reporter.showNotice(empty, shown);
    }
    return [&s, container, shown, empty](const std::string &item) {
        if (!container)
            return std::string();
        std::string title = topicTitle(*container, item);
        if (title.empty())
            s.reporter.showNotice(empty, shown);
        return title;
    };
}

} // namespace

const ListKind &TopicListKind() {
    static const ListKind kind = [] {
        ListKind k;
        k.publicBlock = "public_topics";
        k.groupBlock = "group_topics";
        k.blockHeading = Cp1251("Список обсуждений:");
        k.ownerOf = boardOwner;
        k.ownerMissing = Cp1251("Ошибка определения идентификатора обсуждения!");
        k.listPage = SitePage::Board;
        k.pagePrefix = "board";
        k.loadMore = "blst_load_more";
        k.failedElement = k.groupBlock;
        k.container = "blst_cont";
        k.identifiersOf = topicIdentifiers;
        k.titlesOf = topicTitles;
        k.itemPrefix = "topic-";
        return k;
    }();
    return kind;
}

} // namespace quorrel::catalogue
