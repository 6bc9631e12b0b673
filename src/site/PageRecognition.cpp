#include "site/PageRecognition.h"

#include "site/Browser.h"
#include "text/SiteAddress.h"

namespace quorrel {

// A failed load with no error status has no page to judge, so its text is never read.
PageCheck CheckOpenedPage(Browser &browser, SitePage expected) {
    const bool failed = browser.lastLoadFailed();
    const int status = browser.lastErrorStatus();
    if (failed && status == 0)
        return {PageFault::NoAnswer, 0};
    return CheckPage(expected, failed, status, browser.readPageText());
}

namespace {
// The address as the report names it: without the site's base and the fragment.
std::string shortAddress(const std::string &address) {
    // rfind at position 0 tests for a prefix, so SiteBase() + "photo#top" is shown as "photo".
    std::string shown = address.substr(0, address.find('#'));
    if (shown.rfind(SiteBase(), 0) == 0)
        shown.erase(0, SiteBase().size());
    return shown;
}
} // namespace

PageNotRecognised::PageNotRecognised(SitePage page, const std::string &address, const PageCheck &check)
    : Error(PageName(page) + " " + shortAddress(address) + ": " + FaultReason(check)),
      check_(check),
      page_(page),
      address_(shortAddress(address)) {}

void ExpectOpenedPage(Browser &browser, SitePage expected) {
    const PageCheck check = CheckOpenedPage(browser, expected);
    if (!check.recognised())
        throw PageNotRecognised(expected, browser.pageAddress(), check);
}

} // namespace quorrel
