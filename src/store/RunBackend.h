#pragma once

// Where the run protocol keeps its values: the per-user SQLite store of one machine, or a
// PostgreSQL server that copies on several machines share. RunProtocol speaks through this
// interface; see RunProtocol.h for what each value means to the copies.
//
// The shared server adds what one machine does not need: runs are rows (several at once, each
// with its own items, stop request, pause and records), and a worker claims its next pending item
// instead of being handed a batch, holding it under a lease that its heartbeat renews. An item's
// rows travel through the store with the claim's last answer, so no folder is shared.

#include "store/RunTypes.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace quorrel {

class RunBackend {
public:
    virtual ~RunBackend() = default;

    // A new run claims the store in one transaction with the look for a run under way, so two
    // runs started at the same moment never both find the store free. When the current run has
    // not ended and its main copy still runs in another process (RunOwnerStillRuns), nothing is
    // written and that run's description comes back. Otherwise the store names this run, not
    // ended, with its description; what the earlier run left (its records) stays readable until
    // resetRun.
    virtual std::optional<RunDescription> claimRun(const RunIdentity &run, const RunDescription &description) = 0;
    // The item's record as the run before the claimed one left it: read after claimRun, before
    // resetRun.
    virtual std::optional<ItemRecord> leftItemRecord(const std::string &item) { return itemRecord(item); }
    virtual void resetRun(const RunIdentity &run) = 0;
    virtual RunIdentity currentRun() = 0;
    virtual void describeRun(const RunDescription &run) = 0;
    virtual RunDescription runDescription() = 0;
    virtual void endRun() = 0;
    virtual bool isRunEnded() = 0;
    virtual void openGate() = 0;
    virtual bool isGateOpen() = 0;

    virtual void markPending(const std::string &item) = 0;
    virtual void markDone(const std::string &item) = 0;
    virtual MarkState markState(const std::string &item) = 0;

    virtual void setItemRecord(const std::string &item, const ItemRecord &record) = 0;
    virtual std::optional<ItemRecord> itemRecord(const std::string &item) = 0;

    virtual void pauseSiteUntil(qint64 msSinceEpoch) = 0;
    virtual qint64 sitePausedUntil() = 0;

    virtual void requestStop() = 0;
    virtual bool isStopRequested() = 0;

    virtual void beat() = 0;
    virtual bool takeHeartbeat() = 0;

    virtual void setOutputFolder(const QString &folder) = 0;
    virtual QString outputFolder() = 0;

    virtual void setJoinedItems(const QString &joinedFile, const JoinRecord &record) = 0;
    virtual std::optional<JoinRecord> joinedItems(const QString &joinedFile) = 0;
    virtual void forgetJoinedItems(const QString &joinedFile) = 0;

    virtual void setTitle(const std::string &item, const std::string &title) = 0;
    virtual std::string title(const std::string &item) = 0;
    virtual bool hasTitle(const std::string &item) = 0;

    // --- Only a store shared between machines; the SQLite store hands out batches instead. ---

    // Whether workers claim their items here (and results travel through the store).
    virtual bool claimsItems() const { return false; }
    // Whether the main copy of the bound run still runs, as the store can tell (its monitor's
    // ticks); none when the store cannot tell and the main copy's process is asked instead.
    virtual std::optional<bool> isRunOwnerAlive() { return std::nullopt; }
    // The run's settings for worker copies on other machines (an ini text of the settings that
    // decide what the files hold, in UTF-8), written by the main copy after resetRun.
    virtual void setRunSettings(const QByteArray &) {}
    virtual QByteArray runSettings() { return {}; }
    // The next pending item of the bound run, or one whose lease has run out, now held by holder
    // (empty: this copy, whose heartbeat renews the lease) for the run's lease; none when nothing
    // is left to claim, or the run is not open (gate closed, ended, stopped).
    virtual std::optional<ItemClaim> claimItem(const QString & /*holder*/) { return std::nullopt; }
    // The record of an attempt at a claimed item; false (nothing written) when the claim is no
    // longer held.
    virtual bool recordAttempt(const ItemClaim & /*claim*/, const ItemRecord & /*record*/) { return false; }
    // The claim's last answer, in one transaction: the record, the item's file (none when the
    // attempts ended without rows) and the host that harvested it; the item is then finished and
    // never claimed again. False (nothing written) when the claim is no longer held: its lease ran
    // out and the item went to another worker, or the run ended.
    virtual bool finishItem(const ItemClaim & /*claim*/, const ItemRecord & /*record*/,
                            const std::optional<QByteArray> & /*rows*/, const QString & /*host*/) {
        return false;
    }
    // Gives a claimed item back to the pending ones (a stop before it was done).
    virtual void releaseItem(const ItemClaim & /*claim*/) {}
    // Main copy: the finished items whose rows it has not written to its folder yet.
    virtual std::vector<DeliveredItem> undeliveredItems() { return {}; }
    // Main copy: the item's rows are in its folder now.
    virtual void markDelivered(const std::string & /*item*/) {}
    // Who harvested the item (the host's name); empty when unknown.
    virtual QString itemHost(const std::string & /*item*/) { return {}; }
    // Main copy: the bound run's items a worker holds under a lease still running.
    virtual int heldItems() { return 0; }

    // A worker host's sign of life, with what it serves (runId empty: waiting for a run).
    virtual void hostBeat(const HostBeat & /*beat*/) {}
    // The hosts that beat within the last seconds, and the run each serves.
    virtual std::vector<HostBeat> liveHosts(int /*withinSeconds*/) { return {}; }
    // Runs a worker host may serve: gate open, not ended, no stop asked, items left to claim.
    virtual std::vector<OpenRun> openRuns() { return {}; }
    // Binds this connection to a run a worker host found (workers on other machines).
    virtual void bindRun(const QString & /*runId*/) {}
};

} // namespace quorrel
