#include "harvest/AlbumHarvester.h"

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/ExclusionList.h"
#include "harvest/HarvestSteps.h"
#include "harvest/MarkupDrift.h"
#include "site/Browser.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace quorrel {
namespace {

const char kContainer[] = "photos_container";
const char kIdMarker[] = "pv_comment-";

// The album page's title reads «... фотографиям <album> | ...».
std::string AlbumTitle(const std::string &page) {
    static const std::string lead = Cp1251("иям ");
    return Trim(ExtractBetween(ExtractBetween(page, "<TITLE>", "</TITLE>"), lead, "|"));
}

// The identifiers of the listed comments; false, after the element message, when the list
// cannot be read. The entries are counted for drift meanwhile.
bool ListComments(HarvestServices &services, std::vector<std::string> &comments, harvest::MarkupDrift &drift) {
    try {
        const std::optional<Element> container = services.browser.FindElement(kContainer);
        if (!container)
            throw std::runtime_error("photos_container is missing");
        const std::string html = services.browser.ElementHtml(*container);
        ExtractAllBetween(html, kIdMarker, "\"", comments);
        harvest::CountEntries(html, kIdMarker, drift);
        return true;
    } catch (...) {
        services.reporter.showNotice(harvest::ElementErrorHeading(), kContainer);
    }
    return false;
}

// Warnings given once per album, for the first comment that lacks the value.
struct Warnings {
    bool photo = false;
    bool author = false;
};

// The values of a comment, as views into its HTML (or into the buffers here).
struct Comment {
    std::string bare; // the HTML without its quotes
    std::string photoAddress, dated;
    std::string_view photo, photoId, date, text, authorId, link, name;
};

// The markers of a comment's HTML, made ready once: every row searches for them.
struct CommentMarkers {
    Marker quote{"\""}, photoLink{"href=\"/photo-"}, tagEnd{"\">"}, src{"src=\""}, jpg{".jpg"};
    Marker linkedImage{"\"><IMG src=\""}; // after the photo's identifier
    Marker dateSpan{"<SPAN class=fl_l>"}, span{"<SPAN"}, spanEnd{"</SPAN"};
    Marker text{"<DIV class=pv_commtext>"}, divEnd{"</DIV>"};
    Marker userPath{"u/u"}, pictureEnd{"/e_"}, siteUserPath{SiteHost() + "/u"},
        imageUserPath{"." + ImageHostSuffix() + "/u"}, slash{"/"};
    Marker link{"<a href=/"}, onclick{" onclick="};
    Marker nameBlock{"<DIV class=fl_l pv_comm>"}, linkEnd{"/a>"}, gt{">"}, lt{"<"};
};

const CommentMarkers &Markers() {
    static const CommentMarkers markers;
    return markers;
}

// Whether a and b (of one length) are equal with Latin letters in any case, as markers match.
bool SameLatinNoCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// What ViewBetweenInClean cuts with a start marker of prefix and suffix joined, without making a
// marker for every row: the first place of the suffix with the prefix just before it is the
// first place of the two joined.
std::string_view ViewAfterJoined(std::string_view page, std::string_view prefix, const Marker &suffix,
                                 const Marker &end) {
    for (std::size_t at = suffix.findIn(page, prefix.size()); at != std::string_view::npos;
         at = suffix.findIn(page, at + 1)) {
        if (!SameLatinNoCase(page.substr(at - prefix.size(), prefix.size()), prefix))
            continue;
        const std::size_t from = at + suffix.size();
        const std::size_t to = end.findIn(page, from);
        return to == std::string_view::npos ? std::string_view() : page.substr(from, to - from);
    }
    return {};
}

// The photo's picture address, a view into page or into address.
// page: the comment's HTML before any zero byte.
std::string_view PhotoAddress(std::string_view page, std::string_view photoId, std::string &address) {
    const CommentMarkers &m = Markers();
    const std::string_view direct = ViewAfterJoined(page, photoId, m.linkedImage, m.quote);
    if (!direct.empty())
        return direct;
    // No image right after the link: the first picture address inside the next tag.
    const std::string_view outer = ViewAfterJoined(page, photoId, m.tagEnd, m.tagEnd);
    const std::string_view inner = ViewBetweenInClean(outer, m.src, m.jpg);
    if (inner.empty())
        return {};
    address.assign(inner).append(".jpg");
    return address;
}

// The user number inside the address of the author's picture, on any of the site's hosts.
std::string_view AuthorNumber(std::string_view page) {
    const CommentMarkers &m = Markers();
    std::string_view number = ViewBetweenInClean(page, m.userPath, m.pictureEnd);
    if (number.empty())
        number = ViewBetweenInClean(page, m.siteUserPath, m.pictureEnd);
    if (number.empty())
        number = ViewBetweenInClean(page, m.imageUserPath, m.slash);
    return number;
}

void ReadComment(HarvestServices &services, const HarvestSettings &settings, const std::string &html,
                 Warnings &warnings, Comment &comment) {
    const CommentMarkers &m = Markers();
    RemoveQuotes(html, comment.bare);
    const std::string_view bare = BeforeZeroByte(comment.bare);
    const std::string_view page = BeforeZeroByte(html);
    comment.photoId = ViewBetweenInClean(page, m.photoLink, m.quote);
    comment.photo = PhotoAddress(page, comment.photoId, comment.photoAddress);
    if (comment.photo.empty() && !warnings.photo) {
        services.reporter.showNotice(Cp1251("Ошибка поиска фотографии пользователя!"), html);
        warnings.photo = true;
    }
    std::string_view date = ViewBetweenInClean(bare, m.dateSpan, m.span);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateSpan, m.spanEnd);
    comment.date = harvest::CalendarDate(settings, date, comment.dated);
    comment.text = ViewBetweenInClean(bare, m.text, m.divEnd);
    comment.authorId = AuthorNumber(page);
    if (comment.authorId.empty() && !warnings.author) {
        services.reporter.showNotice(Cp1251("Ошибка поиска идентификатора пользователя!"), html);
        warnings.author = true;
    }
    comment.link = ViewBetweenInClean(bare, m.link, m.onclick);
    if (comment.authorId.empty())
        comment.authorId = comment.link;
    services.pump.processPendingMessages();
    comment.name = ViewBetweenInClean(ViewBetweenInClean(bare, m.nameBlock, m.linkEnd), m.gt, m.lt);
}

} // namespace

HarvestResult HarvestListedAlbum(HarvestServices &services, const HarvestSettings &settings, const std::string &item) {
    const HarvestResult outcome = HarvestAlbum(services, settings, StripSitePrefixes(item), ExistingFile::Replace,
                                               ItemMark::MarkDone);
    services.pump.processPendingMessages();
    return outcome;
}

HarvestResult HarvestAlbum(HarvestServices &services, const HarvestSettings &settings, const std::string &item,
                           ExistingFile existing, ItemMark mark) {
    if (!harvest::AcceptItem(services.reporter, item))
        return {HarvestOutcome::Refused};
    const QString csvFile = ItemCsvPath(settings.destFolder, item);
    const harvest::ExclusionList exclusion(settings.exclusion);
    const std::string albumAddress = SiteBase() + item;

    HarvestResult failure;
    // The album's own page, for its title: another page in its place fails the item like the list's.
    if (!harvest::OpenItemPage(services, SitePage::Album, albumAddress, failure) ||
        !harvest::ExpectItemPage(services, SitePage::Album, kContainer, failure))
        return failure;
    const std::string title = harvest::ItemTitle(services.store, item, AlbumTitle(services.browser.ReadPageText()));

    if (!harvest::OpenItemPage(services, SitePage::AlbumComments, albumAddress + "?act=comments#photos_load_more",
                               failure) ||
        !harvest::ExpectItemPage(services, SitePage::AlbumComments, kContainer, failure))
        return failure;
    Browser &browser = services.browser;
    const LoadMoreSteps steps{"photos_load_more", 100, {}, {}, [&browser] { browser.ScrollUnderCursor(10); }};
    CycleResult cycle = CycleResult::Cut;
    try {
        cycle = services.loadMore.LoadMoreCycle(steps);
    } catch (const Error &) {
        // The document went while the list loaded: told below.
    }
    if (cycle == CycleResult::Abandoned)
        return {HarvestOutcome::Stopped};
    // The page may have gone meanwhile (the engine's page ended, the window closing, the site
    // putting another in its place).
    if (!harvest::ExpectItemPage(services, SitePage::AlbumComments, kContainer, failure))
        return failure;
    HarvestResult result;
    result.outcome = cycle == CycleResult::Cut ? HarvestOutcome::Cut : HarvestOutcome::Complete;

    std::vector<std::string> comments;
    harvest::MarkupDrift drift;
    if (!ListComments(services, comments, drift))
        return harvest::UnreadableList(services, kContainer);
    CommentFile file(csvFile, CommentKind::Album, settings.withCity ? CityColumn::With : CityColumn::Without, existing);
    harvest::SettleBeforeRows(services);

    const int count = static_cast<int>(comments.size());
    services.progress.setRange(count);
    Warnings warnings;
    Comment comment;            // its buffers serve every row
    std::string photoPage, row; // likewise
    RowValues values;
    values[Column::Place] = albumAddress;
    values[Column::Title] = title;
    for (int k = 1; k <= count; ++k) {
        if (services.stop.stopRequested())
            return {HarvestOutcome::Stopped};
        const std::string id = harvest::CleanListedId(comments[static_cast<std::size_t>(k - 1)]);
        const std::string element = kIdMarker + id;
        if (const std::optional<std::string> html = harvest::ReadListedElement(services, element)) {
            ReadComment(services, settings, *html, warnings, comment);
            if (comment.date.empty() && comment.text.empty() && comment.authorId.empty()) {
                drift.emptyRow(element);
            } else if (!exclusion.excludes(comment.link, comment.authorId)) {
                photoPage.assign(SiteBase()).append("photo-").append(comment.photoId);
                values.number = k;
                values[Column::Photo] = comment.photo;
                values[Column::PhotoPage] = photoPage;
                values[Column::Date] = comment.date;
                values[Column::Text] = comment.text;
                values[Column::AuthorId] = comment.authorId;
                values[Column::AuthorName] = comment.name;
                row.clear();
                AppendCsvRow(row, CommentKind::Album, values);
                file.addRow(row);
                ++result.rowsWritten;
            } else {
                ++result.rowsExcluded;
            }
        } else {
            drift.unreadableEntry(element);
        }
        harvest::FinishRow(services, settings);
    }

    comments.clear();
    // Asked once more after the last row: a worker frozen meanwhile may find its run over.
    if (services.stop.stopRequested())
        return {HarvestOutcome::Stopped};
    drift.listed = count;
    harvest::ApplyDrift(drift, kContainer, kIdMarker, result);
    if (result.outcome == HarvestOutcome::Failed)
        return result; // nothing read: nothing saved, the item stays pending
    file.save();
    if (mark == ItemMark::MarkDone)
        harvest::MarkDone(services.store, item);
    return result;
}

} // namespace quorrel
