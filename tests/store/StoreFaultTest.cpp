// The store when something is wrong with its file: another program holds it locked, it is
// damaged, or it cannot be written. Real SQLite files in temporary folders; the lock is held by
// a probe process with an exclusive transaction, as an open sqlite3 shell would hold it.

#include "ProbeProcess.h"
#include "core/Host.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/ReadOnlyPath.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

using namespace quorrel;
using quorrel::test::Probe;
using quorrel::test::ReadOnlyPath;

namespace {

const QString vendor = QStringLiteral("Ostrand");
const QString shared = QStringLiteral("Tessarine");

class CountingPump : public MessagePump {
public:
    void processPendingMessages() override { ++calls; }
    void handleOneMessage() override { ++calls; }
    void sleepBlocking(int) override {}
    int calls = 0;
};

class Flag : public StopFlag {
public:
    bool stopRequested() const override { return on; }
    bool on = false;
};

// The message of the error the work throws, as the user reads it; "" when it throws none.
QString failureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const Error &error) {
        return FromCp1251(error.what());
    }
    return QString();
}

// What the user sees is Russian, names the file and shows no statement of the database.
void ExpectPlainRussian(const QString &message, const QString &path, const char *phrase) {
    EXPECT_TRUE(message.contains(QString::fromUtf8(phrase))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
    for (const char *sql : {"SELECT", "INSERT", "DELETE FROM", "PRAGMA", "CREATE TABLE", "Shared store"})
        EXPECT_FALSE(message.contains(QLatin1String(sql), Qt::CaseInsensitive)) << message.toStdString();
}

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// ---- another program holds the store locked ----

class LockedStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        store = std::make_unique<RegistryStore>(path());
        holder = std::make_unique<Probe>(home.path());
        ASSERT_EQ(holder->reply(), QStringLiteral("ready"));
    }
    QString path() const { return home.path() + QStringLiteral("/Ostrand/registry.sqlite"); }
    // The probe holds the lock for that long from now on.
    void lockFor(int milliseconds) {
        holder->send(QStringLiteral("lock %1").arg(milliseconds));
        ASSERT_EQ(holder->reply(), QStringLiteral("locked"));
    }
    void awaitUnlock() { EXPECT_EQ(holder->reply(), QStringLiteral("unlocked")); }

    QTemporaryDir home;
    std::unique_ptr<RegistryStore> store;
    std::unique_ptr<Probe> holder;
};

struct Call {
    const char *label;
    std::function<void(RunProtocol &)> call;
};

// The heartbeat, the stop request and the clearing of a taken beat run once a second on the
// window's thread: each gives up at once, to be tried again a second later.
TEST_F(LockedStore, OnceASecondWritesGiveUpWithoutFreezingTheWindow) {
    const Call calls[] = {
        {"heartbeat", [](RunProtocol &p) { p.beat(); }},
        {"heartbeat taken", [](RunProtocol &p) { p.takeHeartbeat(); }},
        {"stop request", [](RunProtocol &p) { p.requestStop(); }},
        {"gate opened", [](RunProtocol &p) { p.openGate(); }},
    };
    RunProtocol protocol(*store);
    lockFor(4000);
    for (const Call &c : calls) {
        QElapsedTimer timer;
        timer.start();
        const QString message = failureOf([&] { c.call(protocol); });
        EXPECT_LT(timer.elapsed(), 1000) << c.label;
        ExpectPlainRussian(message, path(), "занято другой программой");
    }
    // Reads go on under a writer's lock.
    EXPECT_FALSE(protocol.isStopRequested());
    awaitUnlock();
    EXPECT_NO_THROW(protocol.beat());
}

// What must not be lost waits for the lock to go, handling the window's messages meanwhile.
TEST_F(LockedStore, MustNotLoseWritesWaitOutTheLockWithTheWindowAlive) {
    const Call calls[] = {
        {"run reset", [](RunProtocol &p) { p.resetRun(); }},
        {"item pending", [](RunProtocol &p) { p.markPending("album-1_2"); }},
        {"item done", [](RunProtocol &p) { p.markDone("album-1_2"); }},
        {"run ended", [](RunProtocol &p) { p.endRun(); }},
        {"output folder", [](RunProtocol &p) { p.setOutputFolder(QStringLiteral("/out/")); }},
        {"title", [](RunProtocol &p) { p.setTitle("album-1_2", Cp1251("Встреча")); }},
        {"item record",
         [](RunProtocol &p) {
             p.setItemRecord("album-1_2", {ItemOutcome::Cut, 7, 1, 2, 30});
         }},
        {"site pause", [](RunProtocol &p) { p.pauseSiteUntil(1700000000123); }},
    };
    CountingPump pump;
    store->setWaitHost(&pump, nullptr);
    RunProtocol protocol(*store);
    for (const Call &c : calls) {
        pump.calls = 0;
        lockFor(1200);
        EXPECT_NO_THROW(c.call(protocol)) << c.label;
        EXPECT_GT(pump.calls, 3) << c.label;
        awaitUnlock();
    }
    EXPECT_EQ(protocol.outputFolder(), QStringLiteral("/out/"));
    EXPECT_TRUE(protocol.isRunEnded());
    EXPECT_TRUE(protocol.isDone("album-1_2"));
    EXPECT_EQ(protocol.title("album-1_2"), Cp1251("Встреча"));
    EXPECT_EQ(protocol.itemRecord("album-1_2"), (ItemRecord{ItemOutcome::Cut, 7, 1, 2, 30}));
    EXPECT_EQ(protocol.sitePausedUntil(), 1700000000123);
    store->setWaitHost(nullptr, nullptr);
}

// A worker has saved its item's file: the mark outlasts a lock of several seconds (longer than
// a single statement's wait ever was) instead of failing the item.
TEST_F(LockedStore, ItemMarkOutlastsALongLock) {
    RunProtocol protocol(*store);
    protocol.markPending("topic-1_2");
    lockFor(6000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_NO_THROW(protocol.markDone("topic-1_2"));
    EXPECT_GE(timer.elapsed(), 5000);
    awaitUnlock();
    EXPECT_TRUE(protocol.isDone("topic-1_2"));
}

// Past the bound, or once the copy is told to stop, the wait ends with a message in Russian.
TEST_F(LockedStore, ALockPastTheBoundOrAStopEndsTheWaitWithAClearMessage) {
    struct Case {
        const char *label;
        int boundMs;
        bool stop;
        qint64 atLeastMs;
        qint64 atMostMs;
    };
    const Case cases[] = {
        {"bound passed", 1000, false, 1000, 2500},
        {"copy stopping", RegistryStore::kLastingBoundMs, true, 0, 1000},
    };
    RunProtocol protocol(*store);
    for (const Case &c : cases) {
        Flag stop;
        stop.on = c.stop;
        store->setWaitHost(nullptr, &stop);
        store->setLastingBoundMs(c.boundMs);
        lockFor(3500);
        QElapsedTimer timer;
        timer.start();
        const QString message = failureOf([&] { protocol.markDone("album-3_4"); });
        const qint64 took = timer.elapsed();
        EXPECT_GE(took, c.atLeastMs) << c.label;
        EXPECT_LE(took, c.atMostMs) << c.label;
        ExpectPlainRussian(message, path(), "занято другой программой");
        awaitUnlock();
        store->setWaitHost(nullptr, nullptr);
    }
}

// ---- a damaged store ----

// A store file as some damage leaves it; empty when it could not be made.
struct Damage {
    const char *label;
    std::function<bool(const QString &path)> make;
};

bool garbage(const QString &path) { return writeBytes(path, QByteArray(4096, 'x')); }

// A database whose value table is not the one the store makes.
bool otherTable(const QString &path) {
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        made = db.open() && query.exec(QStringLiteral("CREATE TABLE reg_value (vendor TEXT, value)")) &&
               query.exec(QStringLiteral("INSERT INTO reg_value VALUES ('ostrand', 1)"));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    return made;
}

// A sound store of several pages, then pages in its middle overwritten.
bool damagedPages(const QString &path) {
    {
        RegistryStore store(path);
        for (int i = 0; i < 400; ++i)
            store.writeRegValue(vendor, QStringLiteral("Quorrel"), QStringLiteral("title-album-1_%1").arg(i),
                                QString(60, QLatin1Char('t')));
    }
    QByteArray bytes = bytesOf(path);
    if (bytes.size() < 5 * 4096)
        return false;
    for (int i = 2 * 4096; i < 4 * 4096; ++i)
        bytes[i] = char(0xa5);
    return writeBytes(path, bytes);
}

TEST(DamagedStore, IsSetAsideAndAFreshStoreWorks) {
    const Damage damages[] = {
        {"not a database", garbage},
        {"table of another shape", otherTable},
        {"damaged pages", damagedPages},
    };
    for (const Damage &d : damages) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.sqlite"));
        ASSERT_TRUE(d.make(path)) << d.label;
        const QByteArray before = bytesOf(path);

        std::unique_ptr<RegistryStore> store;
        ASSERT_NO_THROW(store = std::make_unique<RegistryStore>(path)) << d.label;
        store->writeRegValue(vendor, shared, QStringLiteral("run"), 1);
        EXPECT_EQ(store->readRegInt(vendor, shared, QStringLiteral("run")), 1) << d.label;

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("registry.sqlite.*.corrupt")});
        ASSERT_EQ(aside.size(), 1) << d.label;
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^registry\\.sqlite\\.\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\."
                                              "corrupt$"))
                .match(aside.first())
                .hasMatch())
            << aside.first().toStdString();
        EXPECT_TRUE(bytesOf(dir.filePath(aside.first())) == before)
            << d.label << ": the damaged file is kept as it was";
        const QString note = FromCp1251(store->openingNote());
        EXPECT_TRUE(note.contains(QString::fromUtf8("повреждено"))) << note.toStdString();
        EXPECT_TRUE(note.contains(dir.filePath(aside.first()))) << note.toStdString();

        // The next opening finds the fresh store sound and sets nothing aside.
        store.reset();
        RegistryStore again(path);
        EXPECT_TRUE(again.openingNote().empty()) << d.label;
        EXPECT_EQ(again.readRegInt(vendor, shared, QStringLiteral("run")), 1) << d.label;
    }
}

// ---- a store that cannot be written ----

TEST(UnwritableStore, IsReportedInRussianAndLeftAsItWas) {
    struct Case {
        const char *label;
        bool damaged;
        bool folderReadOnly;
        const char *phrase;
    };
    const Case cases[] = {
        {"read-only file", false, false, "недоступно для записи"},
        {"read-only folder", false, true, "недоступно для записи"},
        {"damaged file in a read-only folder", true, true, "отложить его не удалось"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.sqlite"));
        if (c.damaged) {
            ASSERT_TRUE(garbage(path));
        } else {
            RegistryStore(path).writeRegValue(vendor, shared, QStringLiteral("run"), 1);
        }
        const QByteArray before = bytesOf(path);
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files);
        QString message;
        {
            ReadOnlyPath readOnly(c.folderReadOnly ? dir.path() : path, c.folderReadOnly);
            if (readOnly.writable())
                GTEST_SKIP() << "cannot make a path read-only here";
            message = failureOf([&] { RegistryStore store(path); });
        }
        ExpectPlainRussian(message, path, c.phrase);
        EXPECT_TRUE(bytesOf(path) == before) << c.label;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), entries) << c.label;
    }
}

} // namespace
