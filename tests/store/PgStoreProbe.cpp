// Drives the shared PostgreSQL store from its own process, as a worker copy on another machine
// would. The password comes from QUORREL_STORE_PASSWORD, never the command line.
//   pg_store_probe claim ADDRESS RUN HOLDER START_MS
//       waits until START_MS (ms since the epoch), then claims the run's items one by one and
//       finishes each with the rows "<item> by <holder>\n": one line "claimed <item>" each, then
//       "finished <count>"
//   pg_store_probe open ADDRESS START_MS
//       waits until START_MS, then opens the store (making its tables when there are none):
//       "opened"
//   pg_store_probe hold ADDRESS HOME NAME START_MS
//       waits until START_MS, then claims the store for a run named NAME (its community too) of
//       the main copy of HOME, owned by this process: "claimed", or "refused <the other run's
//       community>"; then holds its run until its standard input ends
// A failure answers "error <message>" and exits with 1.

#include "core/Process.h"
#include "store/PostgresRunBackend.h"
#include "store/PostgresStore.h"
#include "store/StoreAddress.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace quorrel;

namespace {

void answer(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void waitUntil(qint64 startAtMs) {
    const qint64 wait = startAtMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
}

void claimAll(PostgresStore &store, const QString &run, const QString &holder, qint64 startAtMs) {
    PostgresRunBackend backend(store, {QString(), holder, holder, 60});
    backend.bindRun(run);
    waitUntil(startAtMs);
    int count = 0;
    while (const auto claim = backend.claimItem(holder)) {
        answer(QStringLiteral("claimed ") + FromCp1251(claim->item));
        const QByteArray rows = QByteArray(claim->item.c_str()) + " by " + holder.toUtf8() + "\n";
        ItemRecord record;
        record.attempts = claim->record.attempts + 1;
        if (!backend.finishItem(*claim, record, rows, holder))
            throw Error("the claim was lost");
        ++count;
    }
    answer(QStringLiteral("finished %1").arg(count));
}

void holdRun(PostgresStore &store, const QString &home, const QString &name, qint64 startAtMs) {
    PostgresRunBackend backend(store, {home, QStringLiteral("main-host"), QString(), 60});
    waitUntil(startAtMs);
    const auto other = backend.claimRun({name, FormatProcessStamp(CurrentProcessStamp())},
                                        {ToCp1251(name), QString(), QDateTime::currentMSecsSinceEpoch()});
    answer(other ? QStringLiteral("refused ") + FromCp1251(other->community) : QStringLiteral("claimed"));
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString password = qEnvironmentVariable("QUORREL_STORE_PASSWORD");
    try {
        if (args.size() == 6 && args[1] == QLatin1String("claim")) {
            PostgresStore store(ParseStoreAddress(args[2]), password);
            claimAll(store, args[3], args[4], args[5].toLongLong());
        } else if (args.size() == 6 && args[1] == QLatin1String("hold")) {
            PostgresStore store(ParseStoreAddress(args[2]), password);
            holdRun(store, args[3], args[4], args[5].toLongLong());
        } else if (args.size() == 4 && args[1] == QLatin1String("open")) {
            const StoreAddress address = ParseStoreAddress(args[2]);
            waitUntil(args[3].toLongLong());
            PostgresStore store(address, password);
            answer(QStringLiteral("opened"));
        } else {
            answer(QStringLiteral("error unknown command"));
            return 1;
        }
    } catch (const Error &error) {
        answer(QStringLiteral("error ") + FromCp1251(error.what()));
        return 1;
    }
    return 0;
}
