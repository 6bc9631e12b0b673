// The store between real processes, as the copies of a run use it: each probe is a separate
// process with its own connection, started with its own XDG_CONFIG_HOME so the store it opens
// by default is the one the test reads.

#include "ProbeProcess.h"
#include "store/RegistryStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

using namespace quorrel;
using quorrel::test::Probe;

static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString vendor = QStringLiteral("Ostrand");
const QString shared = QStringLiteral("Tessarine");
const QString program = QStringLiteral("Quorrel");

class StoreProcesses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    QString storePath() const { return home.path() + QStringLiteral("/Ostrand/registry.sqlite"); }
    QTemporaryDir home;
};

// Twenty copies start together on a store none of them has created yet, then are released at
// once and write their heartbeat and their own items as fast as they can.
TEST_F(StoreProcesses, TwentyWritersAtOnceLoseNothing) {
    constexpr int copies = 20;
    constexpr int items = 200;
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < copies; ++i)
        probes.push_back(std::make_unique<Probe>(home.path()));
    for (auto &probe : probes)
        ASSERT_EQ(probe->reply(), QStringLiteral("ready"));

    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 500;
    for (int i = 0; i < copies; ++i)
        probes[i]->send(QStringLiteral("burst album-%1 %2 %3").arg(i).arg(items).arg(startAt));
    qint64 longestUs = 0;
    qint64 firstStart = std::numeric_limits<qint64>::max();
    qint64 lastStart = 0;
    qint64 firstEnd = std::numeric_limits<qint64>::max();
    qint64 lastEnd = 0;
    for (auto &probe : probes) {
        const QStringList words = probe->reply().split(QLatin1Char(' '));
        ASSERT_EQ(words.size(), 5) << words.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(words[0], QStringLiteral("burst"));
        EXPECT_EQ(words[1].toInt(), 2 * items);
        longestUs = std::max(longestUs, words[2].toLongLong());
        firstStart = std::min(firstStart, words[3].toLongLong());
        lastStart = std::max(lastStart, words[3].toLongLong());
        firstEnd = std::min(firstEnd, words[4].toLongLong());
        lastEnd = std::max(lastEnd, words[4].toLongLong());
    }
    // For the record only: how long the slowest write took and how far the bursts overlapped.
    std::printf("%d copies x %d writes: longest single write %lld us; starts spread over %lld ms, "
                "first copy done after %lld ms, all done after %lld ms\n",
                copies, 2 * items, static_cast<long long>(longestUs), static_cast<long long>(lastStart - firstStart),
                static_cast<long long>(firstEnd - firstStart), static_cast<long long>(lastEnd - firstStart));
    RecordProperty("longest_write_us", std::to_string(longestUs));
    EXPECT_LT(longestUs, 10 * 1000 * 1000);

    RegistryStore store(storePath());
    for (int i = 0; i < copies; ++i)
        for (int j = 0; j < items; ++j)
            EXPECT_EQ(store.readRegValue(vendor, shared, QStringLiteral("album-%1_%2").arg(i).arg(j), 0),
                      QVariant(j + 1))
                << i << "/" << j;
    EXPECT_EQ(store.readRegValue(vendor, shared, QStringLiteral("is_run"), 0), QVariant(1));
}

// A copy that keeps its connection open sees each change of another copy at its next read.
TEST_F(StoreProcesses, ReaderSeesEveryChangeAtItsNextRead) {
    Probe reader(home.path());
    ASSERT_EQ(reader.reply(), QStringLiteral("ready"));
    RegistryStore store(storePath());

    struct Step {
        const char *change;
        void (*apply)(RegistryStore &);
        const char *seen;
    };
    const Step steps[] = {
        {"nothing yet", [](RegistryStore &) {}, "value -99"},
        {"run = 0", [](RegistryStore &s) { s.writeRegValue(vendor, shared, QStringLiteral("run"), 0); }, "value 0"},
        {"run = 1", [](RegistryStore &s) { s.writeRegValue(vendor, shared, QStringLiteral("run"), 1); }, "value 1"},
        {"key deleted", [](RegistryStore &s) { s.deleteRegKey(vendor, shared); }, "value -99"},
        {"another value re-creates the key",
         [](RegistryStore &s) { s.writeRegValue(vendor, shared, QStringLiteral("killall"), 1); }, "no-value"},
    };
    for (const Step &step : steps) {
        step.apply(store);
        EXPECT_EQ(reader.ask(QStringLiteral("read Tessarine run")), QString::fromLatin1(step.seen)) << step.change;
    }
}

// The reverse direction: another copy resets the run, and this copy's open connection sees it.
TEST_F(StoreProcesses, WriteAfterDeleteInAnotherCopyRecreatesTheKey) {
    RegistryStore store(storePath());
    store.writeRegValue(vendor, shared, QStringLiteral("run"), 1);
    store.writeRegValue(vendor, shared, QStringLiteral("album-1_2"), 1);
    store.writeRegValue(vendor, program, QStringLiteral("ToDir"), QStringLiteral("/out/"));

    Probe main(home.path());
    ASSERT_EQ(main.reply(), QStringLiteral("ready"));
    ASSERT_EQ(main.ask(QStringLiteral("delete Tessarine")), QStringLiteral("ok"));
    EXPECT_EQ(store.readRegValue(vendor, shared, QStringLiteral("album-1_2"), -1), QVariant(-1));

    ASSERT_EQ(main.ask(QStringLiteral("write Tessarine run 0")), QStringLiteral("ok"));
    EXPECT_EQ(store.readRegValue(vendor, shared, QStringLiteral("run"), -1), QVariant(0));
    EXPECT_FALSE(store.readRegValue(vendor, shared, QStringLiteral("album-1_2"), -1).isValid());
    EXPECT_EQ(store.readRegText(vendor, program, QStringLiteral("ToDir")), QStringLiteral("/out/"));
}

// Two copies claim the store for a run at the same moment, round after round: exactly one holds
// it and the other is told of that run. A round's copies end before the next, so their runs are
// in nobody's way then (their main copies are gone).
TEST_F(StoreProcesses, TwoRunsClaimingAtOnceLeaveTheStoreToOne) {
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        Probe first(home.path());
        Probe second(home.path());
        ASSERT_EQ(first.reply(), QStringLiteral("ready"));
        ASSERT_EQ(second.reply(), QStringLiteral("ready"));
        const QString names[] = {QStringLiteral("run-%1-a").arg(round), QStringLiteral("run-%1-b").arg(round)};
        const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 300;
        first.send(QStringLiteral("claim %1 %2").arg(names[0]).arg(startAt));
        second.send(QStringLiteral("claim %1 %2").arg(names[1]).arg(startAt));
        const QString answers[] = {first.reply(), second.reply()};
        const int winners = static_cast<int>(
            std::count(std::begin(answers), std::end(answers), QStringLiteral("claimed")));
        ASSERT_EQ(winners, 1) << answers[0].toStdString() << " / " << answers[1].toStdString();
        const int winner = answers[0] == QLatin1String("claimed") ? 0 : 1;
        EXPECT_EQ(answers[1 - winner], QStringLiteral("refused ") + names[winner]);
        RegistryStore store(storePath());
        EXPECT_EQ(store.readRegText(vendor, shared, QStringLiteral("run_id")), names[winner]);
        EXPECT_EQ(store.readRegText(vendor, shared, QStringLiteral("run_group")), names[winner]);
    }
}

} // namespace
