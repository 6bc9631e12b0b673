// Drives the shared store from its own process, one command per line on standard input, one
// answer per line on standard output. Opens the store once at start (defaultPath, so it follows
// the XDG_CONFIG_HOME it inherits) and answers "ready".
//   read <key> <name>          -> "value <v>" (-99 when the key is missing) or "no-value"
//   write <key> <name> <int>   -> "ok"
//   delete <key>               -> "ok"
//   burst <prefix> <count> <start ms since the epoch>
//                              -> "burst <writes> <longest write in microseconds> <start ms> <end ms>"
//   claim <name> <start ms since the epoch>
//                              -> "claimed", or "refused <the other run's community>": at that
//                                 moment claims the store for a run named name (its community
//                                 too), owned by this process, as a main copy starting a run does
//   lock <ms>                  -> "locked", then after ms "unlocked": holds the write lock of the
//                                 file as another program would (an exclusive transaction on a
//                                 connection of its own), and nothing is answered meanwhile
// A failure answers "error <message>".

#include "core/Process.h"
#include "store/RegistryRunBackend.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace quorrel;

namespace {

void answer(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What a worker does per item, written as fast as it can: its heartbeat, a stop check and the
// item's value. Only the writes are timed.
QString burst(RegistryStore &store, const QString &prefix, int count, qint64 startAtMs) {
    // Every copy is told the same moment, so they all begin together.
    const qint64 wait = startAtMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    qint64 longest = 0;
    int writes = 0;
    QElapsedTimer timer;
    // As in a worker: the heartbeat waits briefly and a missed one is simply skipped (the next
    // second beats again); the item's mark waits until it is written.
    const auto timedWrite = [&](const QString &name, int value, StoreWait how) {
        timer.start();
        try {
            store.writeRegValue(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), name, value, KindAuto, how);
        } catch (const std::exception &) {
            if (how == StoreWait::Lasting)
                throw;
        }
        longest = qMax(longest, timer.nsecsElapsed());
        ++writes;
    };
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        timedWrite(QStringLiteral("is_run"), 1, StoreWait::Brief);
        try {
            store.readRegValue(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), QStringLiteral("killall"), 0);
        } catch (const std::exception &) {
            // read again at the next item, as the stop check does
        }
        timedWrite(QStringLiteral("%1_%2").arg(prefix).arg(i), i + 1, StoreWait::Lasting);
    }
    return QStringLiteral("burst %1 %2 %3 %4")
        .arg(writes)
        .arg(longest / 1000)
        .arg(startedMs)
        .arg(QDateTime::currentMSecsSinceEpoch());
}

QString claim(RegistryStore &store, const QString &name, qint64 startAtMs) {
    const qint64 wait = startAtMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    RegistryRunBackend backend(store);
    const auto other = backend.claimRun({name, FormatProcessStamp(CurrentProcessStamp())},
                                        {ToCp1251(name), QString(), QDateTime::currentMSecsSinceEpoch()});
    return other ? QStringLiteral("refused ") + FromCp1251(other->community) : QStringLiteral("claimed");
}

// An exclusive transaction on a connection apart from the store's, held for the given time.
QString holdLock(const QString &path, int milliseconds) {
    QString outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(path);
        if (!db.open())
            return QStringLiteral("error cannot open the holder connection");
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            outcome = QStringLiteral("error cannot lock");
        } else {
            answer(QStringLiteral("locked"));
            QThread::msleep(static_cast<unsigned long>(milliseconds));
            outcome = query.exec(QStringLiteral("COMMIT")) ? QStringLiteral("unlocked")
                                                           : QStringLiteral("error cannot unlock");
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return outcome;
}

QString run(RegistryStore &store, const QStringList &words) {
    const QString command = words.value(0);
    if (command == QLatin1String("read") && words.size() == 3) {
        const QVariant value = store.readRegValue(QStringLiteral("Ostrand"), words[1], words[2], -99);
        return value.isValid() ? QStringLiteral("value ") + value.toString() : QStringLiteral("no-value");
    }
    if (command == QLatin1String("write") && words.size() == 4) {
        store.writeRegValue(QStringLiteral("Ostrand"), words[1], words[2], words[3].toInt());
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("delete") && words.size() == 2) {
        store.deleteRegKey(QStringLiteral("Ostrand"), words[1]);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("lock") && words.size() == 2)
        return holdLock(RegistryStore::defaultPath(), words[1].toInt());
    if (command == QLatin1String("claim") && words.size() == 3)
        return claim(store, words[1], words[2].toLongLong());
    if (command == QLatin1String("burst") && words.size() == 4)
        return burst(store, words[1], words[2].toInt(), words[3].toLongLong());
    return QStringLiteral("error unknown command");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<RegistryStore> store;
    try {
        store = std::make_unique<RegistryStore>();
    } catch (const Error &error) {
        answer(QStringLiteral("error ") + FromCp1251(error.what()));
        return 2;
    }
    answer(QStringLiteral("ready"));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("quit"))
            break;
        try {
            answer(run(*store, words));
        } catch (const Error &error) {
            answer(QStringLiteral("error ") + FromCp1251(error.what()));
        }
    }
    return 0;
}
