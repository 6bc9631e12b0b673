// The topic's page: its title and the container of its posts, newest first. postMarkers are written
// in the browser's older form without quotes; the page is matched through RemoveQuotes where they
// apply.

#include "core/Host.h"
#include "harvest/HarvestKind.h"
#include "harvest/HarvestSteps.h"
#include "text/Parser.h"
#include "text/StringUtil.h"

#include <string_view>

namespace quorrel::harvest {
namespace {

std::string topicTitle(const std::string &page) {
    const std::string outer = ExtractBetween(RemoveQuotes(page), "<A id=bt_title", "/A>");
    return Trim(ExtractBetween(outer, ">", "<"));
}

// The markers of a post's HTML, made ready once: every row searches for them.
struct PostMarkers {
    Marker dateBlock{"<DIV class=fl_l>"}, span{"<SPAN"}, spanEnd{"</SPAN"}, divClose{"</DIV"};
    Marker text{"<DIV class=bp_text>"}, divEnd{"</DIV>"};
    Marker userPath{"u/u"}, pictureEnd{"/e_"}, link{"href=\"/"}, tagEnd{"\">"};
    Marker nameBlock{"<DIV class=bp_author_wrap>"}, linkEnd{"/a>"}, gt{">"}, lt{"<"};
};

const PostMarkers &postMarkers() {
    static const PostMarkers markers;
    return markers;
}

void readPost(HarvestServices &services, const HarvestSettings &settings, const std::string &html, Entry &post) {
    const PostMarkers &m = postMarkers();
    RemoveQuotes(html, post.bare);
    const std::string_view bare = BeforeZeroByte(post.bare);
    const std::string_view page = BeforeZeroByte(html);
    std::string_view date = ViewBetweenInClean(bare, m.dateBlock, m.span);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateBlock, m.spanEnd);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateBlock, m.divClose);
    post.date = CalendarDate(settings, ViewBetweenInClean(date, m.gt, m.lt), post.dated);
    post.text = ViewBetweenInClean(bare, m.text, m.divEnd);
    // The user number inside the address of the author's picture; else the first link's path.
    post.authorId = ViewBetweenInClean(page, m.userPath, m.pictureEnd);
    post.link = ViewBetweenInClean(page, m.link, m.tagEnd);
    if (post.authorId.empty())
        post.authorId = post.link;
    services.pump.processPendingMessages();
    post.name = ViewBetweenInClean(ViewBetweenInClean(bare, m.nameBlock, m.linkEnd), m.gt, m.lt);
}

} // namespace

const HarvestKind &TopicPosts() {
    static const HarvestKind kind = [] {
        HarvestKind k;
        k.pages = {{SitePage::Topic, "#bt_load_more"}};
        k.loadMore = "bt_load_more";
        k.container = "bt_rows";
        k.idMarker = "id=post-"; // in the container's HTML without its quotes
        k.idEnd = " class";
        k.idsFromBareHtml = true;
        k.elementPrefix = "post-";
        k.numbering = Numbering::NewestListed;
        k.titleOf = topicTitle;
        k.readEntry = readPost;
        return k;
    }();
    return kind;
}

} // namespace quorrel::harvest
