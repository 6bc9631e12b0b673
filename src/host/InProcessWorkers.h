#pragma once

// Workers inside the main copy: a run that reads the site's API needs no browser, so its batches
// are harvested here, one after another, by the same worker driver a worker copy runs, over a
// context of their own (their own stop request, heartbeat and quiet view). The main copy's
// monitor watches them through the store as it watches worker copies.

#include "run/Heartbeat.h"
#include "run/RunContext.h"
#include "run/RunWindow.h"
#include "run/WorkerDriver.h"
#include "run/WorkerLauncher.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>

namespace quorrel {

class RunHost;
class RunSite;
class StopSignals;

class InProcessWorkers : public WorkerLauncher {
public:
    // site: what harvests an item; context: the main copy's (its store, state and reporter are
    // shared); stopSignals: the main copy's, which see the run's shared stop request.
    InProcessWorkers(RunHost &host, RunContext &context, RunSite &site, StopSignals &stopSignals, ResponsiveWait &wait);
    ~InProcessWorkers() override;
    InProcessWorkers(const InProcessWorkers &) = delete;
    InProcessWorkers &operator=(const InProcessWorkers &) = delete;

    // Queues the batch of a worker's arguments; it begins once the message loop is back, so that
    // the run's start completes first, as it does with worker copies.
    bool start(const QStringList &arguments) override;
    bool anyRunning() override;
    void forget() override;
    // The batch under way stops at its next item; those queued are dropped.
    void endAll() override;

    // The batch under way stops at its next item, as on endAll, and the stop is said to be the
    // site's (no more requests are worth sending); the run's own stop request stays as it was.
    void stopForSite() { endAll(); }

private:
    struct Batch {
        Role role;
        std::string items; // each followed by ";", Windows-1251
    };
    class QuietView;
    class SignedInSite;

    void runNext();
    void finished();

    RunContext &main_;
    StopSignals &stopSignals_;
    ResponsiveWait &wait_;
    std::deque<Batch> queued_;
    bool running_ = false;
    QObject alive_; // the context of the queued calls: none runs once this object has gone
    std::unique_ptr<QuietView> view_;
    std::unique_ptr<SignedInSite> signedIn_;
    std::unique_ptr<StopRequest> stop_; // a new one for every run
    RunSession session_;
    std::unique_ptr<RunContext> context_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::unique_ptr<WorkerDriver> driver_;
};

} // namespace quorrel
