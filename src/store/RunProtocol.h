#pragma once

// What the copies of one run tell each other through the shared store: every key and value
// rule lives here. The main copy resets the run, marks the items pending, opens the start gate
// and reads the heartbeat; the workers wait for the gate, mark their items done and beat; any
// copy may request a stop. Item marks follow one rule: 0 or missing means done.
//
// Beside its mark, each item has a record of how its harvest went (outcome, rows, attempts,
// time), which the main copy reads for the run's report. A copy the site pushes back at (a
// captcha, too many requests) writes a shared "pause until" time that every copy waits out.
//
// Every call may throw quorrel::Error when the store refuses it (busy past its time-out,
// broken); callers decide whether a failure is retried at the next tick or reported. What must
// not be lost (the reset, the gate, item marks, the folder, titles) waits out a lock held by
// another program, the window kept alive (StoreWait::Lasting); the rest waits only briefly.

#include "store/RunBackend.h"
#include "store/RunTypes.h"

#include <QString>

#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

class RegistryStore;

class RunProtocol {
public:
    // Over the per-user SQLite store of this machine.
    explicit RunProtocol(RegistryStore &store);
    // Over another backend (a store shared between machines), which outlives the protocol.
    explicit RunProtocol(RunBackend &backend) : backend_(&backend) {}

    RunBackend &backend() { return *backend_; }

    // See RunBackend::claimRun: the run going on in the way, or nothing when this run now holds
    // the store.
    std::optional<RunDescription> claimRun(const RunIdentity &run, const RunDescription &description) {
        return backend_->claimRun(run, description);
    }
    std::optional<ItemRecord> leftItemRecord(const std::string &item) { return backend_->leftItemRecord(item); }
    // A new run: everything of the previous one gone, the start gate closed, the run's identity
    // written. The gate, the stop request and the marks then belong to this run: a worker of an
    // earlier one sees another identity and goes.
    void resetRun(const RunIdentity &run = {}) { backend_->resetRun(run); }
    RunIdentity currentRun() { return backend_->currentRun(); }
    // Written by the main copy right after resetRun; read by a copy that would start another.
    void describeRun(const RunDescription &run) { backend_->describeRun(run); }
    RunDescription runDescription() { return backend_->runDescription(); }
    // The main copy completed the run or gave up on its workers: a late worker saves nothing.
    void endRun() { backend_->endRun(); }
    bool isRunEnded() { return backend_->isRunEnded(); }
    // The workers may begin.
    void openGate() { backend_->openGate(); }
    bool isGateOpen() { return backend_->isGateOpen(); }

    // Items are Windows-1251.
    void markPending(const std::string &item) { backend_->markPending(item); }
    void markDone(const std::string &item) { backend_->markDone(item); }
    bool isDone(const std::string &item) { return markState(item) != MarkState::Pending; }
    MarkState markState(const std::string &item) { return backend_->markState(item); }

    // The item's record; none when no worker wrote one or it cannot be read.
    void setItemRecord(const std::string &item, const ItemRecord &record) { backend_->setItemRecord(item, record); }
    std::optional<ItemRecord> itemRecord(const std::string &item) { return backend_->itemRecord(item); }

    // The moment (milliseconds since the epoch) until which every copy leaves the site alone;
    // it outlives the run, as the site's grudge does. A later moment replaces an earlier one,
    // never the other way round. 0 when none.
    void pauseSiteUntil(qint64 msSinceEpoch) { backend_->pauseSiteUntil(msSinceEpoch); }
    qint64 sitePausedUntil() { return backend_->sitePausedUntil(); }

    void requestStop() { backend_->requestStop(); }
    bool isStopRequested() { return backend_->isStopRequested(); }

    // A worker's sign of life; the main copy takes it (reads and clears it) once a second.
    void beat() { backend_->beat(); }
    bool takeHeartbeat() { return backend_->takeHeartbeat(); }

    // The folder the run writes to, remembered for the workers and for the next run.
    void setOutputFolder(const QString &folder) { backend_->setOutputFolder(folder); }
    // The stored folder; empty when none is stored or it is no text.
    QString outputFolder() { return backend_->outputFolder(); }

    // The items the joined file (its whole path) is about to hold, written before their item files
    // are deleted, so that a resumed run finds their rows there. Kept until the next run begins
    // or the run's end forgets it; none when no record, or it cannot be read.
    void setJoinedItems(const QString &joinedFile, const JoinRecord &record) {
        backend_->setJoinedItems(joinedFile, record);
    }
    std::optional<JoinRecord> joinedItems(const QString &joinedFile) { return backend_->joinedItems(joinedFile); }
    void forgetJoinedItems(const QString &joinedFile) { backend_->forgetJoinedItems(joinedFile); }

    // Titles the list builders found, for the harvesters' notices. Windows-1251; "" when none.
    void setTitle(const std::string &item, const std::string &title) { backend_->setTitle(item, title); }
    std::string title(const std::string &item) { return backend_->title(item); }
    // Whether a title is stored for the item at all, an empty one included.
    bool hasTitle(const std::string &item) { return backend_->hasTitle(item); }

private:
    std::shared_ptr<RunBackend> owned_;
    RunBackend *backend_;
};

} // namespace quorrel
