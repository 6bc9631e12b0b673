/*
 * Builds every run part over the window, each from the window and from parts made before it, then
 * forwards the window's timer ticks and calls to them. Members are made in their declaration
 * order, so a part used by a later one must be declared first.
 */
#include "ui/MainRun.h"

#include "ui/TfMain.h"
#include "ui/SpinEdit.h"
#include "text/Cp1251.h"

#include <QCoreApplication>

namespace quorrel {

MainRun::MainRun(TfMain &window, HttpClient &http)
    : w_(window),
      browser_(window.EmbeddedWB1, window.Edit1, window.pump(), window,
               BrowserLimits{window.state().PageTimeoutSec * 1000}),
      // The stop check of the pulse reads the shared stop request; stop_ exists by the first pulse.
      loadMore_(browser_, window.pump(), window, window, window.Timer2, [this] { stop_.StopCheck(); },
                [this] { return browser_.DocumentSize(); },
                LoadMoreLimits{window.state().LoadMoreBoundSec * 1000}),
      runWindow_(window),
      runSite_(window, browser_, loadMore_, runWindow_.itemGauge()),
      fetcher_(http),
      cities_(fetcher_, window.pump(), [&window] { return window.SpinEdit1->value(); }),
      results_(cities_, window, window.pump(), runWindow_.itemGauge()),
      launcher_(QCoreApplication::applicationFilePath()),
      context_{window.store(), window, window.pump(), runWindow_, runSite_, window.state(), window.Tag, session_, {}},
      stop_(context_, window.commandLine().role == Role::Main, &launcher_),
      controller_(context_, launcher_, wait_, window.commandLine().diagnostic),
      monitor_(context_, results_, launcher_) {}

MainRun::~MainRun() = default;

bool MainRun::BuildCatalogue() {
    runWindow_.beginCatalogue();
    // beginCatalogue() clears the flags that the run sets, so catalogueBuilt() reports this build
    // and not an earlier one.
    controller_.RunApp(2, true);
    return runWindow_.catalogueBuilt();
}

void MainRun::Timer5Timer() {
    const CommandLine &line = w_.commandLine();
    // The main copy has no worker driver: its ticks do nothing here.
    if (line.role == Role::Main)
        return;
    // Made at the first tick, from the batch on the command line converted to Windows-1251, and
    // kept for every later tick.
    if (!driver_)
        driver_ = std::make_unique<WorkerDriver>(context_, stop_, line.role, toCp1251(line.batch));
    driver_->Timer5Timer();
}

} // namespace quorrel
