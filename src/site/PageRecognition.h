#pragma once

// The browser's page checked before anything is cut out of it (see text/PageMarkup.h), and the
// failure a list builder throws when it is not the page expected.

#include "text/Error.h"
#include "text/PageMarkup.h"

#include <string>

namespace quorrel {

class Browser;

// CheckPage for the page the browser opened last.
PageCheck CheckOpenedPage(Browser &browser, SitePage expected);

// A list builder's failure: the page of the list was not the page expected. The text is the
// page's name, its address and the reason (Windows-1251).
class PageNotRecognised : public Error {
public:
    PageNotRecognised(SitePage page, const std::string &address, const PageCheck &check);
    const PageCheck &check() const { return check_; }
    SitePage page() const { return page_; }
    const std::string &address() const { return address_; } // as the text names it

private:
    PageCheck check_;
    SitePage page_;
    std::string address_;
};

// Throws PageNotRecognised when the page the browser opened last is not the one expected.
void ExpectOpenedPage(Browser &browser, SitePage expected);

} // namespace quorrel
