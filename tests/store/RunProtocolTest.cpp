// The names and texts the run's records are stored under, and how values written by other copies
// read back. Older copies and the other copies of a run read the store as it is, so the format is
// pinned here, once; every other test reaches the records through RunProtocol.

#include "store/RunProtocol.h"
#include "core/Process.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace quorrel;

// Prints a failed QVariant comparison as its type name and text.
static void PrintTo(const QVariant &value, std::ostream *out) {
    *out << value.typeName() << "(" << value.toString().toStdString() << ")";
}

namespace {

// kRun is the key that holds a run's gate, identity, marks and item records. kProgram holds the
// site pause, the output folder and the titles, as the format table below shows.
const QString kVendor = QStringLiteral("Ostrand");
const QString kRun = QStringLiteral("Tessarine");
const QString kProgram = QStringLiteral("Quorrel");

// A fresh store and its protocol, in a folder of their own.
struct Fixture {
    // Members are initialised in declaration order: the folder first, then the store in it, then
    // the protocol built on that store.
    QTemporaryDir dir;
    RegistryStore store{dir.filePath(QStringLiteral("registry.sqlite"))};
    RunProtocol protocol{store};

    // As stored: a number or a text, invalid when missing.
    QVariant stored(const QString &key, const char *name) {
        // Reads with an invalid default and the auto kind. A missing key or name then reads as
        // invalid, and a present value keeps the type it was stored with.
        return store.readRegValue(kVendor, key, QString::fromUtf8(name), QVariant());
    }
    void write(const QString &key, const char *name, const QVariant &value) {
        // Writes with the auto kind, so integers are stored as integers and QStrings as text, just
        // as another copy of the program would leave them.
        store.writeRegValue(kVendor, key, QString::fromUtf8(name), value);
    }
};

struct Stored {
    QString key;
    const char *name; // UTF-8
    QVariant value;
};

// Each case runs against a fresh Fixture, calls one protocol method, and compares the raw stored
// value of each listed name. This pins the exact names and texts the records use.
TEST(RunProtocolFormat, EachRecordIsStoredUnderItsNameAsItsText) {
    const struct {
        const char *label;
        std::function<void(RunProtocol &)> write;
        std::vector<Stored> expected;
    } cases[] = {
        {"a new run: the gate closed, its identity",
         [](RunProtocol &p) {
             // A reset stores 0 under run, which closes the gate, beside the run's id and owner.
             p.resetRun({QStringLiteral("run-7"), QStringLiteral("4242:99")});
         },
         {{kRun, "run", 0}, {kRun, "run_id", QStringLiteral("run-7")}, {kRun, "run_owner", QStringLiteral("4242:99")}}},
        {"the run's description",
         [](RunProtocol &p) {
             // The community is passed as CP1251 bytes but stored as Unicode text. The start time
             // is stored as a 64-bit integer.
             p.describeRun({Cp1251("клуб"), QStringLiteral("/data/выгрузка/"), 1700000000123});
         },
         {{kRun, "run_group", QStringLiteral("клуб")},
          {kRun, "run_folder", QStringLiteral("/data/выгрузка/")},
          {kRun, "run_started", 1700000000123LL}}},
        {"the run ended", [](RunProtocol &p) { p.endRun(); }, {{kRun, "run_ended", 1}}},
        {"the gate opened", [](RunProtocol &p) { p.openGate(); }, {{kRun, "run", 1}}},
        {"an item pending", [](RunProtocol &p) { p.markPending("album-1_2"); }, {{kRun, "album-1_2", 1}}},
        {"an item done",
         [](RunProtocol &p) {
             p.markPending("album-1_2");
             p.markDone("album-1_2");
         },
         {{kRun, "album-1_2", 0}}},
        {"an item's record and its reason",
         [](RunProtocol &p) {
             // The outcome word and the four numbers are joined by semicolons into one text. The
             // reason goes under its own reason- name.
             p.setItemRecord("topic-1_2", {ItemOutcome::Cut, 120, 4, 3, 95, Cp1251("список не дошел до конца")});
         },
         {{kRun, "outcome-topic-1_2", QStringLiteral("cut;120;4;3;95")},
          {kRun, "reason-topic-1_2", QStringLiteral("список не дошел до конца")}}},
        {"a complete record has an empty reason",
         [](RunProtocol &p) {
             // A record with no reason still stores empty text under reason-, not a missing value.
             p.setItemRecord("album-1_2", {ItemOutcome::Complete, 7, 0, 1, 2});
         },
         {{kRun, "outcome-album-1_2", QStringLiteral("complete;7;0;1;2")}, {kRun, "reason-album-1_2", QString()}}},
        {"the rows that lost a character, beside the record",
         [](RunProtocol &p) {
             // The seventh field, 3 here, is stored under its own lossy- name. The outcome text
             // keeps exactly five parts; a sixth part would make it unreadable, as the
             // unreadable-record test shows.
             p.setItemRecord("album-1_2", {ItemOutcome::Complete, 7, 0, 1, 2, "", 3});
         },
         {{kRun, "outcome-album-1_2", QStringLiteral("complete;7;0;1;2")}, {kRun, "lossy-album-1_2", 3}}},
        {"the site's pause",
         [](RunProtocol &p) { p.pauseSiteUntil(1700000000123); },
         {{kProgram, "pause_until", 1700000000123LL}}},
        {"a stop request", [](RunProtocol &p) { p.requestStop(); }, {{kRun, "killall", 1}}},
        {"a heartbeat", [](RunProtocol &p) { p.beat(); }, {{kRun, "is_run", 1}}},
        {"a heartbeat taken",
         [](RunProtocol &p) {
             p.beat();
             // Taking a heartbeat sets is_run back to 0.
             p.takeHeartbeat();
         },
         {{kRun, "is_run", 0}}},
        {"the output folder",
         [](RunProtocol &p) { p.setOutputFolder(QStringLiteral("/data/выгрузка/")); },
         {{kProgram, "ToDir", QStringLiteral("/data/выгрузка/")}}},
        {"a joined file's items",
         [](RunProtocol &p) {
             // The name holds only the file name after joined-. The value holds the whole path,
             // then one line of number:name per item in order, then +cities when the last field is
             // true.
             p.setJoinedItems(QStringLiteral("/out/club5-albums.csv"), {{{"album-1_1", 2}, {"album-1_2", 0}}, true});
         },
         {{kRun, "joined-club5-albums.csv",
           QStringLiteral("/out/club5-albums.csv\n2:album-1_1\n0:album-1_2\n+cities")}}},
        {"a joined file forgotten",
         [](RunProtocol &p) {
             p.setJoinedItems(QStringLiteral("/out/club5-topics.csv"), {{{"topic-1_1", 1}}, false});
             // Forgetting leaves empty text under the name rather than removing it.
             p.forgetJoinedItems(QStringLiteral("/out/club5-topics.csv"));
         },
         {{kRun, "joined-club5-topics.csv", QString()}}},
        {"a title",
         [](RunProtocol &p) { p.setTitle("album-1_2", Cp1251("Встреча")); },
         {{kProgram, "title-album-1_2", QStringLiteral("Встреча")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A new Fixture per case keeps one case's writes from showing up in the next.
        Fixture f;
        c.write(f.protocol);
        for (const Stored &s : c.expected)
            EXPECT_EQ(f.stored(s.key, s.name), s.value) << s.name;
    }
}

TEST(RunProtocolFormat, EveryOutcomeHasItsWord) {
    const struct {
        ItemOutcome outcome;
        const char *word;
    } cases[] = {{ItemOutcome::Complete, "complete"},
                 {ItemOutcome::Cut, "cut"},
                 {ItemOutcome::Failed, "failed"},
                 {ItemOutcome::Refused, "refused"},
                 {ItemOutcome::Stopped, "stopped"}};
    // A single fixture serves every outcome; each setItemRecord overwrites the record before it.
    Fixture f;
    for (const auto &c : cases) {
        // Only Complete is given an empty reason; every other outcome carries one. The record must
        // then read back equal to what was written.
        const ItemRecord record{c.outcome, 1, 2, 3, 4, c.outcome == ItemOutcome::Complete ? "" : "why"};
        f.protocol.setItemRecord("album-1_2", record);
        EXPECT_EQ(f.stored(kRun, "outcome-album-1_2"), QVariant(QLatin1String(c.word) + QStringLiteral(";1;2;3;4")))
            << c.word;
        EXPECT_EQ(f.protocol.itemRecord("album-1_2"), record) << c.word;
    }
}

// The values as another copy may have left them, and what each reads as.
TEST(RunProtocolFormat, StoredValuesReadByTheirRules) {
    const struct {
        const char *label;
        std::vector<Stored> written;
        std::function<void(RunProtocol &)> check;
    } cases[] = {
        {"nothing stored",
         {},
         [](RunProtocol &p) {
             EXPECT_FALSE(p.isGateOpen());
             EXPECT_FALSE(p.isStopRequested());
             EXPECT_FALSE(p.takeHeartbeat());
             EXPECT_FALSE(p.isRunEnded());
             EXPECT_EQ(p.currentRun(), RunIdentity{});
             EXPECT_EQ(p.markState("album-1_2"), MarkState::Unmarked);
             // An item with no mark counts as done. A missing title reads as empty text, and
             // hasTitle is false for it.
             EXPECT_TRUE(p.isDone("album-1_2"));
             EXPECT_FALSE(p.hasTitle("album-1_2"));
             EXPECT_EQ(p.title("album-1_2"), "");
             EXPECT_EQ(p.sitePausedUntil(), 0);
             EXPECT_TRUE(p.outputFolder().isEmpty());
         }},
        {"only a gate of 1 is open", {{kRun, "run", 2}}, [](RunProtocol &p) { EXPECT_FALSE(p.isGateOpen()); }},
        {"a gate of 1", {{kRun, "run", 1}}, [](RunProtocol &p) { EXPECT_TRUE(p.isGateOpen()); }},
        {"a stop mark of 0", {{kRun, "killall", 0}}, [](RunProtocol &p) { EXPECT_FALSE(p.isStopRequested()); }},
        {"only a stop mark of 1 stops",
         {{kRun, "killall", 2}},
         [](RunProtocol &p) { EXPECT_FALSE(p.isStopRequested()); }},
        {"a stop mark of 1", {{kRun, "killall", 1}}, [](RunProtocol &p) { EXPECT_TRUE(p.isStopRequested()); }},
        {"a heartbeat of 0", {{kRun, "is_run", 0}}, [](RunProtocol &p) { EXPECT_FALSE(p.takeHeartbeat()); }},
        {"any other heartbeat is a sign of life",
         {{kRun, "is_run", 2}},
         [](RunProtocol &p) {
             // Any nonzero heartbeat counts once; taking it clears it to 0, so a second take sees
             // nothing.
             EXPECT_TRUE(p.takeHeartbeat());
             EXPECT_FALSE(p.takeHeartbeat());
         }},
        {"marks: 0 done, anything else pending",
         {{kRun, "album-1_1", 0}, {kRun, "album-1_2", 1}, {kRun, "album-1_3", 2}},
         [](RunProtocol &p) {
             EXPECT_EQ(p.markState("album-1_1"), MarkState::Done);
             EXPECT_TRUE(p.isDone("album-1_1"));
             for (const char *item : {"album-1_2", "album-1_3"}) {
                 EXPECT_EQ(p.markState(item), MarkState::Pending) << item;
                 EXPECT_FALSE(p.isDone(item)) << item;
             }
             // A name never written reads as Unmarked, not as Done.
             EXPECT_EQ(p.markState("album-1_4"), MarkState::Unmarked);
         }},
        {"a mark that is no number is never done",
         {{kRun, "album-1_2", QStringLiteral("x")}},
         [](RunProtocol &p) {
             // Unlike the other fields, which fall back to a default, a mark that is not a number
             // makes both reads throw.
             EXPECT_THROW(p.isDone("album-1_2"), Error);
             EXPECT_THROW(p.markState("album-1_2"), Error);
         }},
        {"the run's identity and end",
         {{kRun, "run_id", QStringLiteral("run-3")},
          {kRun, "run_owner", QStringLiteral("77:1")},
          {kRun, "run_ended", 1}},
         [](RunProtocol &p) {
             EXPECT_EQ(p.currentRun(), (RunIdentity{QStringLiteral("run-3"), QStringLiteral("77:1")}));
             EXPECT_TRUE(p.isRunEnded());
         }},
        {"a description with a start that is no number stands as far as it was read",
         {{kRun, "run_group", QStringLiteral("клуб")},
          {kRun, "run_folder", QStringLiteral("/out/")},
          {kRun, "run_started", QStringLiteral("today")}},
         [](RunProtocol &p) {
             // The text fields that were read stay in the description; only the start time that is
             // no number falls back to 0.
             const RunDescription run = p.runDescription();
             EXPECT_EQ(run.community, Cp1251("клуб"));
             EXPECT_EQ(run.folder, QStringLiteral("/out/"));
             EXPECT_EQ(run.startedMs, 0);
         }},
        {"a pause that is no number is none",
         {{kProgram, "pause_until", QStringLiteral("soon")}},
         [](RunProtocol &p) { EXPECT_EQ(p.sitePausedUntil(), 0); }},
        {"a folder that is no text is none",
         {{kProgram, "ToDir", 5}},
         [](RunProtocol &p) { EXPECT_TRUE(p.outputFolder().isEmpty()); }},
        {"an empty title is a title",
         {{kProgram, "title-album-1_2", QString()}},
         [](RunProtocol &p) {
             EXPECT_TRUE(p.hasTitle("album-1_2"));
             EXPECT_EQ(p.title("album-1_2"), "");
         }},
        {"a record whose reason is no text stands without it",
         {{kRun, "outcome-topic-1_2", QStringLiteral("failed;0;0;3;9")}, {kRun, "reason-topic-1_2", 4}},
         [](RunProtocol &p) {
             // A reason stored as a number is dropped, and the record stands with an empty reason.
             EXPECT_EQ(p.itemRecord("topic-1_2"), (ItemRecord{ItemOutcome::Failed, 0, 0, 3, 9}));
         }},
        {"a record without the count of lossy rows counts none",
         {{kRun, "outcome-album-1_2", QStringLiteral("complete;7;0;1;2")}},
         [](RunProtocol &p) { EXPECT_EQ(p.itemRecord("album-1_2").value().rowsLossy, 0); }},
        {"the count of lossy rows read back",
         {{kRun, "outcome-album-1_2", QStringLiteral("cut;7;0;1;2")}, {kRun, "lossy-album-1_2", 4}},
         [](RunProtocol &p) {
             // The lossy count comes from its own name and is added to the record parsed from the
             // outcome text.
             EXPECT_EQ(p.itemRecord("album-1_2"), (ItemRecord{ItemOutcome::Cut, 7, 0, 1, 2, "", 4}));
         }},
        {"a joined file's record names its whole path",
         {{kRun, "joined-club5-albums.csv", QStringLiteral("/out/club5-albums.csv\n2:album-1_1\n+cities")}},
         [](RunProtocol &p) {
             // The lookup is by file name, but the stored value carries the whole path, so the
             // same file name under another folder gives no record.
             const std::optional<JoinRecord> record = p.joinedItems(QStringLiteral("/out/club5-albums.csv"));
             ASSERT_TRUE(record.has_value());
             EXPECT_EQ(record->items, (std::vector<JoinedItem>{{"album-1_1", 2}}));
             EXPECT_TRUE(record->citiesBegun);
             EXPECT_EQ(p.joinedItems(QStringLiteral("/other/club5-albums.csv")), std::nullopt);
         }},
        {"a joined file's record that cannot be read is none",
         {{kRun, "joined-club5-albums.csv", QStringLiteral("/out/club5-albums.csv\nalbum-1_1")}},
         [](RunProtocol &p) { EXPECT_EQ(p.joinedItems(QStringLiteral("/out/club5-albums.csv")), std::nullopt); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        for (const Stored &s : c.written)
            f.write(s.key, s.name, s.value);
        c.check(f.protocol);
    }
}

TEST(RunProtocolFormat, ARecordThatCannotBeReadCountsAsNone) {
    Fixture f;
    // Each value breaks one rule: too few parts, an unknown word, a negative number, a part that
    // is no number, empty text, an integer instead of text, or one part too many. All must give no
    // record.
    const QVariant values[] = {
        QStringLiteral("cut;1;2;3"),
        QStringLiteral("done;1;2;3;4"),
        QStringLiteral("cut;-1;0;1;1"),
        QStringLiteral("cut;x;0;1;1"),
        QStringLiteral(""),
        QVariant(5),
        QStringLiteral("cut;1;2;3;4;5"),
    };
    for (const QVariant &value : values) {
        f.write(kRun, "outcome-topic-1_2", value);
        EXPECT_EQ(f.protocol.itemRecord("topic-1_2"), std::nullopt) << value.toString().toStdString();
    }
}

// A claim meets a run whose main copy still runs (here the test's parent process) and leaves it
// be; past an ended run it names the new one at once, while the earlier run's records stay for a
// resumed run to read until the reset, which keeps the claimed run's description.
TEST(RunClaim, ARunUnderWayIsLeftBeElseTheEarlierRecordsStayUntilTheReset) {
    Fixture f;
    // The parent process is alive for the whole test, so its stamp works as the owner of a run
    // whose main copy still runs.
    const auto parent = StampOfProcess(getppid());
    ASSERT_TRUE(parent.has_value());
    const QString alive = FormatProcessStamp(*parent);
    f.protocol.resetRun({QStringLiteral("run-1"), alive});
    f.protocol.describeRun({"club1", QStringLiteral("/out/"), 1000});
    ItemRecord record;
    record.outcome = ItemOutcome::Cut;
    record.rowsWritten = 7;
    record.attempts = 2;
    f.protocol.setItemRecord("album-1_1", record);
    f.protocol.markPending("album-1_1");

    // A refused claim returns the description of the run that stands in the way, here run-1's.
    const auto other = f.protocol.claimRun({QStringLiteral("run-2"), alive}, {"club2", QString(), 2000});
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->community, "club1");
    EXPECT_EQ(other->folder, QStringLiteral("/out/"));
    EXPECT_EQ(other->startedMs, 1000);
    EXPECT_EQ(f.protocol.currentRun().id, QStringLiteral("run-1")) << "a refused claim writes nothing";

    f.protocol.endRun();
    // Once run-1 has ended, the claim returns nothing, meaning it was taken. It stores the new
    // identity and description and clears the ended flag.
    EXPECT_FALSE(f.protocol.claimRun({QStringLiteral("run-2"), alive}, {"club2", QString(), 2000}).has_value());
    EXPECT_EQ(f.protocol.currentRun(), (RunIdentity{QStringLiteral("run-2"), alive}));
    EXPECT_FALSE(f.protocol.isRunEnded());
    EXPECT_EQ(f.protocol.runDescription().community, "club2");
    // run-1's item record is still readable as a left record until the reset.
    EXPECT_EQ(f.protocol.leftItemRecord("album-1_1"), record);
    // Claimed, the run is in the way of the next claim.
    EXPECT_TRUE(f.protocol.claimRun({QStringLiteral("run-3"), alive}, {"club3", QString(), 3000}).has_value());

    // The reset keeps the description the claim wrote, clears the earlier item records and marks,
    // and closes the gate.
    f.protocol.resetRun({QStringLiteral("run-2"), alive});
    EXPECT_EQ(f.protocol.currentRun(), (RunIdentity{QStringLiteral("run-2"), alive}));
    EXPECT_EQ(f.protocol.runDescription().community, "club2");
    EXPECT_EQ(f.protocol.runDescription().startedMs, 2000);
    EXPECT_FALSE(f.protocol.itemRecord("album-1_1").has_value());
    EXPECT_EQ(f.protocol.markState("album-1_1"), MarkState::Unmarked);
    EXPECT_FALSE(f.protocol.isGateOpen());
}

// A run whose main copy is gone, or that names none, is in nobody's way.
TEST(RunClaim, ARunWithoutALiveMainCopyIsTakenOver) {
    // Each owner is either empty, a stamp of a process not found running, or text that is no
    // stamp. Each one lets a claim with an empty description take the run.
    for (const QString &owner : {QString(), QStringLiteral("999999999:1"), QStringLiteral("nonsense")}) {
        SCOPED_TRACE(owner.toStdString());
        Fixture f;
        f.protocol.resetRun({QStringLiteral("run-1"), owner});
        EXPECT_FALSE(f.protocol.claimRun({QStringLiteral("run-2"), QStringLiteral("1:1")}, {}).has_value());
        EXPECT_EQ(f.protocol.currentRun().id, QStringLiteral("run-2"));
    }
}

} // namespace
