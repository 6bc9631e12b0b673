// Whole runs over a shared PostgreSQL store: a main copy without workers of its own and two
// worker hosts ("quorrel serve"), each a machine of its own with its own proxy and loopback
// address. The files must be those of a run on one machine, whoever harvested what.

#include "SharedStoreRig.h"

#include "store/PostgresRunBackend.h"
#include "store/PostgresStore.h"
#include "store/StoreAddress.h"
#include "support/CsvReadBack.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>

#include <optional>
#include <set>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

struct Machines {
    WorkerMachine *first = nullptr;
    WorkerMachine *second = nullptr;
};

// Two hosts of two workers, on 127.0.0.2 and 127.0.0.3, both waiting for runs; nothing, with
// why set, when one did not get so far.
std::optional<Machines> AddTwoMachines(SharedStoreRun &rig, std::string &why) {
    Machines machines;
    machines.first = rig.addMachine(QStringLiteral("host-a"), QHostAddress(QStringLiteral("127.0.0.2")), 2, why);
    if (!machines.first)
        return std::nullopt;
    machines.second = rig.addMachine(QStringLiteral("host-b"), QHostAddress(QStringLiteral("127.0.0.3")), 2, why);
    if (!machines.second)
        return std::nullopt;
    return machines;
}

// The site's requests that went through a machine's proxy.
int SiteRequestsThrough(SharedStoreRun &rig, const WorkerMachine &machine) {
    return rig.proxyOf(machine).logLinesWith(QStringLiteral("GET ") + rig.siteBase());
}

TEST(SharedStoreRun, TwoHostsHarvestARunWithoutWorkersOfItsOwnIntoTheFilesOfAOneMachineRun) {
    SharedStoreRun rig({"--albums", "4", "--topics", "4", "--comments", "14", "--posts", "11", "--portion", "5",
                        "--portion-delay-ms", "100"});
    std::string why;
    if (!rig.ready(why))
        GTEST_SKIP() << why;
    const std::optional<Machines> machines = AddTwoMachines(rig, why);
    ASSERT_TRUE(machines) << why;
    WholeRun &run = rig.run();

    ASSERT_TRUE(rig.startMain());
    // The hosts run copies of their own of the program, so a worker of the main copy's program
    // is one it started itself.
    bool localWorker = false;
    WaitFor(
        [&] {
            localWorker = localWorker || !run.workerPids().empty();
            return !run.mainRunning();
        },
        kRunTimeoutMs);
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString() << run.logText().toStdString();
    EXPECT_FALSE(localWorker) << "the main copy started workers of its own";

    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    const Expectation how = rig.expectation();
    ExpectResultFiles(run, albums, topics, how);
    ExpectReport(run, albums, topics, how, {});

    // Each item was harvested by one of the two hosts, and each host harvested some; the lists
    // are the main copy's.
    const std::map<QString, QString> hosts = ReportHosts(run);
    std::set<QString> harvesters;
    for (const QString &item : albums + topics) {
        const QString host = hosts.count(item) ? hosts.at(item) : QString();
        EXPECT_TRUE(host == machines->first->name() || host == machines->second->name())
            << item.toStdString() << ": \"" << host.toStdString() << "\"";
        harvesters.insert(host);
    }
    EXPECT_EQ(harvesters, (std::set<QString>{machines->first->name(), machines->second->name()}));
    for (const auto &[first, host] : hosts) {
        if (!albums.contains(first) && !topics.contains(first)) {
            EXPECT_EQ(host, QString()) << first.toStdString();
        }
    }

    // The site saw both machines, each from its own address, and the main copy from its own.
    for (const WorkerMachine *machine : {machines->first, machines->second}) {
        SCOPED_TRACE(machine->name().toStdString());
        EXPECT_GT(SiteRequestsThrough(rig, *machine), 0);
        // The rows went through the store: nothing of the output is on the machine.
        EXPECT_EQ(machine->filesEndingWith(QStringLiteral(".csv")), QStringList());
        EXPECT_EQ(machine->filesEndingWith(QStringLiteral(".csv.part")), QStringList());
    }

    // SIGTERM ends a waiting host with nothing left behind.
    for (const auto &machine : rig.machines())
        EXPECT_EQ(machine->stop(), 0) << machine->logText().toStdString();
}

// A host alive for another run and one whose workers cannot sign in keep no run waiting past its
// bound: it ends with 1, its items "не собран", and the terminal and the report say why.
TEST(SharedStoreRun, HostsThatDoNotTakeTheRunEndItAtItsWaitBoundAndAreNamedWithTheirReasons) {
    SharedStoreRun rig({"--albums", "1", "--topics", "1", "--comments", "3", "--posts", "3"});
    std::string why;
    ASSERT_TRUE(rig.ready(why)) << why;
    WorkerMachine *refused = rig.addMachine(QStringLiteral("host-b"), QHostAddress(QStringLiteral("127.0.0.3")), 1, why,
                                            QStringLiteral("not-the-password"));
    ASSERT_NE(refused, nullptr) << why;
    // A host serving a run of another main copy, as its heartbeat says once a second.
    PostgresStore busyStore(ParseStoreAddress(rig.store().address()), rig.store().password());
    PostgresRunBackend busy(busyStore, {QString(), QStringLiteral("host-a"), QStringLiteral("host-a/1"), 60});
    const auto beatBusy = [&busy] { busy.hostBeat({QStringLiteral("host-a"), QStringLiteral("another-run"), 2}); };
    beatBusy();

    WholeRun &run = rig.run();
    run.keepOutput();
    constexpr int kWaitHostsSec = 20;
    ASSERT_TRUE(rig.startMain({QStringLiteral("--wait-hosts"), QString::number(kWaitHostsSec)}));
    QElapsedTimer lastBeat;
    lastBeat.start();
    QElapsedTimer took;
    took.start();
    // Listing, host-b's workers failing twice, then the bound: well under two minutes.
    WaitFor(
        [&] {
            if (lastBeat.elapsed() >= 1000) {
                beatBusy();
                lastBeat.restart();
            }
            return !run.mainRunning();
        },
        120000);
    EXPECT_FALSE(run.mainRunning()) << "still waiting after " << took.elapsed() << " ms";
    EXPECT_EQ(run.waitForExit(), 1) << run.mainErrors().toStdString();

    const QString terminal = run.mainOutput() + run.mainErrors();
    const QString signInRefused = QStringLiteral("host-b - поток не смог войти на сайт: Сайт не принял вход");
    for (const QString &said : {QStringLiteral("за 20 с (--wait-hosts): сбор завершается"), signInRefused,
                                QStringLiteral("host-a - занят другим сбором")})
        EXPECT_TRUE(terminal.contains(said)) << said.toStdString() << "\n" << terminal.toStdString();

    const QStringList items = AlbumItems(run) + TopicItems(run);
    ASSERT_FALSE(items.isEmpty());
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    int notReached = 0;
    for (const QStringList &row : report.rows) {
        if (!items.contains(row.value(0)))
            continue;
        ++notReached;
        SCOPED_TRACE(row.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(row.contains(QStringLiteral("не собран")));
        const QString reason = row.value(8);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("ни один рабочий узел не взял элемент за 20 с")));
        EXPECT_TRUE(reason.contains(signInRefused));
        EXPECT_TRUE(reason.contains(QStringLiteral("host-a - занят другим сбором")));
    }
    EXPECT_EQ(notReached, items.size());
    EXPECT_TRUE(refused->logText().contains(QStringLiteral("завершаются сразу после запуска")))
        << refused->logText().toStdString();
}

// The item a host's worker is inside of: the latest further portion its proxy passed, when the
// item still has at least two more to go (so it cannot end before a kill lands).
struct ItemUnderWay {
    QString item;
    int offset = 0;
};

std::optional<ItemUnderWay> HalfHarvested(SharedStoreRun &rig, const WorkerMachine &machine, int portion) {
    static const QRegularExpression kPortion(QStringLiteral("/_demo/portion\\?list=[^&]*&item=([^& ]+)&offset=(\\d+)"));
    const QStringList lines = rig.proxyOf(machine).logLines(QStringLiteral("/_demo/portion?"));
    if (lines.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = kPortion.match(lines.last());
    if (!match.hasMatch())
        return std::nullopt;
    ItemUnderWay under{match.captured(1), match.captured(2).toInt()};
    const bool album = under.item.startsWith(QLatin1String("album-"));
    const QJsonObject &catalogue = rig.run().catalogue();
    for (const QJsonValue &entry :
         catalogue.value(album ? QStringLiteral("albums") : QStringLiteral("topics")).toArray()) {
        const QJsonObject item = entry.toObject();
        if (item.value(QStringLiteral("item")).toString() != under.item)
            continue;
        const auto total = item.value(album ? QStringLiteral("comments") : QStringLiteral("posts")).toArray().size();
        if (under.offset > 0 && under.offset + 2 * portion < total)
            return under;
    }
    return std::nullopt;
}

TEST(SharedStoreRun, AMachineKilledInAnItemLosesItToTheOtherHostOnceItsLeaseRunsOut) {
    constexpr int kPortion = 5;
    SharedStoreRun rig({"--albums", "4", "--topics", "4", "--comments", "30", "--posts", "30", "--portion",
                        QString::number(kPortion), "--portion-delay-ms", "200"});
    std::string why;
    if (!rig.ready(why))
        GTEST_SKIP() << why;
    const std::optional<Machines> machines = AddTwoMachines(rig, why);
    ASSERT_TRUE(machines) << why;
    WholeRun &run = rig.run();
    run.setEnvironment(QStringLiteral("QUORREL_LEASE_SECONDS"), QStringLiteral("5"));

    ASSERT_TRUE(rig.startMain());
    std::optional<ItemUnderWay> victim;
    ASSERT_TRUE(
        WaitFor([&] { return (victim = HalfHarvested(rig, *machines->first, kPortion)).has_value(); }, kRunTimeoutMs))
        << machines->first->logText().toStdString();
    machines->first->kill();
    // A request the engine sent just before may reach the proxy's log a moment later.
    QThread::msleep(1000);
    const int requestsBeforeKill = SiteRequestsThrough(rig, *machines->first);

    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString() << run.logText().toStdString();
    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    // Row for row what the site holds: each comment once, none lost with the dead machine nor
    // written again by the host that took the item over.
    ExpectResultFiles(run, albums, topics, rig.expectation());
    EXPECT_EQ(ReportHosts(run)[victim->item], machines->second->name())
        << victim->item.toStdString() << " was half harvested by the killed host";
    EXPECT_EQ(SiteRequestsThrough(rig, *machines->first), requestsBeforeKill) << "the killed machine went on";
}

} // namespace
} // namespace quorrel::test
