#pragma once

// Steps the album and topic harvests share.

#include "harvest/HarvestContext.h"
#include "site/PageRecognition.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorrel::harvest {

// Headings of the diagnostic messages (Windows-1251).
const std::string &ElementErrorHeading();

// False, after a message, when the item cannot name its file inside the output folder: it
// would also end up in page addresses and in the store, so nothing is done with it.
bool AcceptItem(Reporter &reporter, const std::string &item);

// Opens one of the item's pages; false, after a message, when it did not load, failure then
// holding the result to hand back: Stopped when a stop was asked for meanwhile (the closing
// window blanks the page), else Failed with what the site's answer was, when there was one, and
// its reason.
bool OpenItemPage(HarvestServices &services, SitePage page, const std::string &address, HarvestResult &failure);

// Whether the page shown is the item's page of the kind, recognised by the site's frame and its
// own element, with the container in the live document; false, after a message, when it is not,
// failure then holding the result to hand back: Stopped when a stop was asked for, else Failed
// with the kind of page in its place and the reason (no trouble for a blank page: the engine's
// page gone or the window closing). Nothing is saved from such a page, not even a header.
bool ExpectItemPage(HarvestServices &services, SitePage page, const std::string &container, HarvestResult &failure);

// The title the list builder stored for the item, "" when there is none.
std::string StoredTitle(RunProtocol &protocol, const std::string &item);

// The item's title as text (UTF-8): the one read from its page (character references
// resolved), else the stored one (references an older run left damaged resolved as well). A
// title read from the page is stored (in Windows-1251, as the store keeps titles) when none is,
// so that an item given by its identifier has it in the report.
std::string ItemTitle(RunProtocol &protocol, const std::string &item, const std::string &fromPage);

// The inner HTML of a listed comment or post; nothing, after the element message, when the
// element is missing or cannot be read, so that the row is skipped rather than built from
// another comment's HTML.
std::optional<std::string> ReadListedElement(HarvestServices &services, const std::string &name);

// A listed identifier as cut from the container (UTF-8), freed of a trailing class attribute.
std::string CleanListedId(const std::string &piece);

// A date text (UTF-8) with "сегодня" and "вчера" made calendar dates, by the settings' clock:
// text itself when it has no relative day word, else the dated text put into dated.
std::string_view CalendarDate(const HarvestSettings &settings, std::string_view text, std::string &dated);

// The end of every row, kept or not: the user's pause, the window's messages, the gauge.
void FinishRow(HarvestServices &services, const HarvestSettings &settings);

// The pause between loading and reading the rows.
void SettleBeforeRows(HarvestServices &services);

// Writes 0 to the item's value in the shared key: the item is done.
void MarkDone(RunProtocol &protocol, const std::string &item);

} // namespace quorrel::harvest
