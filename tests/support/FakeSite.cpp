/*
 * Behaviour of the test fakes. FakeBrowser keeps a current page key set by navigation and answers
 * every read from its pages map through current(). FakeLoadMore records each cycle and replays the
 * caller's check steps against the current page. FakeReporter counts notices by heading, and
 * FakeHost counts message pumps so it can request a stop after a set number.
 */
#include "support/FakeSite.h"

#include "text/Cp1251.h"
#include "text/Error.h"

namespace quorrel::test {
namespace {
// "topic-1#c5" gives "topic-1"; without a '#', find returns npos and substr keeps the whole
// address.
std::string withoutFragment(const std::string &address) { return address.substr(0, address.find('#')); }
} // namespace

void FakeBrowser::navigateTo(const std::string &address) {
    opened.push_back(address);
    currentKey_ = withoutFragment(address);
}

void FakeBrowser::openPage(const std::string &address) {
    // Only openPage sets pageAddress_, so after a navigateTo alone pageAddress() still names the
    // last opened page.
    pageAddress_ = address;
    navigateTo(address);
}

const FakePage *FakeBrowser::current() const {
    const auto it = pages.find(currentKey_);
    return it == pages.end() ? nullptr : &it->second;
}

bool FakeBrowser::lastLoadFailed() const {
    const FakePage *page = current();
    // An address missing from pages counts as a failed load.
    return page == nullptr || page->failed || page->errorStatus != 0;
}

int FakeBrowser::lastErrorStatus() const {
    const FakePage *page = current();
    return page == nullptr ? 0 : page->errorStatus;
}

std::string FakeBrowser::readPageText() {
    const FakePage *page = current();
    if (page == nullptr)
        return std::string();
    // Explicit text is returned as it is plus CR LF, so a page with neither text nor elements
    // reads as just "\r\n". Otherwise the elements are framed in the order of their names, since
    // they come from a std::map.
    if (!page->text.empty() || page->elements.empty())
        return page->text + "\r\n";
    std::string framed = "<head><title></title></head><body><div id=\"page_header\"><a href=\"/\">site</a></div>"
                         "<div id=\"page_body\">";
    for (const auto &[name, inner] : page->elements)
        framed += "<div id=\"" + name + "\">" + inner + "</div>";
    return framed + "</div></body>\r\n";
}

std::optional<Element> FakeBrowser::findElement(const std::string &name) {
    // Checked before the page lookup, so the fake throws even when the current address has no
    // page.
    if (noDocument)
        throw Error("no HTML document");
    const FakePage *page = current();
    if (page == nullptr || page->elements.count(name) == 0)
        return std::nullopt;
    return Element{name};
}

std::string FakeBrowser::elementHtml(const Element &element) {
    const FakePage *page = current();
    if (page == nullptr || page->elements.count(element.name) == 0)
        throw Error("element " + element.name + " is missing");
    // The hook runs only once the element is known to exist, and before its HTML is returned.
    if (onElementHtml)
        onElementHtml(element);
    return page->elements.at(element.name);
}

QString FakeBrowser::elementDisplay(const Element &element) {
    const FakePage *page = current();
    if (page == nullptr || page->elements.count(element.name) == 0)
        throw Error("element " + element.name + " is missing");
    const auto it = page->display.find(element.name);
    return it == page->display.end() ? QString() : it->second;
}

CycleResult FakeLoadMore::loadMoreCycle(const LoadMoreSteps &steps) {
    // Every call is recorded, abandoned ones included, and only cycles that are not abandoned run
    // onCycle and the checks.
    elements.push_back(steps.element);
    pauses.push_back(steps.pauseMs);
    if (result == CycleResult::Abandoned)
        return result;
    if (onCycle)
        onCycle();
    if (browser_.findElement(steps.element)) {
        // Runs visiblePasses + 1 passes when the element exists. With visiblePasses = 2,
        // beforeCheck and afterCheck run three times and whileVisible runs twice. With no such
        // element, no pass runs.
        for (int pass = 0; pass <= visiblePasses; ++pass) {
            if (steps.beforeCheck)
                steps.beforeCheck();
            if (pass < visiblePasses && steps.whileVisible)
                steps.whileVisible(browser_.elementDisplay(Element{steps.element}));
            if (steps.afterCheck)
                steps.afterCheck();
        }
    }
    return result;
}

int FakeReporter::count(const std::string &headingUtf8) const {
    // Headings are stored in Windows-1251, so the UTF-8 argument is converted before comparing.
    const std::string heading = Cp1251(headingUtf8);
    int n = 0;
    for (const auto &message : shown)
        n += message.first == heading ? 1 : 0;
    return n;
}

void FakeHost::processPendingMessages() {
    ++pumps;
    // With stopAfterPumps = 3 the stop is set on the third call and stays set; a negative value
    // never sets it.
    if (stopAfterPumps >= 0 && pumps >= stopAfterPumps)
        stop = true;
}

} // namespace quorrel::test
