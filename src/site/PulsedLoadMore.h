#pragma once

// The load-more cycle: passes that find the page's load-more element, run the caller's steps
// and pause, while a pulse re-opens the page at the element's fragment every 2 s, until
// the page hides the element (completed), a stop is requested (abandoned), or the page stops
// changing for too long (cut). The site's pause, when one is kept, is waited out before every
// pass and every pulse, and does not count against the bound.

#include "core/Host.h"
#include "core/Reporter.h"
#include "core/SettingLimits.h"
#include "site/Browser.h"
#include "site/SitePauseWait.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace quorrel {

// Whether an inline style.display value hides the element: "none" in any case, blanks around it
// allowed.
bool HidesElement(const QString &display);

struct LoadMoreLimits {
    // A cycle ends as cut when the load-more element has not been seen for this long from the
    // start, or once seen, the page has not grown past its largest size for this long: an error
    // page, a closed album or a page that keeps reloading must not hold a copy for ever. Only the
    // time the site is given counts. The blocking pause of each pass (the user's delay) is the
    // program's own: of it, no more than one pulse interval counts, as the site gets that much
    // between two pulses anyway; the rest only holds off the next pulse. Else a delay as long as
    // the bound would end the list at the first pass that finds a portion still on its way.
    int boundMs = kDefaultLoadMoreBoundSec * 1000;
};

class PulsedLoadMore : public QObject, public LoadMore {
public:
    static constexpr int kPulseMs = 2000;

    // The pulse timer's enabled flag is the running flag of the cycle; end() stops it to end a
    // cycle. stopCheck runs at the start of
    // every pulse (the shared stop request is read there). documentSize (such as
    // WebEngineBrowser::documentSize) tells whether the page still grows; without it only a
    // missing element is bounded.
    PulsedLoadMore(Browser &browser, MessagePump &pump, StopFlag &stop, Reporter &reporter,
                   std::function<void()> stopCheck, std::function<long long()> documentSize,
                   LoadMoreLimits limits = {});
    ~PulsedLoadMore() override;

    CycleResult loadMoreCycle(const LoadMoreSteps &steps) override;
    bool waitOutSitePause() override;

    // Where the site's pause is kept; none (the default) means the site is never paused.
    void setSitePause(SitePauseWait *pause) { sitePause_ = pause; }

    // Ends a cycle under way at its next pass (the closing of the window).
    void end() { pulseTimer_.stop(); }
    QTimer &pulseTimer() { return pulseTimer_; }
    // Pulses run since this object was made (a pulse that came during another is skipped).
    int pulses() const { return pulses_; }
    // The monotonic clock in milliseconds the bound is measured with; a steady clock unless set.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

private:
    void pulse();

    Browser &browser_;
    MessagePump &pump_;
    StopFlag &stop_;
    Reporter &reporter_;
    QTimer pulseTimer_;
    std::function<void()> stopCheck_;
    std::function<long long()> documentSize_;
    std::function<qint64()> clock_;
    LoadMoreLimits limits_;
    SitePauseWait *sitePause_ = nullptr;
    bool inPulse_ = false;
    int pulses_ = 0;
};

} // namespace quorrel
