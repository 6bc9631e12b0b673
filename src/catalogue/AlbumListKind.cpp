// The album list: the community page's album block links to the page that lists the albums; the
// page's own script loads them, and each album's element carries its title.

#include "catalogue/ListKind.h"

#include "core/Reporter.h"
#include "site/Browser.h"
#include "text/CharacterReferences.h"
#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/StringUtil.h"

namespace quorrel::catalogue {

namespace {

// The owner under which the community's albums are listed, from the link of its album block.
// The block's markup has come in two shapes over time, hence two markers.
std::string ownerFromBlock(const std::string &block) {
    std::string owner = ExtractBetween(block, "onmouseover=\"this.parentNode.parentNode.href='/albums-", "'\"");
    if (owner.empty())
        owner = ExtractBetween(block, "event)\" href=\"/albums-", "\"");
    return owner;
}

// Album identifiers in page order. The id value usually comes unquoted, followed by the class
// attribute; the engine's own serialisation quotes it.
std::vector<std::string> albumIdentifiers(Reporter &reporter, const std::string &container) {
    std::vector<std::string> ids;
    ExtractAllBetween(container, "id=album-", " class", ids);
    if (ids.empty())
        ExtractAllBetween(container, "id=\"album-", "\"", ids);
    if (ids.empty())
        reporter.showNotice(Cp1251("Пустой элемент \"photos_albums_container\"!"), Cp1251(container));
    return ids;
}

// The title attribute of the album's own element as text (its character references resolved);
// "" when the element is not on the page.
std::string albumTitle(CatalogueServices &s, const std::string &item) {
    const auto element = s.browser.findElement(item);
    if (!element)
        return std::string();
    const std::string html = RemoveAllNoCase(s.browser.elementHtml(*element), "\r\n");
    std::string title = ExtractBetween(html, "<DIV class=\"ge_photos_album fl_l\" title=\"", "\"");
    if (title.empty())
        s.reporter.showNotice(Cp1251("Ошибка при определении названия альбома!"), Cp1251(html));
    return Cp1251(ResolveCharacterReferences(title, OutputEncoding::Utf8));
}

TitleReader albumTitles(CatalogueServices &s, const ListKind &, bool) {
    return [&s](const std::string &item) { return albumTitle(s, item); };
}

} // namespace

const ListKind &AlbumListKind() {
    static const ListKind kind = [] {
        ListKind k;
        k.publicBlock = "public_albums";
        k.groupBlock = "group_albums";
        k.blockHeading = Cp1251("Список альбомов:");
        k.ownerOf = ownerFromBlock;
        k.ownerMissing = Cp1251("Ошибка определения идентификатора альбома!");
        k.listPage = SitePage::AlbumList;
        k.pagePrefix = "albums-";
        k.loadMore = "albums_load_more";
        k.loadScript = "photos.loadAlbums();";
        k.pushFragmentAgain = true;
        k.scrollToBottom = true;
        k.failedElement = k.loadMore;
        k.container = "photos_albums_container";
        k.containerRequired = true;
        k.identifiersOf = albumIdentifiers;
        k.titlesOf = albumTitles;
        k.itemPrefix = "album-";
        return k;
    }();
    return kind;
}

} // namespace quorrel::catalogue
