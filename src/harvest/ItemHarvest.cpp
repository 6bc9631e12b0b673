#include "harvest/ItemHarvest.h"

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/ExclusionList.h"
#include "harvest/HarvestKind.h"
#include "harvest/HarvestSteps.h"
#include "harvest/MarkupDrift.h"
#include "site/Browser.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <stdexcept>
#include <vector>

namespace quorrel {
namespace {

using harvest::HarvestKind;
using harvest::ItemPage;

// The identifiers of the listed entries; false, after the element message, when the list cannot
// be read. The entries are counted for drift meanwhile.
bool listEntries(HarvestServices &services, const HarvestKind &kind, std::vector<std::string> &ids,
                 harvest::MarkupDrift &drift) {
    try {
        if (const std::optional<Element> container = services.browser.findElement(kind.container)) {
            const std::string html = services.browser.elementHtml(*container);
            ExtractAllBetween(kind.idsFromBareHtml ? RemoveQuotes(html) : html, kind.idMarker, kind.idEnd, ids);
            harvest::CountEntries(html, kind.idMarker, drift);
            return true;
        }
    } catch (...) {
        // told below
    }
    services.reporter.showNotice(harvest::ElementErrorHeading(), kind.container);
    return false;
}

// Opens the item's pages in turn, each recognised before anything is read from it; the title is
// read from the first. False, failure then holding the result to hand back, when one is not the
// page expected.
bool openPages(HarvestServices &services, const HarvestKind &kind, const std::string &item, std::string &title,
               HarvestResult &failure) {
    const std::string address = SiteBase() + item;
    for (std::size_t i = 0; i < kind.pages.size(); ++i) {
        const ItemPage &page = kind.pages[i];
        if (!harvest::OpenItemPage(services, page.page, address + page.suffix, failure) ||
            !harvest::ExpectItemPage(services, page.page, kind.container, failure))
            return false;
        if (i == 0)
            title = harvest::ItemTitle(services.protocol, item, kind.titleOf(services.browser.readPageText()));
    }
    return true;
}

} // namespace

HarvestResult HarvestListedItem(HarvestServices &services, const HarvestSettings &settings, CommentKind kind,
                                const std::string &item) {
    const HarvestResult outcome = HarvestItem(services, settings, kind, StripSitePrefixes(item), ExistingFile::Replace,
                                              ItemMark::MarkDone);
    services.pump.processPendingMessages();
    return outcome;
}

HarvestResult HarvestItem(HarvestServices &services, const HarvestSettings &settings, CommentKind kind,
                          const std::string &item, ExistingFile existing, ItemMark mark) {
    const HarvestKind &table = harvest::KindOf(kind);
    if (!harvest::AcceptItem(services.reporter, item))
        return {ItemOutcome::Refused};
    const QString csvFile = ItemCsvPath(settings.outputFolder, item);
    const harvest::ExclusionList exclusion(settings.excludedUsers);

    HarvestResult failure;
    std::string title;
    if (!openPages(services, table, item, title, failure))
        return failure;
    Browser &browser = services.browser;
    LoadMoreSteps steps{table.loadMore, 100, {}, {}, {}};
    if (table.scrollAfterCheck > 0)
        steps.afterCheck = [&browser, &table] { browser.scrollUnderCursor(table.scrollAfterCheck); };
    CycleResult cycle = CycleResult::Cut;
    try {
        cycle = services.loadMore.loadMoreCycle(steps);
    } catch (const Error &) {
        // The document went while the list loaded: told below.
    }
    if (cycle == CycleResult::Abandoned)
        return {ItemOutcome::Stopped};
    // The page may have gone meanwhile (the engine's page ended, the window closing, the site
    // putting another in its place).
    if (!harvest::ExpectItemPage(services, table.pages.back().page, table.container, failure))
        return failure;
    HarvestResult result;
    result.outcome = cycle == CycleResult::Cut ? ItemOutcome::Cut : ItemOutcome::Complete;

    std::vector<std::string> ids;
    harvest::MarkupDrift drift;
    if (!listEntries(services, table, ids, drift))
        return harvest::UnreadableList(services, table.container);
    CommentFile file(csvFile, kind, settings.withCity ? CityColumn::With : CityColumn::Without, existing,
                     settings.encoding);
    harvest::SettleBeforeRows(services);

    const int count = static_cast<int>(ids.size());
    services.progress.setRange(count);
    harvest::Entry entry; // its buffers serve every row
    std::string row;      // likewise
    // The rows are the site's text, UTF-8; the item's address joins them from the program's own.
    const std::string place = Utf8FromCp1251(SiteBase() + item);
    RowValues values;
    values[Column::Place] = place;
    values[Column::Title] = title;
    for (int k = 1; k <= count; ++k) {
        if (services.stop.stopRequested())
            return {ItemOutcome::Stopped};
        const std::string element = table.elementPrefix +
                                    Cp1251(harvest::CleanListedId(ids[static_cast<std::size_t>(k - 1)]));
        if (const std::optional<std::string> html = harvest::ReadListedElement(services, element)) {
            table.readEntry(services, settings, *html, entry);
            if (entry.blank()) {
                drift.emptyRow(element);
            } else if (exclusion.empty() || !exclusion.excludes(Cp1251(entry.link), Cp1251(entry.authorId))) {
                values.number = table.numbering == harvest::Numbering::PageOrder ? k : count - k + 1;
                values[Column::Photo] = entry.photo;
                values[Column::PhotoPage] = entry.photoPage;
                values[Column::Date] = entry.date;
                values[Column::Text] = entry.text;
                values[Column::AuthorId] = entry.authorId;
                values[Column::AuthorName] = entry.name;
                row.clear();
                AppendCsvRow(row, kind, values);
                // A Windows-1251 file writes a character it lacks as "?": the report counts the row.
                result.rowsLossy += file.addUtf8Row(row) ? 1 : 0;
                ++result.rowsWritten;
            } else {
                ++result.rowsExcluded;
            }
        } else {
            drift.unreadableEntry(element);
        }
        harvest::FinishRow(services, settings);
    }

    ids.clear();
    // Asked once more after the last row: a worker frozen meanwhile may find its run over.
    if (services.stop.stopRequested())
        return {ItemOutcome::Stopped};
    drift.listed = count;
    harvest::ApplyDrift(drift, table.container, table.idMarker, result);
    if (result.outcome == ItemOutcome::Failed)
        return result; // nothing read: nothing saved, the item stays pending
    file.save();
    if (mark == ItemMark::MarkDone)
        harvest::MarkDone(services.protocol, item);
    return result;
}

} // namespace quorrel
