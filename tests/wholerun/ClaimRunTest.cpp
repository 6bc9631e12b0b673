// Runs that start together: two "quorrel collect" of one home in the same instant (two scheduled
// jobs) leave the store to one, and main copies of two homes share a PostgreSQL store and its
// worker host, each run complete in its own folder.

#include "SharedStoreRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

const QStringList &SmallCommunity() {
    static const QStringList options{"--albums", "2",       "--topics", "2",         "--comments",
                                     "7",        "--posts", "6",        "--portion", "5"};
    return options;
}

QStringList CsvFilesIn(const QString &folder) { return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files); }

TEST(ClaimRun, OfTwoRunsStartedInOneInstantOneCompletesAndTheOtherIsRefused) {
    WholeRun first(SmallCommunity());
    WholeRun second(SmallCommunity());
    std::string why;
    ASSERT_TRUE(first.ready(why)) << why;
    ASSERT_TRUE(second.ready(why)) << why;
    WholeRun *runs[] = {&first, &second};

    QElapsedTimer apart;
    apart.start();
    ASSERT_TRUE(first.start(1));
    ASSERT_TRUE(second.start(1));
    ASSERT_LT(apart.elapsed(), 50) << "not started in one instant";

    const int codes[] = {first.waitForExit(kRunTimeoutMs), second.waitForExit(kRunTimeoutMs)};
    ASSERT_TRUE((codes[0] == 0 && codes[1] == 3) || (codes[0] == 3 && codes[1] == 0))
        << codes[0] << " " << codes[1] << "\n"
        << first.mainErrors().toStdString() << "\n"
        << second.mainErrors().toStdString();
    WholeRun &winner = *runs[codes[0] == 0 ? 0 : 1];
    WholeRun &loser = *runs[codes[0] == 0 ? 1 : 0];

    EXPECT_TRUE(loser.mainErrors().contains(QStringLiteral("Уже идет другой сбор сообщества ") + Group(winner)))
        << loser.mainErrors().toStdString();
    EXPECT_EQ(CsvFilesIn(loser.outFolder()), QStringList());
    const Expectation how{winner.site().base(), {}, false};
    ExpectResultFiles(winner, AlbumItems(winner), TopicItems(winner), how);
    ExpectReport(winner, AlbumItems(winner), TopicItems(winner), how, {});
}

TEST(ClaimRun, MainCopiesOfTwoHomesShareAStoreAndItsWorkerHostAndBothComplete) {
    SharedStoreRun rig(SmallCommunity());
    std::string why;
    ASSERT_TRUE(rig.ready(why)) << why;
    ASSERT_TRUE(rig.addMachine(QStringLiteral("host-a"), QHostAddress(QStringLiteral("127.0.0.2")), 2, why)) << why;

    // A main copy of another home: its own configuration and state folders, the same site, proxy
    // and store as the rig's.
    WholeRun other(SmallCommunity());
    ASSERT_TRUE(other.ready(why)) << why;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    other.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    other.setEnvironment(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    other.setEnvironment(QStringLiteral("QUORREL_SITE"), rig.siteBase());
    other.setEnvironment(QStringLiteral("QUORREL_STORE_PASSWORD"), rig.store().password());
    other.writeSettings(rig.mainSettings());

    ASSERT_TRUE(rig.startMain());
    ASSERT_TRUE(other.start(0, {QStringLiteral("--store"), rig.store().address()}));
    WholeRun *runs[] = {&rig.run(), &other};
    for (WholeRun *run : runs)
        EXPECT_EQ(run->waitForExit(kRunTimeoutMs), 0)
            << run->mainErrors().toStdString() << run->logText().toStdString();
    const Expectation how = rig.expectation();
    for (WholeRun *run : runs) {
        SCOPED_TRACE(run->outFolder().toStdString());
        ExpectResultFiles(*run, AlbumItems(*run), TopicItems(*run), how);
        ExpectReport(*run, AlbumItems(*run), TopicItems(*run), how, {});
    }
}

} // namespace
} // namespace quorrel::test
