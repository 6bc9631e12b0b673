#pragma once

// The browser of a copy that reads the site's API only: it loads nothing, so no web engine is
// started for it. Whatever asks it for a page learns that there is none.

#include "site/Browser.h"
#include "text/Error.h"

namespace quorrel {

class NoBrowser : public Browser {
public:
    void navigateTo(const std::string &) override { none(); }
    bool waitForPage() override { return false; }
    void openPage(const std::string &) override { none(); }
    void submitForm(const std::string &, const std::string &) override { none(); }
    bool lastLoadFailed() const override { return true; }
    const std::string &pageAddress() const override { return address_; }
    std::string readPageText() override { return {}; }
    std::optional<Element> findElement(const std::string &) override { return std::nullopt; }
    std::string elementHtml(const Element &) override { return {}; }
    QString elementDisplay(const Element &) override { return {}; }
    void runPageScript(const std::string &) override {}
    void scrollBrowserToBottom() override {}
    void stopLoading() override {}
    void scrollUnderCursor(int) override {}
    void clearCookies() override {}
    bool waitForCookie(const std::string &, int) override { return false; }

private:
    [[noreturn]] static void none() { throw Error("no browser: this copy reads the site's API only"); }
    std::string address_;
};

} // namespace quorrel
