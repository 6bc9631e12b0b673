#pragma once

// What sets one kind of community list apart in its building: the block of the community page
// that leads to the list page, the list page and its load-more element, how the items are cut
// from the list's container and where their titles come from. The flow (ListBuilder) is the same
// for every kind. Internal to the catalogue library.

#include "catalogue/CatalogueList.h"
#include "text/PageMarkup.h"

#include <functional>
#include <string>
#include <vector>

namespace quorrel::catalogue {

// An item's title as the list page gives it (character references resolved), in the program's
// Windows-1251 as the store keeps it; "" when it gives none.
using TitleReader = std::function<std::string(const std::string &item)>;

struct ListKind {
    // The community page's block (the public page's element, else the group's) and the heading of
    // the notice that shows it.
    std::string publicBlock;
    std::string groupBlock;
    std::string blockHeading; // Windows-1251
    // The owner of the list page, cut from the block's link (UTF-8, as the page's text); "" when
    // the link is not there.
    std::string (*ownerOf)(const std::string &block) = nullptr;
    std::string ownerMissing; // the notice's heading then, Windows-1251
    SitePage listPage{};
    std::string pagePrefix; // the list page is SiteBase() + pagePrefix + owner
    std::string loadMore;
    // A script of the page that makes it load its list: run on the community page and whenever
    // the load-more element shows; "" when the page loads by itself.
    std::string loadScript;
    bool pushFragmentAgain = false; // a second push to the fragment brings the element into view
    bool scrollToBottom = false;    // before every look at the load-more element
    std::string failedElement;      // named when loading the list page fails
    std::string container;          // the element holding the list
    bool containerRequired = false; // a missing container is told like a failing one
    // The identifiers (without itemPrefix) in the container's HTML (UTF-8, as the page's text), in
    // page order; the reporter is told of an empty list where the kind says so.
    std::vector<std::string> (*identifiersOf)(Reporter &reporter, const std::string &containerHtml) = nullptr;
    // Where the titles come from, made ready once the identifiers are read, before they are
    // checked; may throw (the builder ends).
    TitleReader (*titlesOf)(CatalogueServices &services, const ListKind &kind, bool anyListed) = nullptr;
    std::string itemPrefix; // "album-", "topic-"
};

// The photo albums of a community.
const ListKind &AlbumListKind();
// The discussion topics of a community.
const ListKind &TopicListKind();

} // namespace quorrel::catalogue
