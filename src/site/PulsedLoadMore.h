#pragma once

// The load-more cycle: passes that find the page's load-more element, run the caller's steps
// and pause, while a pulse re-opens the page at the element's fragment every 2 s, until
// the page hides the element, a stop is requested, or the page stops changing for too long.

#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace quorrel {

// Whether an inline style.display value hides the element: "none" in any case, blanks around it
// allowed.
bool HidesElement(const QString &display);

struct LoadMoreLimits {
    // A cycle ends as completed when the load-more element has not been seen for this long from
    // the start, or once seen, the page has not grown past its largest size for this long: an
    // error page, a closed album or a page that keeps reloading must not hold a copy for ever.
    int boundMs = 30000;
};

class PulsedLoadMore : public QObject, public LoadMore {
public:
    static constexpr int kPulseMs = 2000;

    // The pulse timer's enabled flag is the running flag of the cycle; end() stops it to end a
    // cycle. stopCheck runs at the start of
    // every pulse (the shared stop request is read there). documentSize (such as
    // WebEngineBrowser::DocumentSize) tells whether the page still grows; without it only a
    // missing element is bounded.
    PulsedLoadMore(Browser &browser, MessagePump &pump, StopFlag &stop, Reporter &reporter,
                   std::function<void()> stopCheck, std::function<long long()> documentSize,
                   LoadMoreLimits limits = {});
    ~PulsedLoadMore() override;

    CycleResult LoadMoreCycle(const LoadMoreSteps &steps) override;

    // Ends a cycle under way at its next pass (the closing of the window).
    void end() { pulseTimer_.stop(); }
    QTimer &pulseTimer() { return pulseTimer_; }
    // Pulses run since this object was made (a pulse that came during another is skipped).
    int pulses() const { return pulses_; }

private:
    void pulse();

    Browser &browser_;
    MessagePump &pump_;
    StopFlag &stop_;
    Reporter &reporter_;
    QTimer pulseTimer_;
    std::function<void()> stopCheck_;
    std::function<long long()> documentSize_;
    LoadMoreLimits limits_;
    bool inPulse_ = false;
    int pulses_ = 0;
};

} // namespace quorrel
