#pragma once

// In-memory stand-ins for the browser, the load-more cycle, the reporting channels and the host
// window, so that list builders and harvesters can be tested on small HTML fixtures.

#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::test {

// One document: its whole text and the inner HTML of its named elements, UTF-8 as the browser
// reads them.
struct FakePage {
    // readPageText without the final CR LF. When empty, a page given by its elements alone reads
    // as the site's page frame holding each of them (engine form), so it is recognised as the
    // site's page of the kind its elements make it.
    std::string text;
    std::map<std::string, std::string> elements; // id or name -> inner HTML
    std::map<std::string, QString> display;      // id or name -> inline style.display
    bool failed = false;                         // network error or error status
    int errorStatus = 0;                         // the HTTP error status it came with (fails it)
};

class FakeBrowser : public Browser {
public:
    // Pages by address; the fragment (from '#') is ignored when looking one up.
    std::map<std::string, FakePage> pages;
    std::vector<std::string> opened;  // every openPage / navigateTo address, in order
    std::vector<std::string> scripts; // runPageScript calls
    int scrollsToBottom = 0;
    std::vector<int> scrollsUnderCursor;
    bool noDocument = false;                            // findElement throws, as without an HTML document
    std::function<void(const Element &)> onElementHtml; // runs after every element read

    void navigateTo(const std::string &address) override;
    bool waitForPage() override { return true; }
    void openPage(const std::string &address) override;
    void submitForm(const std::string &address, const std::string &) override { openPage(address); }
    bool lastLoadFailed() const override;
    int lastErrorStatus() const override;
    const std::string &pageAddress() const override { return pageAddress_; }
    std::string readPageText() override;
    std::optional<Element> findElement(const std::string &name) override;
    std::string elementHtml(const Element &element) override;
    QString elementDisplay(const Element &element) override;
    void runPageScript(const std::string &code) override { scripts.push_back(code); }
    void scrollBrowserToBottom() override { ++scrollsToBottom; }
    void stopLoading() override {}
    void scrollUnderCursor(int delta) override { scrollsUnderCursor.push_back(delta); }
    std::set<std::string> cookies; // the site's cookies, kept until cleared
    void clearCookies() override { cookies.clear(); }
    bool waitForCookie(const std::string &name, int) override { return cookies.count(name) > 0; }

    const FakePage *current() const;

private:
    std::string pageAddress_;
    std::string currentKey_;
};

// Runs the caller's steps against the current page: `visiblePasses` passes in which the element
// still shows (with the display the page gives it), then one in which it reads "none", and
// completes; or abandons at once.
class FakeLoadMore : public LoadMore {
public:
    explicit FakeLoadMore(FakeBrowser &browser) : browser_(browser) {}
    CycleResult result = CycleResult::Completed;
    int visiblePasses = 0;
    std::vector<std::string> elements; // element of every cycle run
    std::vector<int> pauses;
    std::function<void()> onCycle; // runs as every cycle not abandoned begins
    CycleResult loadMoreCycle(const LoadMoreSteps &steps) override;

private:
    FakeBrowser &browser_;
};

class FakeReporter : public Reporter {
public:
    std::vector<std::string> logged;
    std::vector<std::pair<std::string, std::string>> shown; // heading, detail
    std::vector<std::string> waits;
    void reportFailure(const std::string &message) override { logged.push_back(message); }
    void tellWait(const std::string &line) override { waits.push_back(line); }
    void showNotice(const std::string &heading, const std::string &detail) override {
        shown.emplace_back(heading, detail);
    }
    // How many messages carry this heading (a UTF-8 literal, compared as Windows-1251).
    int count(const std::string &headingUtf8) const;
};

class FakeHost : public StopFlag, public MessagePump, public ProgressSink {
public:
    bool stop = false;
    int stopAfterPumps = -1; // request a stop after this many processPendingMessages calls
    int pumps = 0;
    long long sleptMs = 0;
    int maximum = 0, position = 0;

    bool stopRequested() const override { return stop; }
    void processPendingMessages() override;
    void handleOneMessage() override { processPendingMessages(); }
    void sleepBlocking(int milliseconds) override { sleptMs += milliseconds; }
    void setRange(int max) override {
        maximum = max;
        position = 0;
    }
    void setPosition(int pos) override { position = pos; }
    void advance() override { ++position; }
};

} // namespace quorrel::test
