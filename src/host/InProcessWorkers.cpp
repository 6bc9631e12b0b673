#include "host/InProcessWorkers.h"

#include "core/CommandLine.h"
#include "host/RunHost.h"
#include "run/RunSite.h"
#include "run/StopSignals.h"
#include "text/Cp1251.h"

#include <QTimer>

namespace quorrel {

namespace {

// A gauge nobody shows: the batch's and the item's progress are the monitor's to show.
class NoGauge : public ProgressSink {
public:
    void setRange(int) override {}
    void setPosition(int) override {}
    void advance() override {}
};

} // namespace

// What a worker driver shows and asks, for a batch inside the main copy: nothing of its own (the
// main copy's monitor shows the run), and its end starts the next batch.
class InProcessWorkers::QuietView : public RunWindow {
public:
    QuietView(RunHost &host, std::function<void()> ended) : host_(host), ended_(std::move(ended)) {}

    MainSettings settings() const override { return host_.settings(); }
    void showRunning() override {}
    void restoreIdle() override {}
    ProgressSink &stageGauge() override { return gauge_; }
    ProgressSink &itemGauge() override { return gauge_; }
    void fillItemGauge() override {}
    void setElapsedText(const QString &) override {}
    void setCaption(const QString &) override {}
    void bringToFront() override {}
    bool pickFolder(QString &) override { return false; }
    int askWorkerCount() override { return -1; }
    bool askResume() override { return false; }
    void showMessage(const std::string &) override {}
    void openFolder(const QString &) override {}
    void saveSettings() override {}
    void showListed(bool, const CatalogueList &) override {}
    void wizardListsDone() override {}
    // The driver's batch is over: the copy goes on.
    void quitApplication() override { ended_(); }

private:
    RunHost &host_;
    std::function<void()> ended_;
    NoGauge gauge_;
};

// The run's site work as its batches see it: the run signed in when it started, and a batch does
// not sign in again (which would only repeat the run's first requests).
class InProcessWorkers::SignedInSite : public RunSite {
public:
    explicit SignedInSite(RunSite &site) : site_(site) {}
    void applyProxy() override { site_.applyProxy(); }
    void clearBrowserProxy() override { site_.clearBrowserProxy(); }
    void signIn() override {}
    bool buildAlbumList(const std::string &community, CatalogueList &listed) override {
        return site_.buildAlbumList(community, listed);
    }
    bool buildTopicList(const std::string &community, CatalogueList &listed) override {
        return site_.buildTopicList(community, listed);
    }
    HarvestResult harvest(Role kind, const std::string &item) override { return site_.harvest(kind, item); }
    void endLoadMore() override { site_.endLoadMore(); }
    void blankPage() override { site_.blankPage(); }
    void releasePage() override { site_.releasePage(); }

private:
    RunSite &site_;
};

InProcessWorkers::InProcessWorkers(RunHost &host, RunContext &context, RunSite &site, StopSignals &stopSignals,
                                   ResponsiveWait &wait)
    : main_(context),
      stopSignals_(stopSignals),
      wait_(wait),
      view_(std::make_unique<QuietView>(host, [this] { finished(); })),
      signedIn_(std::make_unique<SignedInSite>(site)),
      stop_(std::make_unique<StopRequest>()) {}

InProcessWorkers::~InProcessWorkers() = default;

bool InProcessWorkers::start(const QStringList &arguments) {
    const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("quorrel")} + arguments);
    if (line.role == Role::Main)
        return false;
    queued_.push_back(Batch{line.role, ToCp1251(line.batch)});
    if (!running_) {
        running_ = true;
        QTimer::singleShot(0, &alive_, [this] { runNext(); });
    }
    return true;
}

bool InProcessWorkers::anyRunning() { return running_; }

void InProcessWorkers::forget() {
    queued_.clear();
    if (!running_)
        stop_ = std::make_unique<StopRequest>();
}

void InProcessWorkers::endAll() {
    queued_.clear();
    stop_->request();
}

void InProcessWorkers::runNext() {
    driver_.reset();
    heartbeat_.reset();
    if (queued_.empty() || stop_->stopRequested()) {
        queued_.clear();
        running_ = false;
        return;
    }
    const Batch batch = queued_.front();
    queued_.pop_front();
    session_ = RunSession();
    context_ = std::make_unique<RunContext>(RunContext{main_.protocol, main_.reporter, main_.pump, *view_, *signedIn_,
                                                       main_.state, *stop_, session_, main_.clock});
    heartbeat_ = std::make_unique<Heartbeat>(*context_, false);
    heartbeat_->start();
    driver_ = std::make_unique<WorkerDriver>(*context_, stopSignals_, wait_, batch.role, batch.items);
    driver_->start();
    // No copy to wait for: the run is under way, and the batch begins at once rather than at the
    // driver's next look at the gate.
    try {
        main_.protocol.openGate();
    } catch (...) {
        return; // the driver looks again at its next tick
    }
    QTimer::singleShot(0, &alive_, [this] {
        if (driver_ && driver_->isWaiting())
            driver_->tick();
    });
}

void InProcessWorkers::finished() {
    // Called from inside the driver: the next batch begins once its call has returned.
    QTimer::singleShot(0, &alive_, [this] { runNext(); });
}

} // namespace quorrel
