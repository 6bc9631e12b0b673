/*
 * Builds every part a run needs and wires them together in one fixed order: the stop flag, browser
 * and load-more pulse, the window and site adapters, the city look-up with its fetcher, the
 * results, the launcher and the shared context, then the pauses, monitor, stop signals, heartbeat
 * and controller that work through that context. Each later member is handed references to earlier
 * ones, so the initializer list must keep this order. A worker copy also gets a driver, which
 * startWorker starts. buildCatalogue runs the controller's list building and asks the window
 * adapter whether it ended with both lists built.
 */
#include "ui/RunMachinery.h"

#include "text/Cp1251.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorrel {

// The main copy gets a stop flag with no callback; a worker's flag also checks the shared stop
// request each time it is read, through stopSignals_, which is built later in this list but before
// anything reads the flag.
RunMachinery::RunMachinery(MainWindow &window)
    : watchedStop_(stop_, window.commandLine().role == Role::Main
                              ? std::function<void()>()
                              : std::function<void()>([this] { stopSignals_.checkStopRequest(); })),
      protocol_(window.store()),
      browser_(window.pump(), window, BrowserLimits{window.runState().pageTimeoutSec * 1000}),
      // The pulse reads the shared stop request; stopSignals_ exists by the first pulse.
      loadMore_(
          browser_, window.pump(), watchedStop_, window, [this] { stopSignals_.checkStopRequest(); },
          [this] { return browser_.DocumentSize(); }, LoadMoreLimits{window.runState().loadMoreBoundSec * 1000}),
      view_(window),
      site_(window, browser_, loadMore_, watchedStop_),
      fetcher_(window.httpClient()),
      citiesPause_(protocol_),
      cities_(fetcher_, window.pump(), [&window] { return window.settings().sleep; }),
      results_(cities_, stop_, window.pump(), window.itemProgress()),
      launcher_(QCoreApplication::applicationFilePath()),
      context_{protocol_, window, window.pump(), view_, site_, window.runState(), stop_, session_, {}},
      sitePause_(context_, wait_, [this] { return watchedStop_.stopRequested() || session_.closing; }),
      monitor_(context_, results_, launcher_),
      stopSignals_(context_, window.commandLine().role == Role::Main, &monitor_, &launcher_),
      heartbeat_(context_, window.commandLine().role == Role::Main),
      controller_(context_, launcher_, wait_, monitor_, heartbeat_, window.commandLine().diagnostic) {
    // The pauses of a run, shortened by the whole-run tests; worker copies inherit them.
    const auto pauseFromEnvironment = [](const char *name, int &pauseMs) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        // Only a positive whole number replaces the pause: an unset variable, "0", "-5" or "abc"
        // leaves the value from the settings; "200" makes the pause 200 ms.
        if (ok && value > 0)
            pauseMs = value;
    };
    pauseFromEnvironment("QUORREL_RETRY_PAUSE_MS", window.runState().retryPauseMs);
    pauseFromEnvironment("QUORREL_SITE_PAUSE_MS", window.runState().sitePauseMs);
    // The city pass keeps the site's pause with the other copies; a profile whose page is not a
    // profile page is tried again after a short wait.
    ProfileRetryLimits cityRetries;
    // The environment can only shorten the city retry pause: with the run's retry pause at 200 ms
    // and a larger default, the city pass waits 200 ms; a run pause above the default leaves the
    // default.
    cityRetries.retryPauseMs = std::min(window.runState().retryPauseMs, cityRetries.retryPauseMs);
    cityRetries.sitePauseMs = window.runState().sitePauseMs;
    cities_.setRetries(&citiesPause_, cityRetries);
    const CommandLine &line = window.commandLine();
    // Only worker copies get a driver, so startWorker does nothing in the main copy.
    if (line.role != Role::Main)
        driver_ = std::make_unique<WorkerDriver>(context_, stopSignals_, wait_, line.role, toCp1251(line.batch));
    // Set here, not in the initializer list, because sitePause_ depends on the context, which
    // depends on site_, which already holds loadMore_.
    loadMore_.setSitePause(&sitePause_);
    // Started last, once every part it may reach through the context exists.
    heartbeat_.start();
}

RunMachinery::~RunMachinery() = default;

bool RunMachinery::buildCatalogue() {
    // Starts the view's record of this build, so catalogueBuilt reports only what happened during
    // the controller's buildLists call.
    view_.beginCatalogue();
    controller_.buildLists();
    return view_.catalogueBuilt();
}

void RunMachinery::startWorker() {
    if (driver_)
        driver_->start();
}

} // namespace quorrel
