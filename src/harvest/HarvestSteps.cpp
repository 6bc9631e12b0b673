#include "harvest/HarvestSteps.h"

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/PageCheck.h"
#include "site/Browser.h"
#include "store/RunProtocol.h"
#include "text/CharacterReferences.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <array>
#include <exception>

namespace quorrel::harvest {
namespace {

const std::array<char, 256> &upperTable() {
    static const std::array<char, 256> upper = [] {
        std::array<char, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[static_cast<std::size_t>(b)] = UpperCp1251(static_cast<char>(b));
        return table;
    }();
    return upper;
}

// Whether text begins with upperWhat (upper case) without regard to case.
bool startsWithNoCase(std::string_view text, std::string_view upperWhat) {
    if (text.size() < upperWhat.size())
        return false;
    const auto &upper = upperTable();
    for (std::size_t j = 0; j < upperWhat.size(); ++j)
        if (upper[static_cast<unsigned char>(text[j])] != upperWhat[j])
            return false;
    return true;
}

// Whether upperWhat (upper case, not empty) stands in text without regard to case; no copy of
// text is made, as this runs for every row.
bool containsNoCase(std::string_view text, std::string_view upperWhat) {
    for (std::size_t i = 0; i + upperWhat.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), upperWhat))
            return true;
    return false;
}

} // namespace

const std::string &ElementErrorHeading() {
    static const std::string heading = Cp1251("Ошибка при обращении к элементу!");
    return heading;
}

bool AcceptItem(Reporter &reporter, const std::string &item) {
    std::string why;
    if (IsSafeItemFileName(item, &why))
        return true;
    reporter.showNotice(Cp1251("Недопустимый идентификатор элемента!"), item + " (" + why + ")");
    return false;
}

namespace {

HarvestResult unharvested(HarvestServices &services, const PageCheck &check) {
    HarvestResult result;
    result.outcome = services.stop.stopRequested() ? ItemOutcome::Stopped : ItemOutcome::Failed;
    if (result.outcome != ItemOutcome::Failed)
        return result;
    result.trouble = TroubleOf(check.fault);
    // No answer at all is told by the worker in its own words.
    if (check.fault == PageFault::HttpStatus)
        result.reason = FaultReason(check);
    else if (check.fault != PageFault::None && check.fault != PageFault::NoAnswer)
        result.reason = Cp1251("сайт прислал другую страницу: ") + FaultReason(check);
    return result;
}

} // namespace

bool OpenItemPage(HarvestServices &services, SitePage page, const std::string &address, HarvestResult &failure) {
    Browser &browser = services.browser;
    browser.openPage(address);
    if (!browser.lastLoadFailed())
        return true;
    // An error status comes with the site's own page, which may say more than the status; the
    // page is not the one asked for whatever it holds.
    const PageCheck check = CheckOpenedPage(browser, page);
    services.reporter.showNotice(Cp1251("Страница не загрузилась!"), check.fault == PageFault::NoAnswer
                                                                         ? address
                                                                         : address + " (" + FaultReason(check) + ")");
    failure = unharvested(services, check);
    return false;
}

bool ExpectItemPage(HarvestServices &services, SitePage page, const std::string &container, HarvestResult &failure) {
    Browser &browser = services.browser;
    PageCheck check;
    try {
        // The element is looked up in the live document as well: its text alone may outlast it.
        const bool found = browser.findElement(container).has_value();
        const std::string text = browser.readPageText();
        if (!IsBlankPage(text)) {
            check = CheckPage(page, false, 0, text);
            if (check.recognised() && found)
                return true;
            if (check.recognised())
                check.fault = PageFault::Markup;
        }
    } catch (...) {
        // no HTML document: as blank
    }
    const std::string said = check.recognised() ? TroubleName(PageTrouble::None) : FaultReason(check);
    services.reporter.showNotice(Cp1251("Вместо страницы элемента пришла другая!"),
                                 browser.pageAddress() + " (" + said + ")");
    failure = unharvested(services, check);
    return false;
}

std::string StoredTitle(RunProtocol &protocol, const std::string &item) { return protocol.title(item); }

std::string ItemTitle(RunProtocol &protocol, const std::string &item, const std::string &fromPage) {
    if (fromPage.empty())
        return Utf8FromCp1251(ResolveCharacterReferences(StoredTitle(protocol, item)));
    const std::string title = ResolveCharacterReferences(fromPage, OutputEncoding::Utf8);
    try {
        if (StoredTitle(protocol, item).empty())
            protocol.setTitle(item, Cp1251(title));
    } catch (const std::exception &) {
        // Only the report's title column misses it.
    }
    return title;
}

std::optional<std::string> ReadListedElement(HarvestServices &services, const std::string &name) {
    try {
        if (const std::optional<Element> element = services.browser.findElement(name))
            return services.browser.elementHtml(*element);
    } catch (...) {
        // reported below, like a missing element
    }
    services.reporter.showNotice(ElementErrorHeading(), name);
    return std::nullopt;
}

std::string CleanListedId(const std::string &piece) {
    // Almost every piece is a bare identifier: only the rare one with the attribute is rebuilt.
    static const std::string attribute = " class=";
    static const std::string upperAttribute = UpperCp1251(attribute);
    if (!containsNoCase(piece, upperAttribute))
        return Trim(piece);
    return Trim(RemoveAllNoCase(piece, attribute));
}

std::string_view CalendarDate(const HarvestSettings &settings, std::string_view text, std::string &dated) {
    // Reading the clock costs more than the rest of a row, and most dates are already written
    // out: only a date with a relative day word needs it.
    static const std::string today = UpperCp1251(Cp1251("сегодня"));
    static const std::string yesterday = UpperCp1251(Cp1251("вчера"));
    std::size_t length = 0;
    if (FindNoCaseUtf8(text, today, 0, length) == std::string_view::npos &&
        FindNoCaseUtf8(text, yesterday, 0, length) == std::string_view::npos)
        return text;
    dated = settings.clock ? ResolveRelativeDates(text, settings.clock()) : ResolveRelativeDates(text);
    return dated;
}

void FinishRow(HarvestServices &services, const HarvestSettings &settings) {
    services.pump.sleepBlocking(settings.delayMs);
    services.pump.processPendingMessages();
    services.progress.advance();
}

void SettleBeforeRows(HarvestServices &services) {
    services.pump.sleepBlocking(100);
    services.pump.processPendingMessages();
}

void MarkDone(RunProtocol &protocol, const std::string &item) { protocol.markDone(item); }

} // namespace quorrel::harvest
