#pragma once

// A run on a shared store whose own workers are all gone (or that has none) waits for the
// worker hosts. It waits while a host serves it or its items move; once none has for the run's
// bound (--wait-hosts), it gives up, and the items still pending are reported as not reached.
// Meanwhile it says once a minute how long it has waited and what the live hosts are doing, so
// that a host held by another run, or one whose workers cannot sign in, is seen, not guessed.

#include "store/RunTypes.h"

#include <QString>

#include <QtGlobal>

#include <string>
#include <vector>

namespace quorrel {

class HostWait {
public:
    // What one look decided: give up now, and a line to tell the user (Windows-1251; empty when
    // nothing is to be said now).
    struct Look {
        bool giveUp = false;
        std::string line{};
    };

    // hosts: those that beat lately; itemsMoved: an item finished or is held by a worker since
    // the last look. nowMs: any clock that does not go back. boundSec: how long to wait.
    Look look(const std::vector<HostBeat> &hosts, const QString &runId, bool itemsMoved, qint64 nowMs, int boundSec);
    // A worker of the run's own copy runs: the wait starts again when it is gone.
    void reset() { idleSinceMs_ = -1; }

    // Why the items still pending were not harvested, for the report (Windows-1251).
    std::string notReachedReason(int boundSec) const;

private:
    std::string hostStates() const;

    qint64 idleSinceMs_ = -1;
    qint64 minutesTold_ = 0;
    std::vector<HostBeat> hosts_; // the live hosts at the last look
    QString runId_;
};

// A host serves the run: it names it, has workers, and they do not end at their start.
bool ServesRun(const HostBeat &host, const QString &runId);

// "N мин" for whole minutes, else "N с" (Windows-1251).
std::string WaitSpanText(qint64 seconds);

} // namespace quorrel
