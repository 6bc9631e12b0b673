#pragma once

// The values the run protocol passes between the copies of a run.

#include "store/ItemOutcome.h"

#include <QByteArray>
#include <QString>

#include <QtGlobal>

#include <string>
#include <vector>

namespace quorrel {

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

// An item a worker holds on a shared store: the item, who holds it and which of its claims this
// is (an answer of an earlier claim is refused), with the record of its earlier attempts.
struct ItemClaim {
    std::string item; // Windows-1251
    QString holder;
    int claimNumber = 0;
    ItemRecord record{};
};

// A finished item's rows as its worker sent them, for the main copy to write to its folder.
struct DeliveredItem {
    std::string item; // Windows-1251
    QByteArray rows;
};

// A worker host's sign of life: its name, the run it serves (empty: none) and its worker copies;
// problem: why its workers end right after their start (empty while they work).
struct HostBeat {
    QString name;
    QString runId;
    int workers = 0;
    QString problem{};
};

// A run that worker hosts may serve.
struct OpenRun {
    QString id;
    std::string community{}; // Windows-1251
    qint64 startedMs = 0;
};

} // namespace quorrel
