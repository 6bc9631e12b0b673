#pragma once

// The run machinery of one copy, built over its run host: the load-more cycle on the host's
// browser, the city look-up over its HTTP client, the worker processes, the stop request, and
// the run modules (controller, monitor, worker driver, stop, heartbeat), each with its own timer.

#include "core/StopRequest.h"
#include "host/ApiRunWork.h"
#include "host/HostAdapters.h"
#include "host/InProcessWorkers.h"
#include "host/SourceSwitch.h"
#include "post/CityLookup.h"
#include "run/Heartbeat.h"
#include "run/PostResultFiles.h"
#include "run/ProgressMonitor.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "run/SitePause.h"
#include "run/StopSignals.h"
#include "run/WatchedStopFlag.h"
#include "run/WorkerDriver.h"
#include "run/WorkerProcesses.h"
#include "site/PulsedLoadMore.h"
#include "store/RunProtocol.h"

#include <memory>

namespace quorrel {

class Browser;
class RunHost;

class RunMachinery {
public:
    explicit RunMachinery(RunHost &host);
    ~RunMachinery();
    RunMachinery(const RunMachinery &) = delete;
    RunMachinery &operator=(const RunMachinery &) = delete;

    RunController &controller() { return controller_; }
    // The wizard's list building; true when both lists were built.
    bool buildCatalogue();
    // A worker copy begins waiting at the start gate.
    void startWorker();
    // The copy is closing.
    void prepareToClose() { stopSignals_.prepareToClose(); }

    StopRequest &stopRequest() { return stop_; }
    HostRunView &view() { return view_; }
    RunSite &site() { return source_; }
    ApiRunWork &apiWork() { return apiWork_; }
    SiteRunWork &siteWork() { return site_; }
    Browser &browser() { return browser_; }
    RunSession &session() { return session_; }
    ProgressMonitor &monitor() { return monitor_; }
    Heartbeat &heartbeat() { return heartbeat_; }
    PulsedLoadMore &loadMore() { return loadMore_; }
    WorkerDriver *workerDriver() { return driver_.get(); }
    ProcessLauncher &launcher() { return launcher_; }
    // The site's shared pause, for whatever loads pages or asks the site (see SitePauseWait).
    SitePauseWait &sitePause() { return sitePause_; }

private:
    // The API's "too many requests" waited out; false on a stop.
    bool waitOutApiPushBack(int code, int repeat);

    StopRequest stop_;
    // What the harvest and the load-more cycle ask: in a worker it also looks at the run.
    WatchedStopFlag watchedStop_;
    RunProtocol protocol_;
    Browser &browser_;
    PulsedLoadMore loadMore_;
    HostRunView view_;
    SiteRunWork site_;
    ApiRunWork apiWork_;
    SourceRunSite source_; // the pages or the API, as the settings say
    HttpPageFetcher fetcher_;
    ProtocolSitePause citiesPause_;
    CityLookup cities_;
    PostResultFiles results_;
    ProcessLauncher launcher_;
    EventLoopWait wait_;
    RunSession session_;
    RunContext context_;
    InProcessWorkers inProcess_; // an API run's
    SourceLauncher launchers_;   // worker copies or those in this copy, as the settings say
    SharedSitePause sitePause_;
    ProgressMonitor monitor_;
    StopSignals stopSignals_;
    Heartbeat heartbeat_;
    RunController controller_;
    std::unique_ptr<WorkerDriver> driver_; // a worker copy's
};

} // namespace quorrel
