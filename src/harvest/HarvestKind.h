#pragma once

// What sets one kind of item apart in its harvest: the pages it opens, the list it loads and
// reads, and how one entry of that list becomes a row. The harvest's flow (ItemHarvest) is the
// same for every kind.

#include "harvest/HarvestContext.h"
#include "text/CommentCsv.h"
#include "text/PageMarkup.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorrel::harvest {

// The values of one entry of the list (a photo comment, a post), as views into its HTML or into
// the buffers here; one object serves every entry of an item.
struct Entry {
    std::string bare;         // the HTML without its quotes
    std::string dated;        // a date with its relative day word written out
    std::string photoAddress; // a picture address pieced together
    std::string photoPage;    // the address of the photo's own page
    std::string_view date, text, authorId, link, name, photo;
    // Notices told once per item, for the first entry that lacks the value.
    bool photoWarned = false;
    bool authorWarned = false;

    // Whether nothing could be read of the entry: the markup drifted.
    bool blank() const { return date.empty() && text.empty() && authorId.empty(); }
};

// One page of the item, opened and recognised in turn: the address is SiteBase() + item + suffix.
struct ItemPage {
    SitePage page{};
    std::string suffix;
};

// The order of the numbers the rows get.
enum class Numbering {
    PageOrder,    // the first entry listed gets number 1
    NewestListed, // the page lists the newest entry first: the last one listed gets number 1
};

struct HarvestKind {
    // The pages opened in turn: the title is read from the first, the list loaded on the last.
    std::vector<ItemPage> pages;
    std::string loadMore;     // the list's load-more element
    int scrollAfterCheck = 0; // lines scrolled under the cursor after each look at the element; 0 none
    std::string container;    // the element holding the list
    // An entry's identifier is cut from the container's HTML between idMarker and idEnd (with the
    // HTML's quotes removed first when idsFromBareHtml); its element is elementPrefix + identifier.
    std::string idMarker;
    std::string idEnd;
    bool idsFromBareHtml = false;
    std::string elementPrefix;
    Numbering numbering = Numbering::PageOrder;
    // The item's title as the first page's text gives it (character references unresolved).
    std::string (*titleOf)(const std::string &pageText) = nullptr;
    // An entry's values from its element's inner HTML.
    void (*readEntry)(HarvestServices &services, const HarvestSettings &settings, const std::string &html,
                      Entry &entry) = nullptr;
};

// The photo comments of an album.
const HarvestKind &AlbumComments();
// The posts of a discussion topic.
const HarvestKind &TopicPosts();

inline const HarvestKind &KindOf(CommentKind kind) {
    return kind == CommentKind::Album ? AlbumComments() : TopicPosts();
}

} // namespace quorrel::harvest
