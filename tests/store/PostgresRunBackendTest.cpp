// The run protocol on a real PostgreSQL server (a cluster of the test's own): what several copies
// on several machines rely on when they share it. Claims must never hand one item to two
// workers, a lost lease must cost the old holder its answer, rows must arrive exactly once, and
// runs of different main copies must not see each other.

#include "store/PostgresRunBackend.h"
#include "store/PostgresStore.h"
#include "store/StoreAddress.h"
#include "support/PostgresServer.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorrel;
using quorrel::test::PostgresServer;

namespace {

// Limit on each wait for a probe process to answer or finish; the probes themselves may sleep up
// to two seconds before they start.
constexpr int kProcessTimeoutMs = 60000;

std::string Item(int number) { return "album-1_" + std::to_string(number); }

// Error texts are CP1251, so they are decoded before being compared with the Russian messages
// below.
QString MessageOf(const Error &error) { return FromCp1251(error.what()); }

// One PostgreSQL cluster serves the whole suite. Because runs stay in its shared database, each
// test uses its own home ("ann@desk", "ann@lease" and so on) so earlier tests' runs do not show
// up.
class PostgresRunBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PostgresServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Without a working server every test is skipped, not failed.
        if (!server->ok())
            GTEST_SKIP() << "no PostgreSQL server for the test: " << server->problem().toStdString();
    }

    // Each call opens a new connection, so a test can hold two sessions or open the store afresh.
    static std::unique_ptr<PostgresStore> connect(const QString &address = server->address()) {
        return std::make_unique<PostgresStore>(ParseStoreAddress(address), server->password());
    }

    // A main copy of the home on the host; its lease as given.
    static PostgresRunBackend::Options mainCopy(const char *home, int leaseSeconds = 60) {
        // Fields in order: home, host, holder and lease seconds. A main copy has a home but no
        // holder, while a worker has a holder and no home, and only reaches a run through bindRun.
        return {QString::fromLatin1(home), QStringLiteral("main-host"), QString(), leaseSeconds};
    }
    static PostgresRunBackend::Options worker(const char *holder, const char *host = "worker-host") {
        return {QString(), QString::fromLatin1(host), QString::fromLatin1(holder), 60};
    }

    // A probe process (PgStoreProbe.cpp) with the server's password in its environment.
    static std::unique_ptr<QProcess> probe(const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password goes through the environment, where the probe reads it from
        // QUORREL_STORE_PASSWORD.
        env.insert(QStringLiteral("QUORREL_STORE_PASSWORD"), server->password());
        process->setProcessEnvironment(env);
        // The probe's standard error goes to the test's own output, so only its answer lines are
        // read back.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(PG_STORE_PROBE_PATH), arguments);
        return process;
    }
    static QStringList output(QProcess &process) {
        // A timeout is recorded as a failure, but whatever output had arrived is still returned.
        EXPECT_TRUE(process.waitForFinished(kProcessTimeoutMs));
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static PostgresServer *server;
};

PostgresServer *PostgresRunBackendTest::server = nullptr;

TEST_F(PostgresRunBackendTest, TwoWorkerProcessesClaimingOneRunNeverShareAnItemAndEveryRowArrivesOnce) {
    auto store = connect();
    PostgresRunBackend main(*store, mainCopy("ann@desk"));
    // An empty identity starts a run under a new id, as the two-homes test shows with its check
    // that the id has changed.
    main.resetRun({});
    constexpr int kItems = 150;
    for (int i = 0; i < kItems; ++i)
        main.markPending(Item(i));
    // Items can be claimed only once the gate is open; the lease test checks that a claim before
    // it gets nothing.
    main.openGate();

    // Both begin at the same moment, once both are connected.
    const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 2000);
    const QString run = main.currentRun().id;
    auto first = probe({QStringLiteral("claim"), server->address(), run, QStringLiteral("p1"), startAt});
    auto second = probe({QStringLiteral("claim"), server->address(), run, QStringLiteral("p2"), startAt});
    std::map<std::string, QString> claimedBy;
    // The probes are read one after the other; the second one's output stays buffered while the
    // first is awaited.
    for (auto *process : {first.get(), second.get()}) {
        const QString holder = process == first.get() ? QStringLiteral("p1") : QStringLiteral("p2");
        const QStringList lines = output(*process);
        ASSERT_FALSE(lines.isEmpty());
        // The last line must be "finished N"; an "error ..." answer from the probe would stop the
        // test here.
        ASSERT_TRUE(lines.last().startsWith(QLatin1String("finished "))) << lines.last().toStdString();
        EXPECT_GT(lines.size(), 1) << holder.toStdString() << " claimed nothing: the copies did not overlap";
        // Every line but the last is "claimed <item>". emplace fails on an item that is already in
        // the map, which catches an item handed to both probes.
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            const std::string item = ToCp1251(line.mid(QStringLiteral("claimed ").size()));
            EXPECT_TRUE(claimedBy.emplace(item, holder).second) << item << " claimed twice";
        }
    }
    // 150 distinct claims across the two probes means every item was claimed by exactly one of
    // them.
    EXPECT_EQ(claimedBy.size(), static_cast<size_t>(kItems));
    EXPECT_FALSE(main.claimItem(QStringLiteral("late")).has_value());

    // Finished but not yet in the main copy's folder: still pending for it.
    EXPECT_EQ(main.markState(Item(0)), MarkState::Pending);
    // Finished items come back in the order they were marked, each with the rows its worker wrote,
    // for example "album-1_0 by p1\n" when p1 claimed item 0.
    const std::vector<DeliveredItem> delivered = main.undeliveredItems();
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
        const QString holder = claimedBy[Item(i)];
        EXPECT_EQ(delivered[i].item, Item(i)) << "in the order marked";
        EXPECT_EQ(delivered[i].rows, QByteArray::fromStdString(Item(i)) + " by " + holder.toUtf8() + "\n");
        EXPECT_EQ(main.itemHost(Item(i)), holder);
        // markDelivered is what turns an item Done for the main copy; finishing it in a worker did
        // not.
        main.markDelivered(Item(i));
    }
    EXPECT_TRUE(main.undeliveredItems().empty());
    EXPECT_EQ(main.markState(Item(0)), MarkState::Done);
}

TEST_F(PostgresRunBackendTest, ALeaseThatRunsOutPassesTheItemOnAndTheOldHolderIsRefused) {
    auto store = connect();
    // A lease of 2 seconds keeps the timing steps below short.
    PostgresRunBackend main(*store, mainCopy("ann@lease", 2));
    main.resetRun({});
    main.markPending(Item(1));
    PostgresRunBackend slow(*store, worker("slow"));
    PostgresRunBackend quick(*store, worker("quick"));
    slow.bindRun(main.currentRun().id);
    quick.bindRun(main.currentRun().id);

    EXPECT_FALSE(slow.claimItem(QStringLiteral("slow")).has_value()) << "the gate is still closed";
    main.openGate();
    EXPECT_EQ(main.heldItems(), 0);
    const auto old = slow.claimItem(QStringLiteral("slow"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(main.heldItems(), 1);
    // claimNumber counts the claims made on an item: 1 here, and 2 after the lease passes to
    // quick.
    EXPECT_EQ(old->claimNumber, 1);
    ItemRecord tried;
    tried.outcome = ItemOutcome::Failed;
    tried.attempts = 1;
    tried.reason = Cp1251("страница не загрузилась");
    // An attempt can be recorded while the claim is still held; it travels with the item to its
    // next holder.
    EXPECT_TRUE(slow.recordAttempt(*old, tried));

    // The heartbeat keeps the lease: past its first end, the item is still held.
    QThread::msleep(1200);
    slow.beat();
    QThread::msleep(1200);
    EXPECT_FALSE(quick.claimItem(QStringLiteral("quick")).has_value());
    // takeHeartbeat reports a beat once and then clears it, so the second call returns false.
    EXPECT_TRUE(main.takeHeartbeat());
    EXPECT_FALSE(main.takeHeartbeat()) << "taken once";

    // With no beat since 1.2 s, the lease has run out by about 4.9 s.
    QThread::msleep(2500);
    EXPECT_EQ(main.heldItems(), 0) << "a lease run out holds nothing";
    const auto taken = quick.claimItem(QStringLiteral("quick"));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->item, Item(1));
    EXPECT_EQ(taken->claimNumber, 2);
    EXPECT_EQ(taken->record, tried) << "the attempts so far come with the claim";

    ItemRecord done;
    done.attempts = 2;
    done.rowsWritten = 3;
    // Once the item has a newer claim, the stale claim can neither record nor finish it, so
    // "stale\n" never reaches the main copy.
    EXPECT_FALSE(slow.recordAttempt(*old, done));
    EXPECT_FALSE(slow.finishItem(*old, done, QByteArray("stale\n"), QStringLiteral("worker-host")));
    EXPECT_TRUE(quick.finishItem(*taken, done, QByteArray("fresh\n"), QStringLiteral("quick-host")));
    // The same claim cannot finish twice, so an answer that is retried does not deliver its rows
    // twice.
    EXPECT_FALSE(quick.finishItem(*taken, done, QByteArray("fresh\n"), QStringLiteral("quick-host")))
        << "a retried answer writes nothing twice";
    // The release by the old holder does not put the item back; quick's claim below finds nothing.
    slow.releaseItem(*old);
    EXPECT_FALSE(quick.claimItem(QStringLiteral("quick")).has_value()) << "the old holder cannot give it back";

    const std::vector<DeliveredItem> delivered = main.undeliveredItems();
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0].rows, QByteArray("fresh\n"));
    // The record and host come from quick's finishItem call, not from slow's attempts.
    EXPECT_EQ(main.itemRecord(Item(1)), done);
    EXPECT_EQ(main.itemHost(Item(1)), QStringLiteral("quick-host"));
}

TEST_F(PostgresRunBackendTest, ReleasedAndFailedItemsAndAnEndedRun) {
    auto store = connect();
    PostgresRunBackend main(*store, mainCopy("ann@release"));
    main.resetRun({});
    main.markPending(Item(1));
    main.markPending(Item(2));
    main.openGate();
    PostgresRunBackend w(*store, worker("w"));
    w.bindRun(main.currentRun().id);

    const auto first = w.claimItem(QStringLiteral("w"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->item, Item(1)) << "in the order marked";
    // A released item is pending again, and claiming it again makes a new claim.
    w.releaseItem(*first);
    const auto again = w.claimItem(QStringLiteral("w"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->item, Item(1)) << "a released item is pending again";
    // An answer under the released claim is refused even though the holder is the same.
    EXPECT_FALSE(w.finishItem(*first, {}, QByteArray("stale\n"), QStringLiteral("worker-host")))
        << "the answer of an earlier claim, even by the same holder";
    // Finishing with no rows (nullopt) makes the item Done for the run with nothing to deliver.
    EXPECT_TRUE(w.finishItem(*again, {}, std::nullopt, QStringLiteral("worker-host")));
    EXPECT_EQ(main.markState(Item(1)), MarkState::Done) << "failed: done for the run, with no rows";
    EXPECT_TRUE(main.undeliveredItems().empty());

    const auto second = w.claimItem(QStringLiteral("w"));
    ASSERT_TRUE(second.has_value());
    // After endRun, a claim made before it can neither record an attempt nor finish its item.
    main.endRun();
    EXPECT_FALSE(w.recordAttempt(*second, {}));
    EXPECT_FALSE(w.finishItem(*second, {}, QByteArray("late\n"), QStringLiteral("worker-host")))
        << "a late worker saves nothing";
    EXPECT_TRUE(main.undeliveredItems().empty());
}

TEST_F(PostgresRunBackendTest, RunsOfTwoHomesDoNotSeeEachOther) {
    auto store = connect();
    PostgresRunBackend ann(*store, mainCopy("ann@two"));
    PostgresRunBackend bob(*store, mainCopy("bob@two"));
    // Fixed run ids let the checks below name these runs among the other tests' runs.
    ann.resetRun({QStringLiteral("run-ann"), QStringLiteral("1:1")});
    bob.resetRun({QStringLiteral("run-bob"), QStringLiteral("2:2")});
    ann.describeRun({Cp1251("клуб Анны"), QStringLiteral("/a/"), 1000});
    bob.describeRun({Cp1251("клуб Боба"), QStringLiteral("/b/"), 2000});
    for (PostgresRunBackend *main : {&ann, &bob}) {
        main->markPending(Item(1));
        main->openGate();
    }
    // Every change below is Ann's, except bob.markDone; the checks that follow make sure none of
    // them shows up in Bob's run.
    ann.requestStop();
    ann.pauseSiteUntil(5000);
    ann.setOutputFolder(QStringLiteral("/a/"));
    ann.setTitle(Item(1), Cp1251("Альбом"));
    ann.setJoinedItems(QStringLiteral("/a/club-albums.csv"), {{{Item(1), 4}}, true});
    bob.markDone(Item(1));

    EXPECT_FALSE(bob.isStopRequested());
    EXPECT_EQ(bob.sitePausedUntil(), 0);
    EXPECT_EQ(bob.outputFolder(), QString());
    EXPECT_FALSE(bob.hasTitle(Item(1)));
    EXPECT_FALSE(bob.joinedItems(QStringLiteral("/a/club-albums.csv")).has_value());
    // Bob marking item 1 Done leaves Ann's item 1 Pending.
    EXPECT_EQ(ann.markState(Item(1)), MarkState::Pending);
    EXPECT_EQ(bob.markState(Item(1)), MarkState::Done);
    EXPECT_EQ(ann.title(Item(1)), Cp1251("Альбом"));

    // Ann's run is stopped, Bob's has nothing left: neither is offered to a worker host.
    bob.markPending(Item(2));
    std::vector<QString> open;
    for (const OpenRun &run : ann.openRuns()) {
        // Only this test's runs are collected, since the shared database also holds runs left by
        // other tests.
        if (run.id.startsWith(QLatin1String("run-")))
            open.push_back(run.id);
        if (run.id == QLatin1String("run-bob")) {
            EXPECT_EQ(run.community, Cp1251("клуб Боба"));
        }
    }
    EXPECT_EQ(open, std::vector<QString>{QStringLiteral("run-bob")});

    // A main copy made later takes up its home's latest run; a new run leaves the other alone.
    PostgresRunBackend annAgain(*store, mainCopy("ann@two"));
    EXPECT_EQ(annAgain.currentRun(), (RunIdentity{QStringLiteral("run-ann"), QStringLiteral("1:1")}));
    EXPECT_EQ(annAgain.runDescription().community, Cp1251("клуб Анны"));
    const auto record = annAgain.joinedItems(QStringLiteral("/a/club-albums.csv"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->items, (std::vector<JoinedItem>{{Item(1), 4}}));
    EXPECT_TRUE(record->citiesBegun);
    // A reset gives a new id and clears the marks and the stop request, while the output folder
    // stays with the home.
    annAgain.resetRun({});
    EXPECT_NE(annAgain.currentRun().id, QStringLiteral("run-ann"));
    EXPECT_EQ(annAgain.markState(Item(1)), MarkState::Unmarked);
    EXPECT_FALSE(annAgain.isStopRequested());
    EXPECT_EQ(annAgain.outputFolder(), QStringLiteral("/a/")) << "the folder outlives the run";
    EXPECT_EQ(bob.markState(Item(2)), MarkState::Pending);
}

TEST_F(PostgresRunBackendTest, TheSitePauseIsPerHostAndOnlyGrows) {
    auto store = connect();
    PostgresRunBackend main(*store, mainCopy("ann@pause"));
    main.resetRun({});
    // This worker is on main-host, the main copy's host, so it shares that host's site pause.
    PostgresRunBackend sameHost(*store, {QString(), QStringLiteral("main-host"), QStringLiteral("w1"), 60});
    PostgresRunBackend otherHost(*store, worker("w2", "far-host"));
    sameHost.bindRun(main.currentRun().id);
    otherHost.bindRun(main.currentRun().id);

    main.pauseSiteUntil(2000);
    // 1000 is earlier than the 2000 already set, so the pause stays at 2000.
    sameHost.pauseSiteUntil(1000);
    EXPECT_EQ(main.sitePausedUntil(), 2000) << "an earlier end does not shorten the pause";
    EXPECT_EQ(otherHost.sitePausedUntil(), 0) << "the site's grudge is against one address";
    // 3000 is later, so the pause set from the worker's side moves the main copy's pause forward.
    sameHost.pauseSiteUntil(3000);
    EXPECT_EQ(main.sitePausedUntil(), 3000);
}

TEST_F(PostgresRunBackendTest, AWorkerNotYetBoundReadsDefaultsAndCannotWrite) {
    auto store = connect();
    PostgresRunBackend idle(*store, worker("idle"));
    EXPECT_EQ(idle.currentRun(), RunIdentity{});
    EXPECT_FALSE(idle.isGateOpen());
    EXPECT_EQ(idle.markState(Item(1)), MarkState::Unmarked);
    EXPECT_FALSE(idle.claimItem(QStringLiteral("idle")).has_value());
    EXPECT_TRUE(idle.runSettings().isEmpty());
    // An unbound worker reads defaults, but every write throws.
    EXPECT_THROW(idle.markPending(Item(1)), Error);
    EXPECT_THROW(idle.requestStop(), Error);
    EXPECT_THROW(idle.beat(), Error);

    // Bound, it sees the run's settings as the main copy wrote them.
    PostgresRunBackend main(*store, mainCopy("ann@idle"));
    main.resetRun({});
    // The settings hold UTF-8 text followed by every byte value from 0 to 255, so any change to
    // the bytes on the way through the store would show.
    QByteArray settings = QByteArray("[Main]\ncommunity=") + QStringLiteral("клуб").toUtf8() + "\n";
    for (int byte = 0; byte < 256; ++byte)
        settings.append(static_cast<char>(byte));
    main.setRunSettings(settings);
    idle.bindRun(main.currentRun().id);
    EXPECT_EQ(idle.runSettings(), settings);
}

TEST_F(PostgresRunBackendTest, QuotesAndBackslashesInTextsAreValuesNotSql) {
    auto store = connect();
    // The home, run id, item, title and folder all contain quotes, backslashes or SQL text;
    // reading each back unchanged shows they were stored as values.
    PostgresRunBackend main(*store, mainCopy("ann'; DROP TABLE quorrel_run; --@quote"));
    main.resetRun({QStringLiteral("run-'quoted'\\"), QStringLiteral("4:4")});
    const std::string item = Cp1251("album-1_2'); DELETE FROM quorrel_item; --\\ ёж");
    main.markPending(item);
    main.setTitle(item, Cp1251("«Лето» \\' 2024"));
    main.setOutputFolder(QStringLiteral("C:\\Выгрузка\\'новая'\\"));
    EXPECT_EQ(main.markState(item), MarkState::Pending);
    EXPECT_EQ(main.title(item), Cp1251("«Лето» \\' 2024"));
    EXPECT_EQ(main.outputFolder(), QStringLiteral("C:\\Выгрузка\\'новая'\\"));
    PostgresRunBackend again(*store, mainCopy("ann'; DROP TABLE quorrel_run; --@quote"));
    EXPECT_EQ(again.currentRun().id, QStringLiteral("run-'quoted'\\"));
}

TEST_F(PostgresRunBackendTest, HostsAreLiveWhileTheyBeat) {
    auto store = connect();
    PostgresRunBackend host(*store, worker("h"));
    // The latest beat has the last word, its problem included: a problem gone is cleared.
    const auto seen = [&host] {
        for (const HostBeat &beat : host.liveHosts(60))
            if (beat.name == QLatin1String("beating-host"))
                return std::optional<HostBeat>(beat);
        return std::optional<HostBeat>();
    };
    host.hostBeat({QStringLiteral("beating-host"), QStringLiteral("run-x"), 3, QStringLiteral("вход не принят")});
    std::optional<HostBeat> beat = seen();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->problem, QStringLiteral("вход не принят"));
    // A beat with no problem given clears the problem left by the earlier beat.
    host.hostBeat({QStringLiteral("beating-host"), QStringLiteral("run-y"), 2});
    beat = seen();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->runId, QStringLiteral("run-y"));
    EXPECT_EQ(beat->workers, 2);
    EXPECT_EQ(beat->problem, QString());
    // After 1.1 s without a beat, a 1-second window no longer counts the host as live.
    QThread::msleep(1100);
    for (const HostBeat &live : host.liveHosts(1)) {
        EXPECT_NE(live.name, QStringLiteral("beating-host"));
    }
}

TEST_F(PostgresRunBackendTest, AReopenedStoreKeepsItsTablesAndANewerOneIsRefused) {
    {
        auto store = connect();
        PostgresRunBackend main(*store, mainCopy("ann@reopen"));
        main.resetRun({QStringLiteral("run-kept"), QStringLiteral("3:3")});
        main.markPending(Item(7));
    }
    auto store = connect();
    PostgresRunBackend main(*store, mainCopy("ann@reopen"));
    EXPECT_EQ(main.currentRun().id, QStringLiteral("run-kept"));
    EXPECT_EQ(main.markState(Item(7)), MarkState::Pending);

    // Raising the stored schema version above the program's own makes the next open refuse the
    // store.
    store->run(QStringLiteral("UPDATE quorrel_schema SET version = ?"), {PostgresStore::kSchemaVersion + 1},
               QStringLiteral("test"));
    try {
        connect();
        ADD_FAILURE() << "a newer store was opened";
    } catch (const Error &error) {
        const QString message = MessageOf(error);
        // The message asks for an update of the program and names the store by its display
        // address.
        EXPECT_TRUE(message.contains(QStringLiteral("Обновите Quorrel на этой машине"))) << message.toStdString();
        EXPECT_TRUE(message.contains(ParseStoreAddress(server->address()).display())) << message.toStdString();
    }
    // The version is put back so that the steps below and later tests can open the store.
    store->run(QStringLiteral("UPDATE quorrel_schema SET version = ?"), {PostgresStore::kSchemaVersion},
               QStringLiteral("test"));

    // Tables of version 1, as a server of an older program holds them, are brought up to date.
    store->run(QStringLiteral("ALTER TABLE quorrel_host DROP COLUMN problem"), {}, QStringLiteral("test"));
    store->run(QStringLiteral("UPDATE quorrel_schema SET version = 1"), {}, QStringLiteral("test"));
    // Opening the store must bring the tables up to date, which here means adding back the problem
    // column that the beat writes.
    auto upgraded = connect();
    PostgresRunBackend host(*upgraded, worker("h"));
    host.hostBeat({QStringLiteral("upgraded-host"), QString(), 0, QStringLiteral("p")});
    QSqlQuery problem = upgraded->run(QStringLiteral("SELECT problem FROM quorrel_host WHERE name = 'upgraded-host'"),
                                      {}, QStringLiteral("test"));
    ASSERT_TRUE(problem.next());
    EXPECT_EQ(problem.value(0).toString(), QStringLiteral("p"));
}

TEST_F(PostgresRunBackendTest, CopiesOpeningAFreshDatabaseAtOnceMakeItsTablesOnce) {
    auto admin = connect();
    admin->run(QStringLiteral("CREATE DATABASE fresh_race"), {}, QStringLiteral("test"));
    QString address = server->address();
    // The address names the test database as "/quorrel_test?"; swapping that part points the
    // probes at the new, empty database.
    address.replace(QStringLiteral("/quorrel_test?"), QStringLiteral("/fresh_race?"));
    const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(probe({QStringLiteral("open"), address, startAt}));
    for (auto &copy : copies)
        EXPECT_EQ(output(*copy), QStringList{QStringLiteral("opened")});
    auto store = connect(address);
    QSqlQuery version = store->run(QStringLiteral("SELECT count(*), max(version) FROM quorrel_schema"), {},
                                   QStringLiteral("test"));
    ASSERT_TRUE(version.next());
    // Exactly one schema row, holding the current version.
    EXPECT_EQ(version.value(0).toInt(), 1);
    EXPECT_EQ(version.value(1).toInt(), PostgresStore::kSchemaVersion);
}

TEST_F(PostgresRunBackendTest, AWrongPasswordIsToldClearlyWithoutThePassword) {
    const QString wrong = QStringLiteral("Wrong-Secret-4711");
    try {
        PostgresStore store(ParseStoreAddress(server->address()), wrong);
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const Error &error) {
        const QString message = MessageOf(error);
        EXPECT_TRUE(message.contains(QStringLiteral("Не удалось подключиться к общему хранилищу")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(ParseStoreAddress(server->address()).display())) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("password authentication failed"))) << message.toStdString();
        // The password itself must not appear in the message.
        EXPECT_FALSE(message.contains(wrong)) << message.toStdString();
        // A server that answers and refuses is no outage to wait out.
        EXPECT_EQ(dynamic_cast<const StoreUnreachable *>(&error), nullptr);
    }
}

TEST_F(PostgresRunBackendTest, AServerThatDoesNotAnswerIsAnOutage) {
    // Nothing listens on port 1 of this machine: the server is down, as for a reboot.
    QString address = server->address();
    // The port is replaced with 1, keeping the rest of the address.
    address.replace(QStringLiteral(":%1/").arg(server->port()), QStringLiteral(":1/"));
    EXPECT_THROW(PostgresStore(ParseStoreAddress(address), server->password()), StoreUnreachable);
}

TEST_F(PostgresRunBackendTest, WithoutAPasswordTheUsersPasswordFileServes) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One line in libpq's password-file format: host:port:database:user:password.
    file.write(QStringLiteral("127.0.0.1:%1:%2:%3:%4\n")
                   .arg(server->port())
                   .arg(server->database(), server->user(), server->password())
                   .toUtf8());
    file.close();
    // libpq ignores a password file others may read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // PGPASSFILE points libpq at this file, while the store gets an empty password.
    qputenv("PGPASSFILE", QFile::encodeName(file.fileName()));
    try {
        PostgresStore store(ParseStoreAddress(server->address()), QString());
        PostgresRunBackend main(store, mainCopy("ann@pgpass"));
        main.resetRun({});
        EXPECT_FALSE(main.currentRun().id.isEmpty());
    } catch (const Error &error) {
        ADD_FAILURE() << MessageOf(error).toStdString();
    }
    // Unset after the try block as well, so later tests connect with their given password.
    qunsetenv("PGPASSFILE");
}

TEST_F(PostgresRunBackendTest, AConnectionTheServerDroppedIsOpenedAgainAtTheNextCall) {
    auto store = connect();
    PostgresRunBackend main(*store, mainCopy("ann@drop"));
    main.resetRun({});
    main.openGate();
    // pg_backend_pid names the server session behind the connection; 0 when no row comes back.
    const auto sessionOf = [](PostgresStore &of) {
        QSqlQuery pid = of.run(QStringLiteral("SELECT pg_backend_pid()"), {}, QStringLiteral("test"));
        return pid.next() ? pid.value(0).toInt() : 0;
    };
    const int before = sessionOf(*store);
    auto admin = connect();
    // Ends every other session on this database, including the store's, but not the admin's own.
    admin->run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                              " WHERE datname = current_database() AND pid <> pg_backend_pid()"),
               {}, QStringLiteral("test"));
    // The call that meets the dropped connection may fail; the one after it must not.
    try {
        // Any error from the first call after the drop is swallowed here.
        main.isGateOpen();
    } catch (const Error &) {
    }
    EXPECT_TRUE(main.isGateOpen());
    main.markPending(Item(1));
    EXPECT_EQ(main.markState(Item(1)), MarkState::Pending);
    // A different session id shows that the store opened a new connection instead of reusing the
    // dropped one.
    EXPECT_NE(sessionOf(*store), before) << "a connection of its own again";
}

// Main copies claiming the store at the same moment, round after round: of two of one home exactly
// one runs and the other is told of its run; a third of another home runs beside them. A round's
// copies end before the next, so their runs are in nobody's way then.
TEST_F(PostgresRunBackendTest, OfTwoRunsOfAHomeClaimingAtOnceOneRunsAndAnotherHomesRunsBeside) {
    constexpr int rounds = 10;
    // Reads the first answer line, waiting up to the timeout each time. A hold probe keeps running
    // after it answers, so waiting for it to finish would not work here.
    const auto firstLine = [](QProcess &process) {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(kProcessTimeoutMs))
                return QStringLiteral("<no answer>");
        return QString::fromUtf8(process.readLine()).trimmed();
    };
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString names[] = {QStringLiteral("ann-%1-a").arg(round), QStringLiteral("ann-%1-b").arg(round),
                                 QStringLiteral("bob-%1").arg(round)};
        const QString homes[] = {QStringLiteral("ann@race"), QStringLiteral("ann@race"), QStringLiteral("bob@race")};
        const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 1000);
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < 3; ++i)
            copies.push_back(probe({QStringLiteral("hold"), server->address(), homes[i], names[i], startAt}));
        QString answers[3];
        for (int i = 0; i < 3; ++i)
            answers[i] = firstLine(*copies[i]);
        for (auto &copy : copies) {
            // Closing standard input ends the probe's wait, so it exits.
            copy->closeWriteChannel();
            EXPECT_TRUE(copy->waitForFinished(kProcessTimeoutMs));
        }
        EXPECT_EQ(answers[2], QStringLiteral("claimed")) << "another home's run is not held up";
        const int winners = (answers[0] == QLatin1String("claimed")) + (answers[1] == QLatin1String("claimed"));
        ASSERT_EQ(winners, 1) << answers[0].toStdString() << " / " << answers[1].toStdString();
        const int winner = answers[0] == QLatin1String("claimed") ? 0 : 1;
        // The loser is told the winner's community, which the probe sets to the run's name.
        EXPECT_EQ(answers[1 - winner], QStringLiteral("refused ") + names[winner]);
        auto store = connect();
        PostgresRunBackend ann(*store, mainCopy("ann@race"));
        EXPECT_EQ(ann.currentRun().id, names[winner]) << "the home's latest run is the one that runs";
    }
}

// A claim takes over from a run that ended, reading what it left, and becomes the run itself:
// the reset after it starts no further run.
TEST_F(PostgresRunBackendTest, AClaimedRunReadsTheRecordsTheEarlierRunOfItsHomeLeft) {
    auto store = connect();
    PostgresRunBackend earlier(*store, mainCopy("ann@left"));
    // The second identity field is left empty.
    earlier.resetRun({QStringLiteral("left-1"), QString()});
    ItemRecord record;
    record.outcome = ItemOutcome::Cut;
    record.rowsWritten = 5;
    record.attempts = 3;
    earlier.setItemRecord(Item(1), record);
    earlier.markDone(Item(1));
    earlier.endRun();

    PostgresRunBackend main(*store, mainCopy("ann@left"));
    // An empty result means the claim succeeded, since no other run of the home was holding the
    // store.
    EXPECT_FALSE(
        main.claimRun({QStringLiteral("left-2"), QStringLiteral("1:1")}, {Cp1251("клуб"), QStringLiteral("/a/"), 7})
            .has_value());
    // Given up before it marked anything: the next claim still finds the records of left-1.
    main.endRun();
    ASSERT_FALSE(
        main.claimRun({QStringLiteral("left-3"), QStringLiteral("1:1")}, {Cp1251("клуб"), QString(), 8}).has_value());
    // The record left by left-1 is reachable through leftItemRecord, while left-3 has no record of
    // its own yet.
    EXPECT_EQ(main.leftItemRecord(Item(1)), record);
    EXPECT_FALSE(main.itemRecord(Item(1)).has_value());
    // A reset with the identity just claimed carries on that run: the description given at the
    // claim (startedMs 8) stays, and no new run starts.
    main.resetRun({QStringLiteral("left-3"), QStringLiteral("1:1")});
    EXPECT_EQ(main.currentRun(), (RunIdentity{QStringLiteral("left-3"), QStringLiteral("1:1")}));
    EXPECT_EQ(main.runDescription().startedMs, 8);
    EXPECT_FALSE(main.isRunEnded());
    QSqlQuery runs = store->run(QStringLiteral("SELECT count(*) FROM quorrel_run WHERE home = 'ann@left'"), {},
                                QStringLiteral("test"));
    ASSERT_TRUE(runs.next());
    // Three runs: left-1, left-2 and left-3, with no extra one from the reset.
    EXPECT_EQ(runs.value(0).toInt(), 3);
}

} // namespace
