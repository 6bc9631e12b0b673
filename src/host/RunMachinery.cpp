#include "host/RunMachinery.h"

#include "host/RunHost.h"
#include "text/Cp1251.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorrel {

RunMachinery::RunMachinery(RunHost &host)
    : watchedStop_(stop_, host.isMain() ? std::function<void()>()
                                        : std::function<void()>([this] { stopSignals_.checkStopRequest(); })),
      protocol_(host.store()),
      browser_(host.browser()),
      // The pulse reads the shared stop request; stopSignals_ exists by the first pulse.
      loadMore_(
          browser_, host.pump(), watchedStop_, host, [this] { stopSignals_.checkStopRequest(); }, host.documentSize(),
          LoadMoreLimits{host.runState().loadMoreBoundSec * 1000}),
      view_(host),
      site_(host, browser_, loadMore_, watchedStop_),
      fetcher_(host.httpClient()),
      citiesPause_(protocol_),
      cities_(fetcher_, host.pump(), [&host] { return host.settings().delayMs; }),
      results_(cities_, stop_, host.pump(), host.itemGauge(), [&host] { return host.settings().outputEncoding; }),
      launcher_(QCoreApplication::applicationFilePath()),
      context_{protocol_, host, host.pump(), view_, site_, host.runState(), stop_, session_, {}},
      sitePause_(context_, wait_, [this] { return watchedStop_.stopRequested() || session_.closing; }),
      monitor_(context_, results_, launcher_),
      stopSignals_(context_, host.isMain(), &monitor_, &launcher_),
      heartbeat_(context_, host.isMain()),
      controller_(context_, launcher_, wait_, monitor_, heartbeat_, host.commandLine().diagnostic) {
    RunState &state = host.runState();
    // The pauses of a run, shortened by the whole-run tests; worker copies inherit them.
    const auto pauseFromEnvironment = [](const char *name, int &pauseMs) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        if (ok && value > 0)
            pauseMs = value;
    };
    pauseFromEnvironment("QUORREL_RETRY_PAUSE_MS", state.retryPauseMs);
    pauseFromEnvironment("QUORREL_SITE_PAUSE_MS", state.sitePauseMs);
    // The city pass keeps the site's pause with the other copies; a profile whose page is not a
    // profile page is tried again after a short wait.
    ProfileRetryLimits cityRetries;
    cityRetries.retryPauseMs = std::min(state.retryPauseMs, cityRetries.retryPauseMs);
    cityRetries.sitePauseMs = state.sitePauseMs;
    cities_.setRetries(&citiesPause_, cityRetries);
    const CommandLine &line = host.commandLine();
    if (line.role != Role::Main)
        driver_ = std::make_unique<WorkerDriver>(context_, stopSignals_, wait_, line.role, ToCp1251(line.batch));
    loadMore_.setSitePause(&sitePause_);
    heartbeat_.start();
}

RunMachinery::~RunMachinery() = default;

bool RunMachinery::buildCatalogue() {
    view_.beginCatalogue();
    controller_.buildLists();
    return view_.catalogueBuilt();
}

void RunMachinery::startWorker() {
    if (driver_)
        driver_->start();
}

} // namespace quorrel
