#include "host/RunMachinery.h"

#include "core/EventLog.h"
#include "host/RunHost.h"
#include "text/Cp1251.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorrel {

RunMachinery::RunMachinery(RunHost &host)
    : watchedStop_(stop_, host.isMain() ? std::function<void()>()
                                        : std::function<void()>([this] { stopSignals_.checkStopRequest(); })),
      protocol_(host.protocol()),
      browser_(host.browser()),
      // The pulse reads the shared stop request; stopSignals_ exists by the first pulse.
      loadMore_(
          browser_, host.pump(), watchedStop_, host, [this] { stopSignals_.checkStopRequest(); }, host.documentSize(),
          LoadMoreLimits{host.runState().loadMoreBoundSec * 1000}),
      view_(host),
      site_(host, browser_, loadMore_, watchedStop_),
      apiWork_(
          host, watchedStop_, [this](int code, int repeat) { return waitOutApiPushBack(code, repeat); },
          [this] { inProcess_.stopForSite(); }),
      source_([&host] { return host.settings().apiSource; }, site_, apiWork_),
      fetcher_(host.httpClient()),
      citiesPause_(protocol_),
      cities_(fetcher_, host.pump(), [&host] { return host.settings().delayMs; }),
      results_(cities_, stop_, host.pump(), host.itemGauge(), [&host] { return host.settings().outputEncoding; }),
      launcher_(QCoreApplication::applicationFilePath()),
      context_{protocol_, host, host.pump(), view_, source_, host.runState(), stop_, session_, {}},
      inProcess_(host, context_, apiWork_, stopSignals_, wait_),
      launchers_([&host] { return host.settings().apiSource; }, launcher_, inProcess_),
      sitePause_(context_, wait_, [this] { return watchedStop_.stopRequested() || session_.closing; }),
      monitor_(context_, results_, launchers_),
      stopSignals_(context_, host.isMain(), &monitor_, &launchers_),
      heartbeat_(context_, host.isMain()),
      controller_(context_, launchers_, wait_, monitor_, heartbeat_, host.commandLine().diagnostic) {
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
    pauseFromEnvironment("QUORREL_SITE_SILENCE_MS", state.siteSilenceMs);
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
    results_.setApiCities([this, &host] { return host.settings().apiSource ? apiWork_.siteApi() : nullptr; });
    heartbeat_.start();
}

RunMachinery::~RunMachinery() = default;

bool RunMachinery::waitOutApiPushBack(int code, int repeat) {
    // Too many requests in a second: a second's wait, longer at each repeat, is what the API
    // asks. Flood control met outside an item (a list, the cities) holds that request longer:
    // every part of the run waits, as for the pages. An item's flood control never comes here
    // (see ApiRunWork): its item waits alone.
    const bool flood = code != api::kTooManyRequests;
    const qint64 pauseMs = flood ? PushBackPauseMs(context_.state.sitePauseMs, repeat) : 1000LL * repeat;
    const QDateTime until = context_.now().addMSecs(pauseMs);
    context_.reporter.tellWait(
        Cp1251(flood ? "API сайта: контроль флуда, жду до " : "API сайта: слишком много запросов в секунду, жду до ") +
        ToCp1251(until.toString(QStringLiteral("HH:mm:ss"))));
    if (flood) {
        try {
            protocol_.pauseSiteUntil(until.toMSecsSinceEpoch());
        } catch (const std::exception &e) {
            EventLog(context_.state.logFolder).tryWrite(e.what()); // this copy pauses all the same
        }
        EventLog(context_.state.logFolder).tryWrite(SitePauseNote(false, until));
    }
    return PauseUntil(context_, wait_, until.toMSecsSinceEpoch(),
                      [this] { return watchedStop_.stopRequested() || session_.closing; });
}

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
