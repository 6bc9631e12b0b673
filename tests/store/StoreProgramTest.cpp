// The real program with a shared store it cannot use, started the way nobody watches it: as a
// worker copy, or as a run from the terminal. It must not wait for a box: the reason goes to
// log.txt and standard error, and the copy ends with a non-zero code (3 for the terminal: the
// run could not start). A damaged
// store it can move is set aside, and log.txt says so.

#include "store/RegistryStore.h"
#include "support/ReadOnlyPath.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace quorrel;
using quorrel::test::ReadOnlyPath;

namespace {

constexpr int kEndsWithinMs = 20000;

class StoreAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.isValid() && config.isValid() && state.isValid());
        exe = program.filePath(QStringLiteral("quorrel"));
        // A program folder of its own without a tools.ini: log.txt goes to the state folder.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QUORREL_EXE"), exe));
        ASSERT_TRUE(QDir().mkpath(storeFolder()));
    }
    void TearDown() override {
        if (copy.state() != QProcess::NotRunning) {
            copy.kill();
            copy.waitForFinished(10000);
        }
    }
    QString storeFolder() const { return config.path() + QStringLiteral("/Ostrand"); }
    QString storePath() const { return storeFolder() + QStringLiteral("/registry.sqlite"); }
    QString logPath() const { return state.path() + QStringLiteral("/Quorrel/log.txt"); }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? FromCp1251(file.readAll().toStdString()) : QString();
    }
    void start(const QStringList &arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        copy.setProcessEnvironment(env);
        copy.setStandardOutputFile(QProcess::nullDevice());
        copy.start(exe, arguments);
        ASSERT_TRUE(copy.waitForStarted(10000)) << copy.errorString().toStdString();
    }

    QTemporaryDir program;
    QTemporaryDir config;
    QTemporaryDir state;
    QString exe;
    QProcess copy;
};

TEST_F(StoreAtStart, AnUnattendedCopyLogsTheReasonAndEndsInsteadOfWaitingForABox) {
    struct Case {
        const char *label;
        QStringList arguments;
        bool damagedInReadOnlyFolder; // else a sound store in a read-only file
        const char *reason;
        int exitCode;
    };
    const Case cases[] = {
        {"albums worker, read-only store",
         {QStringLiteral("a"), QStringLiteral("album-1_2;")},
         false,
         "недоступно для записи",
         1},
        {"topics worker, damaged store in a read-only folder",
         {QStringLiteral("t"), QStringLiteral("topic-1_2;")},
         true,
         "отложить его не удалось",
         1},
        {"run from the terminal, read-only store",
         {QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"),
          program.filePath(QStringLiteral("out"))},
         false,
         "недоступно для записи",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(logPath());
        QFile::remove(storePath());
        if (c.damagedInReadOnlyFolder) {
            QFile file(storePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096);
        } else {
            RegistryStore(storePath())
                .writeRegValue(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), QStringLiteral("run"), 0);
        }
        ReadOnlyPath readOnly(c.damagedInReadOnlyFolder ? storeFolder() : storePath(), c.damagedInReadOnlyFolder);
        if (readOnly.writable())
            GTEST_SKIP() << "cannot make a path read-only here";

        QElapsedTimer timer;
        timer.start();
        start(c.arguments);
        const bool ended = copy.waitForFinished(kEndsWithinMs);
        EXPECT_TRUE(ended) << "still running after " << kEndsWithinMs << " ms (a box waiting?)";
        if (!ended) {
            copy.kill();
            copy.waitForFinished(10000);
            continue;
        }
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), c.exitCode);
        const QString logged = log();
        EXPECT_TRUE(logged.contains(QString::fromUtf8(c.reason))) << logged.toStdString();
        EXPECT_TRUE(logged.contains(storePath())) << logged.toStdString();
        const QString said = QString::fromUtf8(copy.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
    }
}

// A worker finds the store damaged: the file is set aside, a fresh store made, the log says
// so, and the copy goes on to wait for its run.
TEST_F(StoreAtStart, AWorkerSetsADamagedStoreAsideAndGoesOn) {
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096);
    }
    start({QStringLiteral("a"), QStringLiteral("album-1_2;")});
    QDeadlineTimer deadline(kEndsWithinMs);
    while (!log().contains(QString::fromUtf8("повреждено")) && !deadline.hasExpired() &&
           copy.state() == QProcess::Running)
        QThread::msleep(100);
    const QString logged = log();
    EXPECT_TRUE(logged.contains(QString::fromUtf8("Создано новое хранилище"))) << logged.toStdString();
    const QStringList aside = QDir(storeFolder()).entryList({QStringLiteral("registry.sqlite.*.corrupt")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(logged.contains(QDir(storeFolder()).filePath(aside.first()))) << logged.toStdString();
    EXPECT_EQ(QFileInfo(QDir(storeFolder()).filePath(aside.first())).size(), 4096);
    EXPECT_EQ(copy.state(), QProcess::Running) << "the worker ended: " << copy.readAllStandardError().toStdString();
    copy.terminate();
    EXPECT_TRUE(copy.waitForFinished(kEndsWithinMs));
}

} // namespace
