#pragma once

// A worker copy's driver: once a second it waits at the start gate; then it signs in once,
// harvests the items of its batch in order and ends the copy. A stop request ends the wait or
// skips the items not yet begun. Nothing waits for a user: an item that could not be harvested
// goes to log.txt (and to the message window in diagnostic mode) and stays pending.

#include "core/CommandLine.h"
#include "run/RunContext.h"

#include <QTimer>

#include <string>

namespace quorrel {

class StopSignals;

class WorkerDriver {
public:
    // role: AlbumsWorker or TopicsWorker. batch: the items, each followed by ";"
    // (Windows-1251).
    WorkerDriver(RunContext &context, StopSignals &stop, Role role, std::string batch);

    // Begins the once-a-second waiting at the gate.
    void start() { timer_.start(); }
    bool isWaiting() const { return timer_.isActive(); }

    // One look at the stop request and the gate; once the gate is open, the whole batch.
    void tick();

    // Fields of the batch handled so far (empty ones included).
    int fieldsHandled() const { return fieldsHandled_; }

private:
    void work();
    void harvestItem(const std::string &item);
    void reportItem(const std::string &item, const std::string &reason);

    RunContext &c_;
    StopSignals &stop_;
    Role role_;
    std::string batch_;
    QTimer timer_;
    bool started_ = false;
    int fieldsHandled_ = 0;
};

} // namespace quorrel
