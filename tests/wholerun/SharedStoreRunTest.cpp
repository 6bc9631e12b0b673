// Whole runs over a shared PostgreSQL store: a main copy without workers of its own and worker
// hosts ("quorrel serve"), each a machine of its own with its own proxy and loopback address. The
// files must be those of a run on one machine, whoever harvested what, and with whichever
// passwords a host's settings keep.

#include "SharedStoreRig.h"

#include "PrivateSession.h"
#include "core/SettingsFile.h"
#include "store/PostgresRunBackend.h"
#include "store/PostgresStore.h"
#include "store/StoreAddress.h"
#include "support/CsvReadBack.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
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
                                            nullptr, QStringLiteral("not-the-password"));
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

// Where a host's settings keep its passwords: the keyring of the session, or scrambled in the file
// when no keyring answers. Either way a user's own copy put them there.
enum class PasswordHome { Keyring, SettingsFile };

std::string PasswordHomeName(const ::testing::TestParamInfo<PasswordHome> &info) {
    return info.param == PasswordHome::Keyring ? "Keyring" : "SettingsFile";
}

// A process of a machine: its command line and environment as /proc shows them to its user.
struct MachineProcess {
    QStringList arguments;
    QByteArray environment;
};

QByteArray ReadProcFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes of the process group: a host, its workers and their engines' processes.
std::vector<MachineProcess> ProcessesOfGroup(qint64 group) {
    std::vector<MachineProcess> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString stat = QString::fromLatin1(ReadProcFile(QStringLiteral("/proc/%1/stat").arg(pid)));
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() < 3 || fields.at(2).toLongLong() != group)
            continue;
        MachineProcess process;
        for (const QByteArray &argument : ReadProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
            process.arguments << QString::fromUtf8(argument);
        process.environment = ReadProcFile(QStringLiteral("/proc/%1/environ").arg(pid));
        found.push_back(process);
    }
    return found;
}

// Puts the passwords into the settings file as a copy of the program in the session does
// (keyring_settings_probe loads and saves them as the window does).
bool SaveInSession(const PrivateSession &session, const QString &settingsFile, const QString &password,
                   const QString &proxyPassword, QString &problem) {
    QProcess probe;
    probe.setProcessEnvironment(session.environment());
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(KEYRING_PROBE_PATH), {settingsFile, QFileInfo(settingsFile).path() + QLatin1Char('/'),
                                                     QStringLiteral("save"), password, proxyPassword});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        problem = QStringLiteral("the passwords were not saved: ") + QString::fromUtf8(probe.readAll());
        return false;
    }
    return true;
}

class HostPasswords : public ::testing::TestWithParam<PasswordHome> {};

// A closed community, harvested by a host started as the service starts it ("serve --settings
// FILE", nothing in its environment): its workers sign in with the password its settings keep,
// byte for byte the files of a one-machine run, and no process of the machine shows the sign-in
// or the proxy password in its environment or command line. (The machine's proxy asks for no
// password: tinyproxy answers a missing one with 401, which the web engine takes for the site's
// own question and asks again without end; the proxy password travels with the sign-in one.)
TEST_P(HostPasswords, AClosedCommunityIsHarvestedWithTheSettingsPasswordsAndNoWorkerEnvironmentHoldsThem) {
    const QString signIn = QStringLiteral("Zamok-4471-vhod");
    const QString proxyPassword = QStringLiteral("Tunnel-9153-prx");
    SharedStoreRun rig(
        {"--closed", "--password", signIn, "--albums", "2", "--topics", "2", "--comments", "6", "--posts", "6"});
    std::string why;
    ASSERT_TRUE(rig.ready(why)) << why;
    const bool keyring = GetParam() == PasswordHome::Keyring;
    ASSERT_FALSE(keyring && PrivateSession::keyringDaemon().isEmpty())
        << "gnome-keyring-daemon is not installed (scripts/install-deps.sh installs it)";
    const PrivateSession session(keyring ? PrivateSession::Keyring::Unlocked : PrivateSession::Keyring::None);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    MainSettings main = rig.mainSettings();
    main.password = ToCp1251(signIn);
    rig.run().writeSettings(main);

    MachinePasswords passwords;
    passwords.proxyUser = QStringLiteral("host-a-user");
    passwords.save = [&](const QString &settingsFile, QString &problem) {
        return SaveInSession(session, settingsFile, signIn, proxyPassword, problem);
    };
    passwords.environment = {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address()}};
    passwords.unset = {QStringLiteral("QUORREL_PROXY_PASSWORD")};
    WorkerMachine *host = rig.addMachine(QStringLiteral("host-a"), QHostAddress(QStringLiteral("127.0.0.2")), 2, why,
                                         &passwords);
    ASSERT_TRUE(host) << why;
    const QString settingsFile = host->folder() + QStringLiteral("/settings.ini");
    const std::optional<MainSettings> inFile = LoadSettingsFile(settingsFile);
    ASSERT_TRUE(inFile);
    EXPECT_EQ(inFile->password, keyring ? std::string() : ToCp1251(signIn));
    EXPECT_EQ(inFile->proxyPassword, keyring ? std::string() : ToCp1251(proxyPassword));

    WholeRun &run = rig.run();
    ASSERT_TRUE(rig.startMain());
    int workersSeen = 0;
    QStringList shown;
    WaitFor(
        [&] {
            for (const MachineProcess &process : ProcessesOfGroup(host->pid())) {
                if (process.arguments.value(1) == QLatin1String("w"))
                    ++workersSeen;
                for (const QString &secret : {signIn, proxyPassword}) {
                    if (process.environment.contains(secret.toUtf8()) || process.arguments.join(' ').contains(secret))
                        shown << process.arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + secret;
                }
            }
            return !run.mainRunning();
        },
        kRunTimeoutMs);
    EXPECT_EQ(run.waitForExit(), 0) << run.mainErrors().toStdString() << run.logText().toStdString()
                                    << host->logText().toStdString();
    EXPECT_GT(workersSeen, 0) << "no worker was seen running";
    EXPECT_EQ(shown, QStringList());

    const QStringList albums = AlbumItems(run);
    const QStringList topics = TopicItems(run);
    EXPECT_FALSE(albums.isEmpty() || topics.isEmpty());
    ExpectResultFiles(run, albums, topics, rig.expectation());
    ExpectReport(run, albums, topics, rig.expectation(), {});
    EXPECT_GT(SiteRequestsThrough(rig, *host), 0);
    EXPECT_EQ(host->stop(), 0) << host->logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SharedStoreRun, HostPasswords,
                         ::testing::Values(PasswordHome::Keyring, PasswordHome::SettingsFile), PasswordHomeName);

// The store's server stops (as an operator's "pg_ctl -m immediate stop") in the middle of a run
// and comes back 20 s later: the run ends complete with every row once, and the terminal says
// the store was lost, with why, and regained, once each, without the server's own messages.
TEST(SharedStoreRun, AStoreOutageMidRunIsSaidOnceAndLosesNothing) {
    SharedStoreRun rig({"--albums", "3", "--topics", "3", "--comments", "30", "--posts", "30", "--portion", "5",
                        "--portion-delay-ms", "300"});
    std::string why;
    ASSERT_TRUE(rig.ready(why)) << why;
    WorkerMachine *machine = rig.addMachine(QStringLiteral("host-a"), QHostAddress(QStringLiteral("127.0.0.2")), 2,
                                            why);
    ASSERT_TRUE(machine) << why;
    WholeRun &run = rig.run();
    run.setEnvironment(QStringLiteral("QUORREL_LEASE_SECONDS"), QStringLiteral("10"));

    ASSERT_TRUE(rig.startMain());
    // Mid-run: the first item is in, the others still to come.
    ASSERT_TRUE(WaitFor([&] { return run.mainErrors().contains(QStringLiteral("[1/")); }, kRunTimeoutMs))
        << run.mainErrors().toStdString() << run.logText().toStdString();
    PostgresServer &server = rig.server();
    server.halt();
    WaitFor([] { return false; }, 20000);
    ASSERT_TRUE(server.resume()) << server.problem().toStdString();

    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString() << run.logText().toStdString();
    ExpectResultFiles(run, AlbumItems(run), TopicItems(run), rig.expectation());
    const QString said = run.mainErrors();
    EXPECT_EQ(said.count(QStringLiteral("Связь с общим хранилищем потеряна, сбор ждет ее и продолжится сам: ")), 1)
        << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("Связь с общим хранилищем восстановлена, сбор продолжается.")), 1)
        << said.toStdString();
    for (const QString &raw : {QStringLiteral("FATAL:"), QStringLiteral("WARNING:"), QStringLiteral("terminating")})
        EXPECT_FALSE(said.contains(raw)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Ошибка опроса выполненных заданий потоков!"))) << said.toStdString();
}

} // namespace
} // namespace quorrel::test
