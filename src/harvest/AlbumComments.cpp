// The album's pages: the album's own page for its title, then its comments page, whose
// container lists the photo comments, each with the photo it was left under. The page's text
// and so the markers are UTF-8.

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/HarvestKind.h"
#include "harvest/HarvestSteps.h"
#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <string_view>

namespace quorrel::harvest {
namespace {

// The album page's title reads «... фотографиям <album> | ...».
std::string albumTitle(const std::string &page) {
    static const std::string lead = "иям ";
    return Trim(ExtractBetween(ExtractBetween(page, "<TITLE>", "</TITLE>"), lead, "|"));
}

// The markers of a comment's HTML, made ready once: every row searches for them.
struct CommentMarkers {
    Marker quote{"\""}, photoLink{"href=\"/photo-"}, tagEnd{"\">"}, src{"src=\""}, jpg{".jpg"};
    Marker linkedImage{"\"><IMG src=\""}; // after the photo's identifier
    Marker dateSpan{"<SPAN class=fl_l>"}, span{"<SPAN"}, spanEnd{"</SPAN"};
    Marker text{"<DIV class=pv_commtext>"}, divEnd{"</DIV>"};
    Marker userPath{"u/u"}, pictureEnd{"/e_"}, siteUserPath{Utf8FromCp1251(SiteHost()) + "/u"},
        imageUserPath{"." + Utf8FromCp1251(ImageHostSuffix()) + "/u"}, slash{"/"};
    Marker link{"<a href=/"}, onclick{" onclick="};
    Marker nameBlock{"<DIV class=fl_l pv_comm>"}, linkEnd{"/a>"}, gt{">"}, lt{"<"};
};

const CommentMarkers &commentMarkers() {
    static const CommentMarkers markers;
    return markers;
}

// Whether a and b (of one length) are equal with Latin letters in any case, as markers match.
bool sameLatinNoCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// What ViewBetweenInClean cuts with a start marker of prefix and suffix joined, without making a
// marker for every row: the first place of the suffix with the prefix just before it is the
// first place of the two joined.
std::string_view viewAfterJoined(std::string_view page, std::string_view prefix, const Marker &suffix,
                                 const Marker &end) {
    for (std::size_t at = suffix.findIn(page, prefix.size()); at != std::string_view::npos;
         at = suffix.findIn(page, at + 1)) {
        if (!sameLatinNoCase(page.substr(at - prefix.size(), prefix.size()), prefix))
            continue;
        const std::size_t from = at + suffix.size();
        const std::size_t to = end.findIn(page, from);
        return to == std::string_view::npos ? std::string_view() : page.substr(from, to - from);
    }
    return {};
}

// The photo's picture address, a view into page or into address.
// page: the comment's HTML before any zero byte.
std::string_view photoAddress(std::string_view page, std::string_view photoId, std::string &address) {
    const CommentMarkers &m = commentMarkers();
    const std::string_view direct = viewAfterJoined(page, photoId, m.linkedImage, m.quote);
    if (!direct.empty())
        return direct;
    // No image right after the link: the first picture address inside the next tag.
    const std::string_view outer = viewAfterJoined(page, photoId, m.tagEnd, m.tagEnd);
    const std::string_view inner = ViewBetweenInClean(outer, m.src, m.jpg);
    if (inner.empty())
        return {};
    address.assign(inner).append(".jpg");
    return address;
}

// The user number inside the address of the author's picture, on any of the site's hosts.
std::string_view authorNumber(std::string_view page) {
    const CommentMarkers &m = commentMarkers();
    std::string_view number = ViewBetweenInClean(page, m.userPath, m.pictureEnd);
    if (number.empty())
        number = ViewBetweenInClean(page, m.siteUserPath, m.pictureEnd);
    if (number.empty())
        number = ViewBetweenInClean(page, m.imageUserPath, m.slash);
    return number;
}

void readComment(HarvestServices &services, const HarvestSettings &settings, const std::string &html, Entry &comment) {
    const CommentMarkers &m = commentMarkers();
    RemoveQuotes(html, comment.bare);
    const std::string_view bare = BeforeZeroByte(comment.bare);
    const std::string_view page = BeforeZeroByte(html);
    const std::string_view photoId = ViewBetweenInClean(page, m.photoLink, m.quote);
    comment.photo = photoAddress(page, photoId, comment.photoAddress);
    if (comment.photo.empty() && !comment.photoWarned) {
        services.reporter.showNotice(Cp1251("Ошибка поиска фотографии пользователя!"), Cp1251(html));
        comment.photoWarned = true;
    }
    std::string_view date = ViewBetweenInClean(bare, m.dateSpan, m.span);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateSpan, m.spanEnd);
    comment.date = CalendarDate(settings, date, comment.dated);
    comment.text = ViewBetweenInClean(bare, m.text, m.divEnd);
    comment.authorId = authorNumber(page);
    if (comment.authorId.empty() && !comment.authorWarned) {
        services.reporter.showNotice(Cp1251("Ошибка поиска идентификатора пользователя!"), Cp1251(html));
        comment.authorWarned = true;
    }
    comment.link = ViewBetweenInClean(bare, m.link, m.onclick);
    if (comment.authorId.empty())
        comment.authorId = comment.link;
    services.pump.processPendingMessages();
    comment.name = ViewBetweenInClean(ViewBetweenInClean(bare, m.nameBlock, m.linkEnd), m.gt, m.lt);
    static const std::string base = Utf8FromCp1251(SiteBase());
    comment.photoPage.assign(base).append("photo-").append(photoId);
}

} // namespace

const HarvestKind &AlbumComments() {
    static const HarvestKind kind = [] {
        HarvestKind k;
        k.pages = {{SitePage::Album, ""}, {SitePage::AlbumComments, "?act=comments#photos_load_more"}};
        k.loadMore = "photos_load_more";
        k.scrollAfterCheck = 10;
        k.container = "photos_container";
        k.idMarker = "pv_comment-";
        k.idEnd = "\"";
        k.elementPrefix = "pv_comment-";
        k.numbering = Numbering::PageOrder;
        k.titleOf = albumTitle;
        k.readEntry = readComment;
        return k;
    }();
    return kind;
}

} // namespace quorrel::harvest
