/*
 * Stands in for the shared run store as a worker host uses it. openRuns, hostBeat and bindRun are
 * the only calls with behaviour: they count the listings, record the beats and remember the bound
 * run. isRunEnded and isStopRequested then look up that bound run in the ended and stopped sets.
 * Setting failing makes the three recording calls throw before they change anything. Every other
 * call is inert.
 */
#pragma once

// A shared store as a worker host sees it: the runs it is given are open, the beats are kept,
// and a run the host binds to is ended or stopped as the test says; every run-bound value is idle.

#include "store/RunBackend.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <set>
#include <vector>

namespace quorrel::test {

// Derived from RunBackend. Tests fill the public fields directly to shape what the host sees.
class ListingBackend : public RunBackend {
public:
    std::vector<OpenRun> open;
    std::set<QString> ended;
    std::set<QString> stopped;
    bool failing = false;
    // Counts each call to openRuns, including calls that then throw.
    int listings = 0;
    std::vector<HostBeat> beats;

    // The count goes up before the failure check, so a failing listing is still counted.
    std::vector<OpenRun> openRuns() override {
        ++listings;
        failStoreCall();
        return open;
    }
    // When failing is set, the beat is not recorded.
    void hostBeat(const HostBeat &beat) override {
        failStoreCall();
        beats.push_back(beat);
    }
    // When failing is set, the run bound before stays bound.
    void bindRun(const QString &runId) override {
        failStoreCall();
        bound_ = runId;
    }
    bool isRunEnded() override { return ended.count(bound_) > 0; }
    bool isStopRequested() override { return stopped.count(bound_) > 0; }

    // The gate always reports open, and every item is Unmarked.
    std::optional<RunDescription> claimRun(const RunIdentity &, const RunDescription &) override {
        return std::nullopt;
    }
    void resetRun(const RunIdentity &) override {}
    RunIdentity currentRun() override { return {}; }
    void describeRun(const RunDescription &) override {}
    RunDescription runDescription() override { return {}; }
    void endRun() override {}
    void openGate() override {}
    bool isGateOpen() override { return true; }
    void markPending(const std::string &) override {}
    void markDone(const std::string &) override {}
    MarkState markState(const std::string &) override { return MarkState::Unmarked; }
    void setItemRecord(const std::string &, const ItemRecord &) override {}
    std::optional<ItemRecord> itemRecord(const std::string &) override { return std::nullopt; }
    void pauseSiteUntil(qint64) override {}
    qint64 sitePausedUntil() override { return 0; }
    void requestStop() override {}
    void beat() override {}
    bool takeHeartbeat() override { return false; }
    void setOutputFolder(const QString &) override {}
    QString outputFolder() override { return {}; }
    void setJoinedItems(const QString &, const JoinRecord &) override {}
    std::optional<JoinRecord> joinedItems(const QString &) override { return std::nullopt; }
    void forgetJoinedItems(const QString &) override {}
    void setTitle(const std::string &, const std::string &) override {}
    std::string title(const std::string &) override { return {}; }
    bool hasTitle(const std::string &) override { return false; }

private:
    // Throws the same CP1251-encoded store error from each call that checks failing.
    void failStoreCall() const {
        if (failing)
            throw Error(Cp1251("сервер не отвечает"));
    }
    QString bound_;
};

} // namespace quorrel::test
