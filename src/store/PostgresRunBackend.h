#pragma once

// The run protocol's values on a PostgreSQL server that copies on several machines share (see
// RunBackend.h). Runs are rows, each with its own items, gate, stop request, pause and records;
// the output folder and the joined files' records belong to the home (the main copy's
// "user@machine") and outlive its runs. Workers claim their items one at a time under a lease
// the server's clock measures, and send each item's rows with the claim's last answer.
//
// A main copy's backend takes up the latest run of its home when made, as the SQLite store sees
// its last run; claimRun starts a new run and leaves the others alone. One run at a time holds
// per home, as the SQLite store of that home would hold it; main copies of other homes run at
// once. A worker's backend is
// bound to a run with bindRun. Unbound, reads give their defaults and writes throw.

#include "store/RunBackend.h"

#include <QString>

namespace quorrel {

class PostgresStore;

class PostgresRunBackend : public RunBackend {
public:
    struct Options {
        QString home;   // "user@machine" of a main copy; empty for a worker host
        QString host;   // this machine's host name as the report shows it
        QString holder; // this copy's identity in claims, unique per process
        int leaseSeconds = 60;
    };

    // Throws quorrel::Error when the home's latest run cannot be read.
    PostgresRunBackend(PostgresStore &store, Options options);

    std::optional<RunDescription> claimRun(const RunIdentity &run, const RunDescription &description) override;
    std::optional<ItemRecord> leftItemRecord(const std::string &item) override;
    void resetRun(const RunIdentity &run) override;
    RunIdentity currentRun() override;
    void describeRun(const RunDescription &run) override;
    RunDescription runDescription() override;
    void endRun() override;
    bool isRunEnded() override;
    void openGate() override;
    bool isGateOpen() override;
    void markPending(const std::string &item) override;
    void markDone(const std::string &item) override;
    MarkState markState(const std::string &item) override;
    void setItemRecord(const std::string &item, const ItemRecord &record) override;
    std::optional<ItemRecord> itemRecord(const std::string &item) override;
    void pauseSiteUntil(qint64 msSinceEpoch) override;
    qint64 sitePausedUntil() override;
    void requestStop() override;
    bool isStopRequested() override;
    void beat() override;
    bool takeHeartbeat() override;
    void setOutputFolder(const QString &folder) override;
    QString outputFolder() override;
    void setJoinedItems(const QString &joinedFile, const JoinRecord &record) override;
    std::optional<JoinRecord> joinedItems(const QString &joinedFile) override;
    void forgetJoinedItems(const QString &joinedFile) override;
    void setTitle(const std::string &item, const std::string &title) override;
    std::string title(const std::string &item) override;
    bool hasTitle(const std::string &item) override;

    bool claimsItems() const override { return true; }
    std::optional<bool> isRunOwnerAlive() override;
    // A main copy whose monitor has not ticked for this long is gone: its run is served no more.
    static constexpr int kMainGoneSeconds = 120;
    void setRunSettings(const QByteArray &settings) override;
    QByteArray runSettings() override;
    std::optional<ItemClaim> claimItem(const QString &holder) override;
    bool recordAttempt(const ItemClaim &claim, const ItemRecord &record) override;
    bool finishItem(const ItemClaim &claim, const ItemRecord &record, const std::optional<QByteArray> &rows,
                    const QString &host) override;
    void releaseItem(const ItemClaim &claim) override;
    std::vector<DeliveredItem> undeliveredItems() override;
    void markDelivered(const std::string &item) override;
    QString itemHost(const std::string &item) override;
    int heldItems() override;
    void hostBeat(const HostBeat &beat) override;
    std::vector<HostBeat> liveHosts(int withinSeconds) override;
    std::vector<OpenRun> openRuns() override;
    void bindRun(const QString &runId) override;

private:
    // The bound run's id; throws when unbound (writes need a run).
    const QString &boundRun() const;
    // The home the per-home values belong to: this main copy's, or the bound run's for a worker.
    QString home() const;
    // A statement of the program's own on the bound run, its id the only value: writes throw when
    // unbound, reads give false.
    void setRunFlag(const char *sql, const QString &what);
    std::optional<ItemRecord> recordIn(const QString &run, const std::string &item);
    bool runFlag(const char *sql);

    PostgresStore &store_;
    Options options_;
    QString runId_;
    QString runHome_;
    // The run whose records a claimed run may take over: the home's latest run with items when
    // the claim was made.
    std::optional<QString> leftRunId_;
};

} // namespace quorrel
