#pragma once

// A worker copy's driver (Timer5): waits at the start gate, signs in once, then harvests the
// items of its batch in order and ends the copy. A stop request ends the wait or skips the
// items not yet begun. Nothing waits for a user: an item that could not be harvested goes to
// log.txt (and to the message window in diagnostic mode) and stays pending.

#include "core/CommandLine.h"
#include "run/RunContext.h"

#include <string>

namespace quorrel {

class StopSignals;

class WorkerDriver {
public:
    // role: AlbumsWorker or TopicsWorker. batch: the items, each followed by ";"
    // (Windows-1251).
    WorkerDriver(RunContext &context, StopSignals &stop, Role role, std::string batch);

    void Timer5Timer();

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
    bool started_ = false;
    int fieldsHandled_ = 0;
};

} // namespace quorrel
