#include "catalogue/ListBuilder.h"

#include "catalogue/CatalogueSteps.h"
#include "catalogue/ListKind.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"
#include "site/PageRecognition.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"

#include <exception>

namespace quorrel {

namespace {

using catalogue::ListKind;

// Opens the community's list page of the kind and keeps it loading until every entry is there.
// Abandoned when a stop was requested meanwhile, cut when the list stopped growing before its end.
CycleResult loadListPage(CatalogueServices &s, const ListKind &kind) {
    // The page's text is UTF-8; what goes into a notice or an address is the program's own.
    const std::string block = catalogue::ReadCommunityBlock(s.browser, kind.publicBlock, kind.groupBlock);
    s.reporter.showNotice(Cp1251("Это не ошибка!"), kind.blockHeading + Cp1251(block));
    if (block.empty())
        return CycleResult::Completed;
    const std::string owner = Cp1251(kind.ownerOf(block));
    if (owner.empty())
        s.reporter.showNotice(kind.ownerMissing, Cp1251(block));
    if (!s.loadMore.waitOutSitePause()) // the site asked every copy to wait, and a stop came first
        return CycleResult::Abandoned;
    s.browser.openPage(SiteBase() + kind.pagePrefix + owner + "#" + kind.loadMore);
    ExpectOpenedPage(s.browser, kind.listPage);
    if (kind.pushFragmentAgain) // without waiting
        s.browser.navigateTo(s.browser.pageAddress());

    LoadMoreSteps steps;
    steps.element = kind.loadMore;
    steps.pauseMs = s.delayMs;
    if (kind.scrollToBottom)
        steps.beforeCheck = [&s] { s.browser.scrollBrowserToBottom(); };
    if (!kind.loadScript.empty())
        steps.whileVisible = [&s, &kind](const QString &display) {
            s.reporter.showNotice(Cp1251("Это не ошибка!"),
                                  Cp1251("Стиль дсплэй у элемента \"") + kind.loadMore + "\" = " + ToCp1251(display));
            s.browser.runPageScript(kind.loadScript);
        };
    return s.loadMore.loadMoreCycle(steps);
}

// The identifiers of the list page's container, unprefixed.
std::vector<std::string> readIdentifiers(CatalogueServices &s, const ListKind &kind) {
    std::vector<std::string> ids;
    try {
        if (const auto container = s.browser.findElement(kind.container))
            for (const std::string &id : kind.identifiersOf(s.reporter, s.browser.elementHtml(*container)))
                ids.push_back(Cp1251(id));
        else if (kind.containerRequired)
            throw Error("no list container");
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), kind.container);
    }
    return ids;
}

// The list page the builder went to, as the site addresses it; "" when the browser is elsewhere.
std::string listPageAddress(Browser &browser, const ListKind &kind) {
    std::string page = browser.pageAddress();
    page = page.substr(0, page.find('#'));
    if (page.rfind(SiteBase(), 0) == 0)
        page.erase(0, SiteBase().size());
    return page.rfind(kind.pagePrefix, 0) == 0 ? page : std::string();
}

void build(CatalogueServices &s, const ListKind &kind, const std::string &community, CatalogueList &list) {
    s.pump.processPendingMessages();
    if (!s.loadMore.waitOutSitePause()) {
        list.abandoned = true;
        return;
    }
    s.browser.openPage(SiteBase() + community);
    // Only the community's own page may say it has no list of the kind: any other page fails it.
    ExpectOpenedPage(s.browser, SitePage::Community);
    if (!kind.loadScript.empty()) {
        // The page's function needs a moment after the document is complete.
        s.pump.sleepBlocking(100);
        s.browser.runPageScript(kind.loadScript);
    }

    try {
        const CycleResult cycle = loadListPage(s, kind);
        list.cut = cycle == CycleResult::Cut;
        if (cycle == CycleResult::Abandoned) {
            list.abandoned = true;
            return;
        }
    } catch (const PageNotRecognised &) {
        throw;
    } catch (const std::exception &) {
        s.reporter.showNotice(Cp1251("Ошибка при обращении к элементу!"), kind.failedElement);
    }

    std::vector<std::string> ids = readIdentifiers(s, kind);
    const catalogue::TitleReader titleOf = kind.titlesOf(s, kind, !ids.empty());
    catalogue::RefuseUnsafeIdentifiers(ids, kind.itemPrefix, s.reporter);
    list.items = std::move(ids);
    list.listingBegun = true;

    // No handler here: a failing look-up or store write ends the builder.
    for (std::string &item : list.items) {
        item = kind.itemPrefix + item;
        std::string title = titleOf(item);
        if (title.empty())
            title = item;
        catalogue::WriteTitle(s.protocol, item, title);
        list.titles.push_back(std::move(title));
    }
}

} // namespace

void BuildList(CatalogueServices &services, CommentKind kind, const std::string &community, CatalogueList &list) {
    const ListKind &listKind = kind == CommentKind::Album ? catalogue::AlbumListKind() : catalogue::TopicListKind();
    list = CatalogueList();
    try {
        build(services, listKind, community, list);
    } catch (...) {
        list.address = listPageAddress(services.browser, listKind);
        throw;
    }
    if (!list.abandoned)
        list.address = listPageAddress(services.browser, listKind);
}

CatalogueList BuildList(CatalogueServices &services, CommentKind kind, const std::string &community) {
    CatalogueList list;
    BuildList(services, kind, community, list);
    return list;
}

} // namespace quorrel
