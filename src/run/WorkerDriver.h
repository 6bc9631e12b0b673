#pragma once

// A worker copy's driver: once a second it waits at the start gate; then it signs in once,
// harvests the items of its batch in order and ends the copy. A stop request ends the wait or
// skips the items not yet begun. Nothing waits for a user: an item that could not be harvested
// goes to log.txt (and to the message window in diagnostic mode) and stays pending. The driver,
// not the harvest, marks an item done: once it is complete or has no attempt left, and only when
// its file is saved, so that the main copy never ends the run while a retry is still to come.
//
// Every attempt leaves the item's record in the shared store. An item that failed or came back
// cut is tried again once the rest of the batch is done, up to kMaxAttempts in all, each time
// after a pause of the retry pause times the attempts made. When the site pushes back (a
// captcha, too many requests), the worker writes a shared pause that every copy waits out, and
// tries the item again; the pause doubles at each repeat, and past its longest the item fails.
//
// A claiming worker (a run on a store shared between machines) has no batch: it claims the run's
// items one by one until none is left, keeping each under a lease its heartbeat renews. Its item
// files are written to a folder of its own and their rows sent through the store with the item's
// last answer, then deleted; an item it is stopped on is given back.

#include "core/CommandLine.h"
#include "run/RunContext.h"
#include "store/RunProtocol.h"

#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace quorrel {

class ResponsiveWait;
class StopSignals;
struct HarvestResult;

class WorkerDriver {
public:
    // role: AlbumsWorker or TopicsWorker. batch: the items, each followed by ";"
    // (Windows-1251). wait: the pauses, the window kept alive.
    WorkerDriver(RunContext &context, StopSignals &stop, ResponsiveWait &wait, Role role, std::string batch);

    // Begins the once-a-second waiting at the gate.
    void start() { timer_.start(); }
    bool isWaiting() const { return timer_.isActive(); }

    // One look at the stop request and the gate; once the gate is open, the whole batch.
    void tick();

    // Fields of the batch handled so far (empty ones included).
    int fieldsHandled() const { return fieldsHandled_; }

private:
    struct Item {
        std::string id;
        ItemRecord record;
        bool again = false;               // worth another attempt once the batch is done
        std::optional<ItemClaim> claim{}; // a claiming worker's hold on it
        qint64 notBeforeMs = 0;           // not tried again before (the site asked so)
    };

    bool claiming() const { return role_ == Role::ClaimWorker; }
    // The next item of the batch (from field fieldsHandled_ on) or claimed from the run; none
    // when no item is left.
    std::optional<Item> nextItem();
    // A claiming worker's items given back to the run: a stop came before they were done.
    void giveBack(const std::vector<Item> &items);
    void work();
    // One attempt, and the attempts the site's push-back asks for; false on a stop.
    bool harvestItem(Item &item);
    // One harvest; an earlier cut file is kept aside meanwhile and kept if this one is no better.
    HarvestResult harvestOnce(Item &item);
    void record(const Item &item);
    // The item marked done in the store: after its last attempt, when its file holds its rows.
    void markFinished(const Item &item);
    // A claimed item's last answer: its record and its file's rows (none when it has no file).
    void finishClaim(const Item &item);
    QString itemPath(const std::string &item) const;
    // The kind the item is harvested as: the role's, or a claimed item's own.
    Role roleOf(const std::string &item) const;
    void reportItem(const std::string &item, const std::string &reason);
    // Its save failed because the output folder went: recorded, left pending, and the run's
    // copies told to stop.
    void stopForLostFolder(Item &item, const std::string &failure, const std::string &problem);
    bool stopped();

    RunContext &c_;
    StopSignals &stop_;
    ResponsiveWait &wait_;
    Role role_;
    std::string batch_;
    QTimer timer_;
    bool started_ = false;
    int fieldsHandled_ = 0;
    int pushBacks_ = 0;      // the site's push-backs in a row
    qint64 lastPauseMs_ = 0; // the pause after the last of them
};

} // namespace quorrel
