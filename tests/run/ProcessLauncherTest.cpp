// Worker copies as real processes: started from an argument list, watched by process id, ended.

#include "run/WorkerProcesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorrel {
namespace {

QString tool(const char *name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        ADD_FAILURE() << name << " not found";
    return path;
}

// Whether the launcher comes to see no running worker (processes end on their own time).
bool endsWithin(ProcessLauncher &launcher, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (!launcher.anyRunning())
            return true;
        QThread::msleep(50);
    }
    return !launcher.anyRunning();
}

TEST(ProcessLauncher, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    ProcessLauncher launcher(tool("sh"));
    // $0 is the first argument after the script; ";" and blanks would split it in a shell line.
    ASSERT_TRUE(launcher.start({QStringLiteral("-c"), QStringLiteral("printf '%s|%s' \"$0\" \"$1\" > \"$2\""),
                                QStringLiteral("a"), QStringLiteral("album-1_2;x y;$(id)"), out}));
    ASSERT_TRUE(endsWithin(launcher, 20));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a|album-1_2;x y;$(id)"));
}

TEST(ProcessLauncher, WatchesItsWorkersUntilTheyEndOrAreEnded) {
    ProcessLauncher launcher(tool("sleep"));
    EXPECT_FALSE(launcher.anyRunning());
    ASSERT_TRUE(launcher.start({QStringLiteral("60")}));
    ASSERT_TRUE(launcher.start({QStringLiteral("60")}));
    EXPECT_TRUE(launcher.anyRunning());
    launcher.endAll();
    EXPECT_TRUE(endsWithin(launcher, 20));

    ASSERT_TRUE(launcher.start({QStringLiteral("0")}));
    EXPECT_TRUE(endsWithin(launcher, 20));

    ASSERT_TRUE(launcher.start({QStringLiteral("2")}));
    launcher.forget(); // a new run: the old worker is no longer watched
    EXPECT_FALSE(launcher.anyRunning());
    EXPECT_EQ(launcher.started(), 0);
}

// A worker that does not end on SIGTERM (frozen, or deaf to it) is killed once the grace has
// passed, so it cannot save anything into a run that has been given up on.
TEST(ProcessLauncher, AWorkerDeafToTheEndIsKilledAfterTheGrace) {
    ProcessLauncher launcher(tool("sh"), 500);
    // An ignored signal stays ignored across exec: the sleep itself does not hear SIGTERM.
    ASSERT_TRUE(launcher.start({QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 60")}));
    QThread::msleep(200); // the trap is set
    QElapsedTimer timer;
    timer.start();
    launcher.endAll();
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_TRUE(endsWithin(launcher, 5));
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The passwords of an unattended run reach each worker on its standard input, with the option
// that says so after the run's own arguments; the run's environment reaches it without the
// password variables, even those the user set.
TEST(ProcessLauncher, PasswordsGoOnStandardInputAndNeverIntoTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OUT"), dir.path());
    environment.insert(QStringLiteral("QUORREL_PASSWORD"), QStringLiteral("user-sign-in-3318"));
    environment.insert(QStringLiteral("QUORREL_PROXY_PASSWORD"), QStringLiteral("user-proxy-3318"));
    environment.insert(QStringLiteral("QUORREL_TOKEN"), QStringLiteral("user-token-3318"));
    const QByteArray handoff("{\"password\":\"handed-4417\"}");
    ProcessLauncher launcher(tool("sh"));
    launcher.setEnvironment(environment);
    launcher.setRunArguments({QStringLiteral("--settings"), QStringLiteral("run.ini")});
    launcher.setSecrets(handoff);
    ASSERT_TRUE(launcher.start(
        {QStringLiteral("-c"), QStringLiteral("cat > \"$OUT/stdin\"; env > \"$OUT/env\"; "
                                              "printf '%s|%s|%s' \"$0\" \"$1\" \"$2\" > \"$OUT/args\"")}));
    ASSERT_TRUE(endsWithin(launcher, 20));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("args"))), QByteArray("--settings|run.ini|--secrets-on-stdin"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("stdin"))), handoff);
    const QByteArray env = readBytes(dir.filePath(QStringLiteral("env")));
    EXPECT_TRUE(env.contains("OUT=")) << env.toStdString();
    EXPECT_FALSE(env.contains("3318")) << env.toStdString();
}

TEST(ProcessLauncher, AProgramThatCannotStartIsReported) {
    QTemporaryDir dir;
    ProcessLauncher launcher(dir.filePath(QStringLiteral("no-such-program")));
    EXPECT_FALSE(launcher.start({QStringLiteral("a"), QStringLiteral("album-1_2;")}));
    EXPECT_FALSE(launcher.anyRunning());
}

TEST(EventLoopWait, TimersRunDuringTheWait) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EventLoopWait wait;
    wait.wait(200);
    EXPECT_GT(ticks, 0);
}

} // namespace
} // namespace quorrel
