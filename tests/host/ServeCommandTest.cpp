// "quorrel serve" in the application's event loop with real worker processes (a script that
// records its arguments, standard input, environment and how it ended): the passwords go on the
// workers' standard input, SIGTERM to the host ends its workers, which end as told, and then the
// host itself with 0. An address with a password or an unreadable settings file starts nothing.

#include "console/ServeCommand.h"
#include "ListingBackend.h"
#include "console/ConsoleRun.h"
#include "core/SecretHandoff.h"
#include "core/SettingsFile.h"
#include "host/SharedStore.h"
#include "store/PostgresStore.h"
#include "store/RunBackend.h"
#include "support/PostgresServer.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace quorrel;
using quorrel::test::ListingBackend;

namespace {

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The event log of the folder, Windows-1251.
QString readLog(const QTemporaryDir &dir) {
    QFile file(dir.filePath(QStringLiteral("log.txt")));
    return file.open(QIODevice::ReadOnly) ? FromCp1251(file.readAll().toStdString()) : QString();
}

// A worker that records "start ARGUMENTS", its standard input in RECORD.stdin.PID and its
// environment in RECORD.env.PID, and, on SIGTERM, "end" before it ends with 0.
QString writeWorker(const QTemporaryDir &dir, const QString &record) {
    const QString path = dir.filePath(QStringLiteral("worker.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write((QStringLiteral("#!/bin/sh\n"
                               "trap 'echo end >> \"%1\"; exit 0' TERM\n"
                               "cat > \"%1.stdin.$$\"\n"
                               "env > \"%1.env.$$\"\n"
                               "echo \"start $*\" >> \"%1\"\n"
                               "while :; do sleep 0.1; done\n")
                    .arg(record))
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

ServeRequest request(int workers) {
    ServeRequest r;
    r.storeAddress = QStringLiteral("postgresql://q@db:5432/runs");
    r.workers = workers;
    return r;
}

// The files RECORD.KIND.PID the fake workers wrote.
QStringList workerFiles(const QTemporaryDir &dir, const QString &kind) {
    QStringList files;
    for (const QString &name :
         QDir(dir.path()).entryList({QStringLiteral("workers.txt.") + kind + QStringLiteral(".*")}))
        files << readText(dir.filePath(name));
    return files;
}

// The passwords reach each worker on its standard input, the settings file's sign-in password
// and the user's own proxy password from the environment, and no worker's environment holds
// either. SIGTERM to the host ends its workers, which end as told, and then the host with 0.
TEST(ServeCommandTest, WorkersGetThePasswordsOnStandardInputAndEndWithTheHost) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("workers.txt"));
    const QString worker = writeWorker(dir, record);
    ASSERT_FALSE(worker.isEmpty());
    ListingBackend backend;
    backend.open = {{QStringLiteral("run-a"), "club-a", 100}};
    const QString settingsFile = dir.filePath(QStringLiteral("host.ini"));
    MainSettings settings;
    settings.login = "demo@example.com";
    settings.password = Cp1251("вход-7401");
    settings.proxyPassword = "file-proxy-5520";
    SaveSettingsFile(settingsFile, settings); // no keyring: both scrambled in the file
    qputenv(kProxyPasswordVariable, "env-proxy-8836");
    ServeRequest r = request(2);
    r.settingsFile = settingsFile;

    // SIGTERM once both workers are up; a host that never ends fails the test instead of hanging.
    QTimer poll;
    QDeadlineTimer deadline(30000);
    poll.callOnTimeout([&] {
        if (deadline.hasExpired()) {
            QCoreApplication::exit(99);
        } else if (readText(record).count(QStringLiteral("start")) == 2) {
            poll.stop();
            ::kill(::getpid(), SIGTERM);
        }
    });
    poll.start(50);
    const int status = RunWorkerHost(
        r, [&backend]() -> RunBackend & { return backend; }, QStringLiteral("node1"), dir.path() + QLatin1Char('/'),
        dir.filePath(QStringLiteral("tools.ini")), worker);

    qunsetenv(kProxyPasswordVariable);

    EXPECT_EQ(status, 0);
    const QStringList lines = readText(record).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.count(QStringLiteral("start w --store postgresql://q@db:5432/runs --secrets-on-stdin --run run-a "
                                         "--settings ") +
                          settingsFile),
              2)
        << readText(record).toStdString();
    const QStringList handed = workerFiles(dir, QStringLiteral("stdin"));
    ASSERT_EQ(handed.size(), 2);
    for (const QString &handoff : handed) {
        MainSettings got;
        ASSERT_TRUE(ApplySecretHandoff(handoff.toUtf8(), got)) << handoff.toStdString();
        EXPECT_EQ(got.password, Cp1251("вход-7401"));
        EXPECT_EQ(got.proxyPassword, "env-proxy-8836");
    }
    const QStringList environments = workerFiles(dir, QStringLiteral("env"));
    ASSERT_EQ(environments.size(), 2);
    for (const QString &environment : environments)
        for (const QString &secret :
             QStringList{QStringLiteral("вход-7401"), QStringLiteral("proxy-"), QLatin1String(kPasswordVariable),
                         QLatin1String(kProxyPasswordVariable)})
            EXPECT_FALSE(environment.contains(secret)) << secret.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("end")), 2) << readText(record).toStdString();
    ASSERT_FALSE(backend.beats.empty());
    EXPECT_EQ(backend.beats.back().runId, QStringLiteral("run-a"));
    EXPECT_EQ(backend.beats.back().workers, 2);

    const QString log = readLog(dir);
    for (const char *said : {"Запущен поток сбора run-a («club-a»)", "Получен сигнал SIGTERM", "завершился с кодом 0",
                             "Рабочий узел завершен"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(said))) << said << "\n" << log.toStdString();
}

TEST(ServeCommandTest, APasswordInTheAddressOrAnUnreadableSettingsFileStartsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("workers.txt"));
    const QString worker = writeWorker(dir, record);
    struct Case {
        const char *address;
        const char *settings;
        const char *said;
    };
    const Case cases[] = {
        {"postgresql://q:secret@db:5432/runs", "", "Пароль в адресе общего хранилища не указывается"},
        {"postgresql://q@db:5432/runs", "/no/such/tools.ini", "Файл настроек /no/such/tools.ini не читается"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        ListingBackend backend;
        backend.open = {{QStringLiteral("run-a"), "club-a", 100}};
        ServeRequest r = request(1);
        r.storeAddress = QString::fromUtf8(c.address);
        r.settingsFile = QString::fromUtf8(c.settings);
        EXPECT_EQ(RunWorkerHost(
                      r, [&backend]() -> RunBackend & { return backend; }, QStringLiteral("node1"),
                      dir.path() + QLatin1Char('/'), dir.filePath(QStringLiteral("tools.ini")), worker),
                  kExitNotStarted);
        EXPECT_EQ(backend.listings, 0);
        const QString log = readLog(dir);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.said))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    }
    EXPECT_FALSE(QFile::exists(record));
}

} // namespace

// A store that does not answer at the start is waited for, said once, and served once it answers;
// one that answers and refuses ends the host at once.
TEST(ServeCommandTest, AStoreThatDoesNotAnswerYetIsWaitedForOneThatRefusesIsNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("workers.txt"));
    const QString worker = writeWorker(dir, record);
    ListingBackend backend;
    backend.open = {{QStringLiteral("run-a"), "club-a", 100}};

    int tries = 0;
    const HostStoreOpener downTwice = [&]() -> RunBackend & {
        if (++tries <= 2)
            throw StoreUnreachable(
                Cp1251("Не удалось подключиться к общему хранилищу db. Причина: Connection refused"));
        return backend;
    };
    QTimer poll;
    QDeadlineTimer deadline(30000);
    poll.callOnTimeout([&] {
        if (deadline.hasExpired()) {
            QCoreApplication::exit(99);
        } else if (readText(record).count(QStringLiteral("start")) == 1) {
            poll.stop();
            ::kill(::getpid(), SIGTERM);
        }
    });
    poll.start(50);
    EXPECT_EQ(RunWorkerHost(request(1), downTwice, QStringLiteral("node1"), dir.path() + QLatin1Char('/'),
                            dir.filePath(QStringLiteral("tools.ini")), worker),
              0);
    EXPECT_EQ(tries, 3);
    const QString log = readLog(dir);
    EXPECT_EQ(log.count(QStringLiteral("Connection refused")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Связь с общим хранилищем восстановлена"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Запущен поток сбора run-a"))) << log.toStdString();

    QTemporaryDir refusedDir;
    const HostStoreOpener refuses = []() -> RunBackend & {
        throw Error(Cp1251("Не удалось подключиться к общему хранилищу db. Причина: password authentication failed"));
    };
    EXPECT_EQ(RunWorkerHost(request(1), refuses, QStringLiteral("node1"), refusedDir.path() + QLatin1Char('/'),
                            refusedDir.filePath(QStringLiteral("tools.ini")), worker),
              kExitNotStarted);
    EXPECT_TRUE(readLog(refusedDir).contains(QStringLiteral("password authentication failed")));
}

// The same with a real server: the host starts while it is down, waits, and serves once it is up.
TEST(ServeCommandTest, AHostStartedWhileTheServerIsDownServesOnceItIsUp) {
    test::PostgresServer server;
    ASSERT_TRUE(server.ok()) << server.problem().toStdString();
    server.halt();
    qputenv("QUORREL_STORE_PASSWORD", server.password().toUtf8());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString worker = writeWorker(dir, dir.filePath(QStringLiteral("workers.txt")));

    std::unique_ptr<SharedStore> shared;
    const HostStoreOpener open = [&]() -> RunBackend & {
        shared = std::make_unique<SharedStore>(server.address(), SharedStoreRole::Host, QStringLiteral("node1"),
                                               QString(), nullptr);
        return shared->backend();
    };
    bool resumed = false;
    QTimer poll;
    QDeadlineTimer deadline(60000);
    poll.callOnTimeout([&] {
        const QString log = readLog(dir);
        if (deadline.hasExpired()) {
            QCoreApplication::exit(99);
        } else if (!resumed && log.contains(QStringLiteral("Рабочий узел ждет хранилище"))) {
            resumed = true;
            EXPECT_TRUE(server.resume()) << server.problem().toStdString();
        } else if (log.contains(QStringLiteral("ждет сборов в общем хранилище"))) {
            poll.stop();
            ::kill(::getpid(), SIGTERM);
        }
    });
    poll.start(100);
    ServeRequest r = request(1);
    r.storeAddress = server.address();
    EXPECT_EQ(RunWorkerHost(r, open, QStringLiteral("node1"), dir.path() + QLatin1Char('/'),
                            dir.filePath(QStringLiteral("tools.ini")), worker),
              0);
    qunsetenv("QUORREL_STORE_PASSWORD");

    const QString log = readLog(dir);
    EXPECT_EQ(log.count(QStringLiteral("Рабочий узел ждет хранилище")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Связь с общим хранилищем восстановлена")), 1) << log.toStdString();
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->backend().liveHosts(60).empty()) << "the host beat once it was up";
}
