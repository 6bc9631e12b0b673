#include "harvest/TopicHarvester.h"

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/ExclusionList.h"
#include "harvest/HarvestSteps.h"
#include "harvest/MarkupDrift.h"
#include "site/Browser.h"
#include "text/CommentCsv.h"
#include "text/Error.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <string_view>
#include <vector>

namespace quorrel {
namespace {

const char kContainer[] = "bt_rows";
const char kIdMarker[] = "id=post-"; // in the container's HTML without its quotes

// The topic page: title, the posts' container and each post. Markers are written in the
// browser's older form without quotes; the page is matched through RemoveQuotes where they apply.
std::string TopicTitle(const std::string &page) {
    const std::string outer = ExtractBetween(RemoveQuotes(page), "<A id=bt_title", "/A>");
    return Trim(ExtractBetween(outer, ">", "<"));
}

// The identifiers of the listed posts; false, after the element message, when the list cannot
// be read. The entries are counted for drift meanwhile.
bool ListPosts(HarvestServices &services, std::vector<std::string> &posts, harvest::MarkupDrift &drift) {
    try {
        if (const std::optional<Element> rows = services.browser.FindElement(kContainer)) {
            const std::string html = services.browser.ElementHtml(*rows);
            ExtractAllBetween(RemoveQuotes(html), kIdMarker, " class", posts);
            harvest::CountEntries(html, kIdMarker, drift);
            return true;
        }
    } catch (...) {
        // told below
    }
    services.reporter.showNotice(harvest::ElementErrorHeading(), kContainer);
    return false;
}

// The markers of a post's HTML, made ready once: every row searches for them.
struct PostMarkers {
    Marker dateBlock{"<DIV class=fl_l>"}, span{"<SPAN"}, spanEnd{"</SPAN"}, divClose{"</DIV"};
    Marker text{"<DIV class=bp_text>"}, divEnd{"</DIV>"};
    Marker userPath{"u/u"}, pictureEnd{"/e_"}, link{"href=\"/"}, tagEnd{"\">"};
    Marker nameBlock{"<DIV class=bp_author_wrap>"}, linkEnd{"/a>"}, gt{">"}, lt{"<"};
};

const PostMarkers &Markers() {
    static const PostMarkers markers;
    return markers;
}

// The values of a post, as views into its HTML (or into dated, for a relative date).
struct Post {
    std::string bare; // the HTML without its quotes
    std::string dated;
    std::string_view date, text, authorId, link, name;
};

void ReadPost(HarvestServices &services, const HarvestSettings &settings, const std::string &html, Post &post) {
    const PostMarkers &m = Markers();
    RemoveQuotes(html, post.bare);
    const std::string_view bare = BeforeZeroByte(post.bare);
    const std::string_view page = BeforeZeroByte(html);
    std::string_view date = ViewBetweenInClean(bare, m.dateBlock, m.span);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateBlock, m.spanEnd);
    if (date.empty())
        date = ViewBetweenInClean(bare, m.dateBlock, m.divClose);
    post.date = harvest::CalendarDate(settings, ViewBetweenInClean(date, m.gt, m.lt), post.dated);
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

HarvestResult HarvestListedTopic(HarvestServices &services, const HarvestSettings &settings, const std::string &item) {
    const HarvestResult outcome = HarvestTopic(services, settings, StripSitePrefixes(item), ExistingFile::Replace,
                                               ItemMark::MarkDone);
    services.pump.processPendingMessages();
    return outcome;
}

HarvestResult HarvestTopic(HarvestServices &services, const HarvestSettings &settings, const std::string &item,
                           ExistingFile existing, ItemMark mark) {
    if (!harvest::AcceptItem(services.reporter, item))
        return {HarvestOutcome::Refused};
    const QString csvFile = ItemCsvPath(settings.destFolder, item);
    const harvest::ExclusionList exclusion(settings.exclusion);
    const std::string topicAddress = SiteBase() + item;

    HarvestResult failure;
    if (!harvest::OpenItemPage(services, SitePage::Topic, topicAddress + "#bt_load_more", failure) ||
        !harvest::ExpectItemPage(services, SitePage::Topic, kContainer, failure))
        return failure;
    const std::string title = harvest::ItemTitle(services.store, item, TopicTitle(services.browser.ReadPageText()));

    CycleResult cycle = CycleResult::Cut;
    try {
        cycle = services.loadMore.LoadMoreCycle(LoadMoreSteps{"bt_load_more", 100, {}, {}, {}});
    } catch (const Error &) {
        // The document went while the list loaded: told below.
    }
    if (cycle == CycleResult::Abandoned)
        return {HarvestOutcome::Stopped};
    // The page may have gone meanwhile (the engine's page ended, the window closing, the site
    // putting another in its place).
    if (!harvest::ExpectItemPage(services, SitePage::Topic, kContainer, failure))
        return failure;
    HarvestResult result;
    result.outcome = cycle == CycleResult::Cut ? HarvestOutcome::Cut : HarvestOutcome::Complete;

    std::vector<std::string> posts;
    harvest::MarkupDrift drift;
    if (!ListPosts(services, posts, drift))
        return harvest::UnreadableList(services, kContainer);
    CommentFile file(csvFile, CommentKind::Topic, settings.withCity ? CityColumn::With : CityColumn::Without, existing);
    harvest::SettleBeforeRows(services);

    const int count = static_cast<int>(posts.size());
    services.progress.setRange(count);
    Post post;       // its buffers serve every row
    std::string row; // likewise
    RowValues values;
    values[Column::Place] = topicAddress;
    values[Column::Title] = title;
    for (int k = 1; k <= count; ++k) {
        if (services.stop.stopRequested())
            return {HarvestOutcome::Stopped};
        // The page lists the newest post first: the last one listed gets number 1.
        const std::string id = harvest::CleanListedId(posts[static_cast<std::size_t>(k - 1)]);
        const std::string element = "post-" + id;
        if (const std::optional<std::string> html = harvest::ReadListedElement(services, element)) {
            ReadPost(services, settings, *html, post);
            if (post.date.empty() && post.text.empty() && post.authorId.empty()) {
                drift.emptyRow(element);
            } else if (!exclusion.excludes(post.link, post.authorId)) {
                values.number = count - k + 1;
                values[Column::Date] = post.date;
                values[Column::Text] = post.text;
                values[Column::AuthorId] = post.authorId;
                values[Column::AuthorName] = post.name;
                row.clear();
                AppendCsvRow(row, CommentKind::Topic, values);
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

    posts.clear();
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
