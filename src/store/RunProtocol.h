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

#include "store/ItemOutcome.h"

#include <QString>

#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace quorrel {

class RegistryStore;

// Which run the shared values belong to, and the main copy that runs it (a process stamp,
// "pid:startTime"). Empty when the store holds no run.
struct RunIdentity {
    QString id;
    QString owner;
    bool operator==(const RunIdentity &other) const { return id == other.id && owner == other.owner; }
};

// What the user is told of a run under way when another is asked for: the community, the output
// folder and when it began (milliseconds since the epoch, 0 when unknown).
struct RunDescription {
    std::string community{}; // Windows-1251
    QString folder{};
    qint64 startedMs = 0;
};

// One item a joined file holds: its rows are the next `lines` lines after those of the items
// before it (the joined file's first line is the header).
struct JoinedItem {
    std::string item; // Windows-1251
    int lines = 0;
    bool operator==(const JoinedItem &o) const { return item == o.item && lines == o.lines; }
};

// What a joined file holds, as recorded before the join; citiesBegun once the city pass has begun
// to add its column to the rows.
struct JoinRecord {
    std::vector<JoinedItem> items;
    bool citiesBegun = false;
};

// An item's mark as stored. Unmarked: the run never marked it (isDone takes that as done too, so
// an item the main copy did not mark holds up nothing).
enum class MarkState { Unmarked, Pending, Done };

// One item's record, written by its worker after every attempt.
struct ItemRecord {
    ItemOutcome outcome = ItemOutcome::Complete;
    int rowsWritten = 0;
    int rowsExcluded = 0;
    int attempts = 0;
    int seconds = 0;      // spent harvesting, pauses left out
    std::string reason{}; // why it is not complete, Windows-1251; empty when it is
    int rowsLossy = 0;    // rows written with a character the files' encoding lacks (stored beside the record)
    bool operator==(const ItemRecord &o) const {
        return outcome == o.outcome && rowsWritten == o.rowsWritten && rowsExcluded == o.rowsExcluded &&
               attempts == o.attempts && seconds == o.seconds && reason == o.reason && rowsLossy == o.rowsLossy;
    }
};

class RunProtocol {
public:
    explicit RunProtocol(RegistryStore &store) : store_(store) {}

    // A new run: everything of the previous one gone, the start gate closed, the run's identity
    // written. The gate, the stop request and the marks then belong to this run: a worker of an
    // earlier one sees another identity and goes.
    void resetRun(const RunIdentity &run = {});
    RunIdentity currentRun();
    // Written by the main copy right after resetRun; read by a copy that would start another.
    void describeRun(const RunDescription &run);
    RunDescription runDescription();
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
    MarkState markState(const std::string &item);

    // The item's record; none when no worker wrote one or it cannot be read.
    void setItemRecord(const std::string &item, const ItemRecord &record);
    std::optional<ItemRecord> itemRecord(const std::string &item);

    // The moment (milliseconds since the epoch) until which every copy leaves the site alone;
    // it outlives the run, as the site's grudge does. A later moment replaces an earlier one,
    // never the other way round. 0 when none.
    void pauseSiteUntil(qint64 msSinceEpoch);
    qint64 sitePausedUntil();

    void requestStop();
    bool isStopRequested();

    // A worker's sign of life; the main copy takes it (reads and clears it) once a second.
    void beat();
    bool takeHeartbeat();

    // The folder the run writes to, remembered for the workers and for the next run.
    void setOutputFolder(const QString &folder);
    // The stored folder; empty when none is stored or it is no text.
    QString outputFolder();

    // The items the joined file (its whole path) is about to hold, written before their item files
    // are deleted, so that a resumed run finds their rows there. Kept until the next run begins
    // or the run's end forgets it; none when no record, or it cannot be read.
    void setJoinedItems(const QString &joinedFile, const JoinRecord &record);
    std::optional<JoinRecord> joinedItems(const QString &joinedFile);
    void forgetJoinedItems(const QString &joinedFile);

    // Titles the list builders found, for the harvesters' notices. Windows-1251; "" when none.
    void setTitle(const std::string &item, const std::string &title);
    std::string title(const std::string &item);
    // Whether a title is stored for the item at all, an empty one included.
    bool hasTitle(const std::string &item);

private:
    RegistryStore &store_;
};

} // namespace quorrel
