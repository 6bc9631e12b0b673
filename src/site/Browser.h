#pragma once

// The page operations every list builder and harvester uses. What is read from the page
// (readPageText, elementHtml) is UTF-8 and keeps every character the page holds; addresses,
// element names and scripts are the program's own text, Windows-1251.

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace quorrel {

// Stands for the first element in document order of the current document whose id or name
// equals `name` (an earlier element matched by its name wins over a later one with the id); it
// is looked up again at each use, as the document may have changed in between.
struct Element {
    std::string name;
};

class Browser {
public:
    virtual ~Browser() = default;

    // Starts navigation and returns at once. An address with a fragment that differs from the
    // current one at most in its fragment scrolls within the same document and never reloads
    // it; any address without a fragment, the current one included, loads the page.
    virtual void navigateTo(const std::string &address) = 0;
    // Handles messages until the page is complete. False when it did not complete within the
    // time limit (said in diagnostic mode).
    virtual bool waitForPage() = 0;
    // pageAddress := address, shown in the address box; navigateTo; waitForPage.
    virtual void openPage(const std::string &address) = 0;
    // As openPage, but the address is loaded by a POST of formBody (already
    // application/x-www-form-urlencoded): what the form holds never shows in an address.
    virtual void submitForm(const std::string &address, const std::string &formBody) = 0;
    // True when the last page opened ended in a network error or an error status, or did not
    // complete in time.
    virtual bool lastLoadFailed() const = 0;
    // The HTTP error status (such as 429) the last page opened came with; 0 after a success,
    // or when the site gave no answer at all.
    virtual int lastErrorStatus() const { return 0; }
    virtual const std::string &pageAddress() const = 0;

    // The document element's inner HTML followed by CR LF; empty when it cannot be read.
    virtual std::string readPageText() = 0;
    // Throws quorrel::Error when there is no HTML document.
    virtual std::optional<Element> findElement(const std::string &name) = 0;
    // Throw quorrel::Error when the element is missing.
    virtual std::string elementHtml(const Element &element) = 0;
    virtual QString elementDisplay(const Element &element) = 0; // inline style.display
    // Never report anything.
    virtual void runPageScript(const std::string &code) = 0;
    virtual void scrollBrowserToBottom() = 0;
    virtual void stopLoading() = 0;
    virtual void scrollUnderCursor(int delta) = 0;

    // The cookies the site has set: forgotten all at once (a sign-in starts a new session),
    // and waited for by name, handling messages meanwhile; false when none of that name came
    // within the time.
    virtual void clearCookies() = 0;
    virtual bool waitForCookie(const std::string &name, int timeoutMs) = 0;

    // Between items: loading stopped and "about:blank" shown, with what the last page held given
    // back to the system as far as the engine allows.
    virtual void releasePage() {
        stopLoading();
        navigateTo("about:blank");
        waitForPage();
    }
};

// One caller's variant of the load-more cycle.
struct LoadMoreSteps {
    std::string element;                                      // e.g. "bt_load_more"
    int pauseMs = 100;                                        // blocking pause after each pass
    std::function<void()> beforeCheck;                        // may be empty
    std::function<void(const QString &display)> whileVisible; // may be empty
    std::function<void()> afterCheck;                         // may be empty
};

// How a load-more cycle ended: the site hid the element (Completed); the bound ended it, or the
// element never showed (Cut: the list may be incomplete); a stop (Abandoned).
enum class CycleResult { Completed, Cut, Abandoned };

// Keeps a page loading its portions until it hides the load-more element (or a stop).
class LoadMore {
public:
    virtual ~LoadMore() = default;
    // Before calling, the caller has opened the page at the address with the element's fragment.
    virtual CycleResult loadMoreCycle(const LoadMoreSteps &steps) = 0;
    // Before a page is opened: the site's pause, if one is kept, waited out (see SitePauseWait).
    // False on a stop.
    virtual bool waitOutSitePause() { return true; }
};

} // namespace quorrel
