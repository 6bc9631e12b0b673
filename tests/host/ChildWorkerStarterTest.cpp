// The worker host's real starter with real children: how each ended is told once, SIGTERM ends a
// worker that heeds it, SIGKILL one that does not, and a program that is not there starts nothing.

#include "host/ChildWorkerStarter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace quorrel;

namespace {

// How the child ended, asked until it has or the wait is over.
std::optional<WorkerExit> awaitExit(ChildWorkerStarter &starter, qint64 pid, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    do {
        if (auto exit = starter.exited(pid))
            return exit;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool awaitFile(const QString &path) {
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFile::exists(path);
}

const QString kShell = QStringLiteral("/bin/sh");

TEST(ChildWorkerStarterTest, TellsTheExitCodeOnceAndThenForgetsTheChild) {
    ChildWorkerStarter starter(kShell);
    const WorkerStart started = starter.start({QStringLiteral("-c"), QStringLiteral("exit 7")});
    ASSERT_GT(started.pid, 0) << started.problem.toStdString();
    const auto exit = awaitExit(starter, started.pid);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->crashed);
    EXPECT_EQ(exit->code, 7);
    EXPECT_FALSE(starter.exited(started.pid));
}

TEST(ChildWorkerStarterTest, TerminateEndsAChildThatHeedsItAndKillOneThatDoesNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ChildWorkerStarter starter(kShell);

    const WorkerStart heeding = starter.start({QStringLiteral("-c"), QStringLiteral("exec sleep 30")});
    ASSERT_GT(heeding.pid, 0);
    const QString ready = dir.filePath(QStringLiteral("deaf-ready"));
    // SIGTERM ignored before exec stays ignored by the program run.
    const WorkerStart deaf = starter.start(
        {QStringLiteral("-c"), QStringLiteral("trap '' TERM; touch \"$0\"; exec sleep 30"), ready});
    ASSERT_GT(deaf.pid, 0);
    ASSERT_TRUE(awaitFile(ready));
    EXPECT_FALSE(starter.exited(heeding.pid)); // both run until told
    EXPECT_FALSE(starter.exited(deaf.pid));

    starter.terminate(heeding.pid);
    starter.terminate(deaf.pid);
    const auto heedingExit = awaitExit(starter, heeding.pid);
    ASSERT_TRUE(heedingExit);
    EXPECT_TRUE(heedingExit->crashed);
    EXPECT_FALSE(awaitExit(starter, deaf.pid, 500));

    starter.kill(deaf.pid);
    const auto deafExit = awaitExit(starter, deaf.pid);
    ASSERT_TRUE(deafExit);
    EXPECT_TRUE(deafExit->crashed);
}

TEST(ChildWorkerStarterTest, AProgramThatIsNotThereStartsNothingAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ChildWorkerStarter starter(dir.filePath(QStringLiteral("no-such-program")));
    const WorkerStart started = starter.start({QStringLiteral("w")});
    EXPECT_EQ(started.pid, 0);
    EXPECT_FALSE(started.problem.isEmpty());
}

} // namespace
