#pragma once

// The run protocol's values in the per-user SQLite store of one machine: key "Tessarine" for the
// current run, key "Quorrel" for what outlives it, under the vendor "Ostrand". One run at a time
// per user; workers are handed their items in batches.

#include "store/RunBackend.h"

namespace quorrel {

class RegistryStore;

class RegistryRunBackend : public RunBackend {
public:
    explicit RegistryRunBackend(RegistryStore &store) : store_(store) {}

    std::optional<RunDescription> claimRun(const RunIdentity &run, const RunDescription &description) override;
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

private:
    RegistryStore &store_;
};

} // namespace quorrel
