#include "catalogue/AlbumList.h"

#include "catalogue/CatalogueSteps.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"
#include "site/PageRecognition.h"
#include "text/CharacterReferences.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <exception>

namespace quorrel {

namespace {
const char kLoadMore[] = "albums_load_more";
const char kContainer[] = "photos_albums_container";
const char kLoadAlbums[] = "photos.loadAlbums();";

// The owner under which the community's albums are listed, from the link of its album block.
// The block's markup has come in two shapes over time, hence two markers.
std::string OwnerFromBlock(const std::string &block) {
    std::string owner = ExtractBetween(block, "onmouseover=\"this.parentNode.parentNode.href='/albums-", "'\"");
    if (owner.empty())
        owner = ExtractBetween(block, "event)\" href=\"/albums-", "\"");
    return owner;
}

// Album identifiers in page order. The id value usually comes unquoted, followed by the class
// attribute; the engine's own serialisation quotes it.
std::vector<std::string> AlbumIdentifiers(const std::string &container) {
    std::vector<std::string> ids;
    ExtractAllBetween(container, "id=album-", " class", ids);
    if (ids.empty())
        ExtractAllBetween(container, "id=\"album-", "\"", ids);
    return ids;
}

// Opens the community's album list page and keeps it loading until every album is there.
// Abandoned when a stop was requested meanwhile, cut when the list stopped growing before its end.
CycleResult LoadAlbumListPage(CatalogueServices &s) {
    const std::string block = catalogue::ReadCommunityBlock(s.browser, "public_albums", "group_albums");
    s.reporter.showNotice(Cp1251("Это не ошибка!"), Cp1251("Список альбомов:") + block);
    if (block.empty())
        return CycleResult::Completed;
    const std::string owner = OwnerFromBlock(block);
    if (owner.empty())
        s.reporter.showNotice(Cp1251("Ошибка определения идентификатора альбома!"), block);
    if (!s.loadMore.WaitOutSitePause()) // the site asked every copy to wait, and a stop came first
        return CycleResult::Abandoned;
    s.browser.OpenPage(SiteBase() + "albums-" + owner + "#" + kLoadMore);
    ExpectOpenedPage(s.browser, SitePage::AlbumList);
    // A second push to the fragment, without waiting, brings the load-more element into view.
    s.browser.NavigateTo(s.browser.PageAddress());

    LoadMoreSteps steps;
    steps.element = kLoadMore;
    steps.pauseMs = s.delayMs;
    steps.beforeCheck = [&s] { s.browser.ScrollBrowserToBottom(); };
    steps.whileVisible = [&s](const QString &display) {
        s.reporter.showNotice(Cp1251("Это не ошибка!"),
                              Cp1251("Стиль дсплэй у элемента \"albums_load_more\" = ") + toCp1251(display));
        s.browser.RunPageScript(kLoadAlbums);
    };
    return s.loadMore.LoadMoreCycle(steps);
}

// The album identifiers of the list page's container, unprefixed.
std::vector<std::string> ReadAlbumIdentifiers(CatalogueServices &s) {
    std::vector<std::string> ids;
    try {
        // Not tested for presence first: a missing container is reported like any other failure.
        const auto container = s.browser.FindElement(kContainer);
        if (!container)
            throw Error("no album container");
        const std::string html = s.browser.ElementHtml(*container);
        ids = AlbumIdentifiers(html);
        if (ids.empty())
            s.reporter.showNotice(Cp1251("Пустой элемент \"photos_albums_container\"!"), html);
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), kContainer);
    }
    return ids;
}

// The title attribute of the album's own element as text (its character references resolved);
// "" when the element is not on the page.
std::string AlbumTitle(CatalogueServices &s, const std::string &item) {
    const auto element = s.browser.FindElement(item);
    if (!element)
        return std::string();
    const std::string html = RemoveAllNoCase(s.browser.ElementHtml(*element), "\r\n");
    std::string title = ExtractBetween(html, "<DIV class=\"ge_photos_album fl_l\" title=\"", "\"");
    if (title.empty())
        s.reporter.showNotice(Cp1251("Ошибка при определении названия альбома!"), html);
    return ResolveCharacterReferences(title);
}
} // namespace

void BuildAlbumList(CatalogueServices &s, const std::string &community, CatalogueList &list) {
    list = CatalogueList();
    s.pump.processPendingMessages();
    if (!s.loadMore.WaitOutSitePause()) {
        list.abandoned = true;
        return;
    }
    s.browser.OpenPage(SiteBase() + community);
    // Only the community's own page may say it has no albums: any other page fails the list.
    ExpectOpenedPage(s.browser, SitePage::Community);
    // The page's album function needs a moment after the document is complete.
    s.pump.sleepBlocking(100);
    s.browser.RunPageScript(kLoadAlbums);

    try {
        const CycleResult cycle = LoadAlbumListPage(s);
        list.cut = cycle == CycleResult::Cut;
        if (cycle == CycleResult::Abandoned) {
            list.abandoned = true;
            return;
        }
    } catch (const PageNotRecognised &) {
        throw;
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), kLoadMore);
    }

    std::vector<std::string> ids = ReadAlbumIdentifiers(s);
    catalogue::RefuseUnsafeIdentifiers(ids, "album-", s.reporter);
    list.items = std::move(ids);
    list.listed = true;

    // No handler here: a failing look-up or store write ends the builder.
    for (std::string &item : list.items) {
        item = "album-" + item;
        std::string title = AlbumTitle(s, item);
        if (title.empty())
            title = item;
        catalogue::WriteTitle(s.store, item, title);
        list.titles.push_back(std::move(title));
    }
}

CatalogueList BuildAlbumList(CatalogueServices &services, const std::string &community) {
    CatalogueList list;
    BuildAlbumList(services, community, list);
    return list;
}

} // namespace quorrel
