#include "site/PulsedLoadMore.h"

#include "text/Cp1251.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace quorrel {

PulsedLoadMore::PulsedLoadMore(Browser &browser, MessagePump &pump, StopFlag &stop, Reporter &reporter,
                               std::function<void()> stopCheck, std::function<long long()> documentSize,
                               LoadMoreLimits limits)
    : browser_(browser),
      pump_(pump),
      stop_(stop),
      reporter_(reporter),
      stopCheck_(std::move(stopCheck)),
      documentSize_(std::move(documentSize)),
      limits_(limits) {
    clock_ = [steady = std::make_shared<QElapsedTimer>()] {
        if (!steady->isValid())
            steady->start();
        return steady->elapsed();
    };
    pulseTimer_.setInterval(kPulseMs);
    connect(&pulseTimer_, &QTimer::timeout, this, &PulsedLoadMore::pulse);
}

PulsedLoadMore::~PulsedLoadMore() = default;

bool HidesElement(const QString &display) {
    // CSS keywords know no case, and an inline style holds what the page typed.
    return display.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

bool PulsedLoadMore::waitOutSitePause() { return !sitePause_ || sitePause_->waitOutSitePause(); }

void PulsedLoadMore::pulse() {
    // A pulse that comes while an earlier one still waits for its page is skipped: nesting them
    // would only queue more navigations to the same address.
    if (inPulse_)
        return;
    inPulse_ = true;
    ++pulses_;
    try {
        if (stopCheck_)
            stopCheck_();
        pump_.processPendingMessages();
        // The page is not opened again while the site asks every copy to wait.
        if (!waitOutSitePause() || !pulseTimer_.isActive()) {
            inPulse_ = false;
            return;
        }
        browser_.waitForPage();
        browser_.navigateTo(browser_.pageAddress());
        browser_.waitForPage();
    } catch (...) {
        // A failed pulse just ends; the next one tries again.
    }
    inPulse_ = false;
}

CycleResult PulsedLoadMore::loadMoreCycle(const LoadMoreSteps &steps) {
    pulseTimer_.start();
    pump_.processPendingMessages();

    // Progress is the element's first sight and, after it, every new high of the document's size:
    // a page that reloads again and again regrows to the same size and so makes none. The time
    // since the last progress leaves out what the passes pause beyond a pulse interval.
    const qint64 start = clock_();
    qint64 paused = 0;
    const auto siteTime = [&] { return clock_() - start - paused; };
    qint64 lastProgress = 0;
    bool everSeen = false;
    bool hidden = false;
    long long largest = -1;

    while (pulseTimer_.isActive()) {
        if (stop_.stopRequested())
            return CycleResult::Abandoned;
        // No further portion is asked for while the site asks every copy to wait; the wait is not
        // the site's time.
        const qint64 beforePause = clock_();
        const bool goOn = waitOutSitePause();
        paused += clock_() - beforePause;
        if (!goOn) {
            pulseTimer_.stop();
            return CycleResult::Abandoned;
        }
        pump_.processPendingMessages();

        // Without an HTML document this throws to the caller, and the pulse keeps running.
        const bool seen = browser_.findElement(steps.element).has_value();
        if (seen) {
            try {
                if (steps.beforeCheck)
                    steps.beforeCheck();
                const auto again = browser_.findElement(steps.element);
                const QString display = browser_.elementDisplay(again.value_or(Element{steps.element}));
                if (HidesElement(display)) {
                    pulseTimer_.stop();
                    hidden = true;
                } else if (steps.whileVisible)
                    steps.whileVisible(display);
                if (steps.afterCheck)
                    steps.afterCheck();
            } catch (...) {
                reporter_.showNotice(Cp1251("Ошибка при обращении к элементу!"), steps.element);
            }
        }

        bool progress = false;
        if (seen && !everSeen) {
            everSeen = true;
            progress = true;
        }
        if (everSeen) {
            if (!documentSize_) {
                progress = progress || seen; // growth unknown: only a missing element is bounded
            } else if (const long long size = documentSize_(); size > largest) {
                largest = size;
                progress = true;
            }
        }
        if (progress) {
            lastProgress = siteTime();
        } else if (pulseTimer_.isActive() && siteTime() - lastProgress >= limits_.boundMs) {
            pulseTimer_.stop();
            const std::string seconds = std::to_string((limits_.boundMs + 999) / 1000);
            reporter_.showNotice(Cp1251("Это не ошибка!"),
                                 everSeen ? Cp1251("Страница не менялась ") + seconds + Cp1251(" с, элемент \"") +
                                                steps.element + Cp1251("\" не скрыт: загрузка закончена")
                                          : Cp1251("Элемент \"") + steps.element + Cp1251("\" не найден за ") +
                                                seconds + Cp1251(" с: загрузка закончена"));
            return CycleResult::Cut;
        }

        if (seen) {
            const qint64 before = clock_();
            pump_.sleepBlocking(steps.pauseMs);
            paused += std::max<qint64>(0, clock_() - before - pulseTimer_.interval());
        }
        if (hidden)
            return stop_.stopRequested() ? CycleResult::Abandoned : CycleResult::Completed;
    }
    // Closing the main copy ends the pulse and marks the stop together: that is no completion.
    // Closing a worker's window alone ends it too, and the site has not said the list is whole.
    return stop_.stopRequested() ? CycleResult::Abandoned : CycleResult::Cut;
}

} // namespace quorrel
