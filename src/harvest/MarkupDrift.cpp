/*
 * Collects and reports signs that the site's markup has drifted under a harvest. CountEntries
 * tallies the container's top-level entries while the caller cuts identifiers from the same HTML.
 * The harvest loop records unreadable and empty rows through the two recorders, and sets listed
 * once the loop ends. ApplyDrift then turns any sign into a Cut or Failed outcome and writes the
 * reason text. UnreadableList builds the result for a list that could not be read at all.
 */
#include "harvest/MarkupDrift.h"

#include "core/Host.h"
#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/StringUtil.h"
#include "text/TopLevelElements.h"

namespace quorrel::harvest {
namespace {

std::string count(int n) { return std::to_string(n); }

} // namespace

void CountEntries(std::string_view containerHtml, std::string_view idMarker, MarkupDrift &drift) {
    const Marker marker(idMarker);
    std::string bare;
    for (const std::string_view entry : TopLevelElements(containerHtml)) {
        ++drift.entries;
        // The marker is written without quotes, so each entry is stripped of its quotes the same
        // way the identifiers are cut; bare is reused as the buffer for every entry.
        RemoveQuotes(entry, bare);
        if (marker.findIn(BeforeZeroByte(bare), 0) == std::string_view::npos)
            ++drift.entriesWithoutId;
    }
}

// The post-increment keeps the name of the first unreadable entry only: three calls leave
// unreadable at 3 and firstUnreadable naming the first element.
void MarkupDrift::unreadableEntry(const std::string &element) {
    if (unreadable++ == 0)
        firstUnreadable = element;
}

void MarkupDrift::emptyRow(const std::string &element) {
    if (emptyRows++ == 0)
        firstEmpty = element;
}

// Joins the parts present with "; " in a fixed order: entries without an identifier (counted over
// entries), then unreadable and empty rows (counted over listed). It gives "" when no sign is
// present.
std::string MarkupDrift::reason(const std::string &container, const std::string &idMarker) const {
    std::string text;
    const auto add = [&text](const std::string &part) { text += (text.empty() ? "" : "; ") + part; };
    if (entriesWithoutId > 0)
        add(Cp1251("разметка списка изменилась: у ") + count(entriesWithoutId) + Cp1251(" из ") + count(entries) +
            Cp1251(" записей в ") + container + Cp1251(" не найден идентификатор (") + idMarker + ")");
    if (unreadable > 0)
        add(Cp1251("не удалось прочитать ") + count(unreadable) + Cp1251(" из ") + count(listed) +
            Cp1251(" записей, первая ") + firstUnreadable);
    if (emptyRows > 0)
        add(Cp1251("разметка записей изменилась: у ") + count(emptyRows) + Cp1251(" из ") + count(listed) +
            Cp1251(" записей не найдены ни дата, ни текст, ни автор, первая ") + firstEmpty);
    return text;
}

HarvestResult UnreadableList(HarvestServices &services, const std::string &container) {
    HarvestResult result;
    // A stop is checked first, so a closing window that took the page away reads as Stopped rather
    // than as a failure.
    if (services.stop.stopRequested()) {
        result.outcome = ItemOutcome::Stopped;
        return result;
    }
    result.outcome = ItemOutcome::Failed;
    result.reason = Cp1251("не удалось прочитать список ") + container;
    return result;
}

void ApplyDrift(const MarkupDrift &drift, const std::string &container, const std::string &idMarker,
                HarvestResult &result) {
    if (!drift.any())
        return;
    // Any written or excluded row means something was read. For example, 5 written and 0 excluded
    // gives Cut, and the caller keeps its rows; 0 and 0 gives Failed, and the caller saves
    // nothing.
    result.outcome = result.rowsWritten + result.rowsExcluded > 0 ? ItemOutcome::Cut : ItemOutcome::Failed;
    result.reason = drift.reason(container, idMarker);
    result.rowsEmpty = drift.emptyRows;
}

} // namespace quorrel::harvest
