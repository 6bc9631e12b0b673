#pragma once

// What the copies of one run tell each other through the shared store: every key and value
// rule lives here. The main copy resets the run, marks the items pending, opens the start gate
// and reads the heartbeat; the workers wait for the gate, mark their items done and beat; any
// copy may request a stop. Item marks follow one rule: 0 or missing means done.
//
// Every call may throw quorrel::Error when the store refuses it (busy past its time-out,
// broken); callers decide whether a failure is retried at the next tick or reported. What must
// not be lost (the reset, the gate, item marks, the folder, titles) waits out a lock held by
// another program, the window kept alive (StoreWait::Lasting); the rest waits only briefly.

#include <QString>

#include <string>

namespace quorrel {

class RegistryStore;

// Which run the shared values belong to, and the main copy that runs it (a process stamp,
// "pid:startTime"). Empty when the store holds no run.
struct RunIdentity {
    QString id;
    QString owner;
    bool operator==(const RunIdentity &other) const { return id == other.id && owner == other.owner; }
};

class RunProtocol {
public:
    explicit RunProtocol(RegistryStore &store) : store_(store) {}

    // A new run: everything of the previous one gone, the start gate closed, the run's identity
    // written. The gate, the stop request and the marks then belong to this run: a worker of an
    // earlier one sees another identity and goes.
    void resetRun(const RunIdentity &run = {});
    RunIdentity currentRun();
    // The main copy completed the run or gave up on its workers: a late worker saves nothing.
    void endRun();
    bool isRunEnded();
    // The workers may begin.
    void openGate();
    bool isGateOpen();

    // Items are Windows-1251.
    void markPending(const std::string &item);
    void markDone(const std::string &item);
    bool isDone(const std::string &item);

    void requestStop();
    bool isStopRequested();

    // A worker's sign of life; the main copy takes it (reads and clears it) once a second.
    void beat();
    bool takeHeartbeat();

    // The folder the run writes to, remembered for the workers and for the next run.
    void setOutputFolder(const QString &folder);
    // The stored folder; empty when none is stored or it is no text.
    QString outputFolder();

    // Titles the list builders found, for the harvesters' notices. Windows-1251; "" when none.
    void setTitle(const std::string &item, const std::string &title);
    std::string title(const std::string &item);

private:
    RegistryStore &store_;
};

} // namespace quorrel
