#pragma once

// The run machinery of one copy, built over its main window: the browser on the window's view,
// the load-more pulse on Timer2, the city look-up over the window's HTTP client, the worker
// processes, and the run modules (controller, monitor, worker driver, stop and heartbeat) that
// the window's handlers call.

#include "ui/MainRunAdapters.h"
#include "post/CityLookup.h"
#include "run/PostResultFiles.h"
#include "run/ProgressMonitor.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "run/StopSignals.h"
#include "run/WorkerDriver.h"
#include "run/WorkerProcesses.h"
#include "site/PulsedLoadMore.h"
#include "site/WebEngineBrowser.h"

#include <memory>

namespace quorrel {

class HttpClient;
class TfMain;

class MainRun {
public:
    MainRun(TfMain &window, HttpClient &http);
    ~MainRun();
    MainRun(const MainRun &) = delete;
    MainRun &operator=(const MainRun &) = delete;

    void RunApp(int count, bool fromWizard) { controller_.RunApp(count, fromWizard); }
    // RunApp in the wizard's mode; true when both lists were built.
    bool BuildCatalogue();
    bool FormCloseQuery() { return stop_.FormCloseQuery(); }
    void Timer3Timer() { monitor_.Timer3Timer(); }
    void Timer5Timer();
    void Timer6Timer() { stop_.Timer6Timer(); }

    MainRunWindow &runWindow() { return runWindow_; }
    RunSite &site() { return runSite_; }
    WebEngineBrowser &browser() { return browser_; }
    RunSession &session() { return session_; }

private:
    TfMain &w_;
    WebEngineBrowser browser_;
    PulsedLoadMore loadMore_;
    MainRunWindow runWindow_;
    MainRunSite runSite_;
    HttpPageFetcher fetcher_;
    CityLookup cities_;
    PostResultFiles results_;
    ProcessLauncher launcher_;
    EventLoopWait wait_;
    RunSession session_;
    RunContext context_;
    StopSignals stop_;
    RunController controller_;
    ProgressMonitor monitor_;
    std::unique_ptr<WorkerDriver> driver_; // a worker copy's, made at its first tick
};

} // namespace quorrel
