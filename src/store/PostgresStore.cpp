#include "store/PostgresStore.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

#include <libpq-fe.h>

namespace quorrel {

namespace {

QAtomicInt connectionCounter;

// Taken for the length of the opening transaction: two copies starting at once would otherwise
// both find no tables and both try to create them.
constexpr char kSchemaLockSql[] = "SELECT pg_advisory_xact_lock(hashtext('quorrel schema'))";

// One row: the version of the tables below. Its own table, so a newer program's tables of any
// shape still tell an older one that they are newer.
constexpr char kVersionTableSql[] = "CREATE TABLE IF NOT EXISTS quorrel_schema (version integer NOT NULL)";

// The tables of version 1.
//  quorrel_run: one row per run a main copy started; home is its "user@machine", serial the order
//    the runs began in (a main copy takes up the latest run of its home).
//  quorrel_item: the run's items in the order they were marked (ordinal). state NULL: a record
//    without a mark. A claim is (holder, claim_number); its lease ends at lease_until by the
//    server's clock. file_rows: the item's file as its worker sent it, until the main copy has it.
//  quorrel_pause: the site's pause per run and per host, since the site holds a grudge against
//    an address.
//  quorrel_home: what outlives a run of a home (the output folder); quorrel_joined: the records of
//    its joined files.
//  quorrel_host: the worker hosts' signs of life.
const char *const kVersion1[] = {
    "CREATE TABLE quorrel_run ("
    " id text PRIMARY KEY,"
    " serial bigserial NOT NULL UNIQUE,"
    " home text NOT NULL,"
    " owner text NOT NULL DEFAULT '',"
    " lease_seconds integer NOT NULL CHECK (lease_seconds > 0),"
    " gate_open boolean NOT NULL DEFAULT false,"
    " main_seen timestamptz,"
    " stop_requested boolean NOT NULL DEFAULT false,"
    " ended boolean NOT NULL DEFAULT false,"
    " heartbeat boolean NOT NULL DEFAULT false,"
    " community text NOT NULL DEFAULT '',"
    " folder text NOT NULL DEFAULT '',"
    " started_ms bigint NOT NULL DEFAULT 0,"
    " settings bytea)",
    "CREATE INDEX quorrel_run_home ON quorrel_run (home, serial)",
    "CREATE TABLE quorrel_item ("
    " run text NOT NULL REFERENCES quorrel_run (id) ON DELETE CASCADE,"
    " item text NOT NULL,"
    " ordinal bigserial NOT NULL,"
    " state text CHECK (state IN ('pending', 'claimed', 'done', 'failed')),"
    " holder text NOT NULL DEFAULT '',"
    " claim_number integer NOT NULL DEFAULT 0,"
    " lease_until timestamptz,"
    " outcome text CHECK (outcome IN ('complete', 'cut', 'failed', 'refused', 'stopped')),"
    " rows_written integer NOT NULL DEFAULT 0,"
    " rows_excluded integer NOT NULL DEFAULT 0,"
    " attempts integer NOT NULL DEFAULT 0,"
    " seconds integer NOT NULL DEFAULT 0,"
    " reason text NOT NULL DEFAULT '',"
    " rows_lossy integer NOT NULL DEFAULT 0,"
    " file_rows bytea,"
    " host text NOT NULL DEFAULT '',"
    " delivered boolean NOT NULL DEFAULT false,"
    " PRIMARY KEY (run, item))",
    "CREATE INDEX quorrel_item_open ON quorrel_item (run, ordinal) WHERE state IN ('pending', 'claimed')",
    "CREATE TABLE quorrel_title ("
    " run text NOT NULL REFERENCES quorrel_run (id) ON DELETE CASCADE,"
    " item text NOT NULL,"
    " title text NOT NULL,"
    " PRIMARY KEY (run, item))",
    "CREATE TABLE quorrel_pause ("
    " run text NOT NULL REFERENCES quorrel_run (id) ON DELETE CASCADE,"
    " host text NOT NULL,"
    " until_ms bigint NOT NULL,"
    " PRIMARY KEY (run, host))",
    "CREATE TABLE quorrel_home (home text PRIMARY KEY, folder text NOT NULL DEFAULT '')",
    "CREATE TABLE quorrel_joined ("
    " home text NOT NULL,"
    " joined_file text NOT NULL,"
    " record text NOT NULL,"
    " PRIMARY KEY (home, joined_file))",
    "CREATE TABLE quorrel_host ("
    " name text PRIMARY KEY,"
    " run text NOT NULL DEFAULT '',"
    " workers integer NOT NULL DEFAULT 0,"
    " seen timestamptz NOT NULL)",
};

// Version 2: why a host's workers end right after their start (empty while they work), so that
// a main copy waiting for hosts can say it.
const char *const kVersion2[] = {
    "ALTER TABLE quorrel_host ADD COLUMN problem text NOT NULL DEFAULT ''",
};

struct Migration {
    const char *const *begin;
    const char *const *end;
};
// migrations[n] brings version n to version n + 1.
const Migration kMigrations[] = {{std::begin(kVersion1), std::end(kVersion1)},
                                 {std::begin(kVersion2), std::end(kVersion2)}};
static_assert(std::size(kMigrations) == PostgresStore::kSchemaVersion, "one migration per version");

// The driver's own reason; the server's text names the user at most, never a password.
QString reasonOf(const QSqlError &error) {
    const QString reason = error.databaseText().trimmed();
    return reason.isEmpty() ? error.driverText().trimmed() : reason;
}

// Connection exceptions (08), the server shutting down or ending the session (57P), or no
// answer at all (no SQLSTATE): the connection is gone.
bool isConnectionLost(const QSqlError &error) {
    const QString state = error.nativeErrorCode();
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

[[noreturn]] void raise(const QString &message) { throw Error(ToCp1251(message)); }

// libpq gives no SQLSTATE for a connection that was never made, only its text: these are the
// words of a server that is not there (yet), not of one that refuses.
bool isOutage(const QString &reason) {
    static const char *const kOutageWords[] = {
        "Connection refused",
        "timeout expired",
        "Connection timed out",
        "No route to host",
        "Network is unreachable",
        "Connection reset",
        "server closed the connection",
        "database system is start",
        "database system is shut",
        "database system is in recovery",
        "Temporary failure in name resolution",
    };
    return std::any_of(std::begin(kOutageWords), std::end(kOutageWords),
                       [&reason](const char *words) { return reason.contains(QLatin1String(words)); });
}

} // namespace

PostgresStore::PostgresStore(const StoreAddress &address, const QString &password, NoticeSink notices)
    : address_(address),
      password_(password),
      connectionName_(QStringLiteral("quorrel-postgres-%1").arg(connectionCounter.fetchAndAddOrdered(1))),
      notices_(std::move(notices)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        raise(QStringLiteral("Не удалось подключиться к общему хранилищу %1: драйвер PostgreSQL для Qt не "
                             "установлен (пакет libqt6sql6-psql).")
                  .arg(address_.display()));
    }
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setDatabaseName(address_.database);
    db.setUserName(address_.user);
    if (!password_.isEmpty())
        db.setPassword(password_);
    db.setConnectOptions(address_.connectOptions() + QStringLiteral(";application_name=Quorrel"));
    try {
        open();
        migrate();
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw;
    }
}

PostgresStore::~PostgresStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

void PostgresStore::open() {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    db.close();
    if (!db.open()) {
        broken_ = true;
        const QString reason = reasonOf(db.lastError());
        const std::string message = ToCp1251(
            QStringLiteral("Не удалось подключиться к общему хранилищу %1. Проверьте адрес, имя пользователя и "
                           "пароль (переменная QUORREL_STORE_PASSWORD, связка ключей или файл .pgpass), а также "
                           "что сервер доступен с этой машины. Причина: %2")
                .arg(address_.display(), reason));
        if (isOutage(reason))
            throw StoreUnreachable(message);
        throw Error(message);
    }
    broken_ = false;
    // A server going down tells its idle clients so ("terminating connection..."); libpq would
    // print that on standard error, over the terminal's own lines.
    // The driver's handle is typed under the struct's own name, "pg_conn*" (the documentation says
    // "PGconn*").
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
        if (PGconn *connection = *static_cast<PGconn *const *>(handle.constData()))
            PQsetNoticeProcessor(connection, &PostgresStore::routeNotice, this);
}

void PostgresStore::routeNotice(void *store, const char *message) {
    const auto *self = static_cast<const PostgresStore *>(store);
    if (self->notices_ && message)
        self->notices_(ToCp1251(QString::fromUtf8(message).trimmed()));
}

void PostgresStore::reopenIfBroken() {
    if (broken_ && !inTransaction_)
        open();
}

void PostgresStore::migrate() {
    inTransaction(QStringLiteral("подготовить таблицы хранилища"), [this] {
        const QString what = QStringLiteral("подготовить таблицы хранилища");
        run(QString::fromLatin1(kSchemaLockSql), {}, what);
        // "Already exists, skipping" is no news to anyone.
        run(QStringLiteral("SET LOCAL client_min_messages = warning"), {}, what);
        run(QString::fromLatin1(kVersionTableSql), {}, what);
        QSqlQuery version = run(QStringLiteral("SELECT max(version) FROM quorrel_schema"), {}, what);
        const int found = version.next() ? version.value(0).toInt() : 0;
        version.finish();
        if (found > kSchemaVersion)
            raise(QStringLiteral("Таблицы общего хранилища %1 созданы более новой версией Quorrel (версия таблиц %2, "
                                 "эта программа знает версии до %3). Обновите Quorrel на этой машине.")
                      .arg(address_.display())
                      .arg(found)
                      .arg(kSchemaVersion));
        if (found == kSchemaVersion)
            return;
        for (int step = found; step < kSchemaVersion; ++step) {
            for (const char *const *statement = kMigrations[step].begin; statement != kMigrations[step].end;
                 ++statement)
                run(QString::fromLatin1(*statement), {}, what);
        }
        run(QStringLiteral("DELETE FROM quorrel_schema"), {}, what);
        run(QStringLiteral("INSERT INTO quorrel_schema (version) VALUES (?)"), {kSchemaVersion}, what);
    });
}

QSqlQuery PostgresStore::run(const QString &sql, const QVariantList &values, const QString &what) {
    reopenIfBroken();
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    // Statements without values go as they are: the server prepares only data statements.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            fail(what, query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        fail(what, query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(what, query.lastError());
    return query;
}

void PostgresStore::inTransaction(const QString &what, const std::function<void()> &work) {
    reopenIfBroken();
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction())
        fail(what, db.lastError());
    inTransaction_ = true;
    try {
        work();
    } catch (...) {
        inTransaction_ = false;
        if (!broken_)
            db.rollback();
        throw;
    }
    inTransaction_ = false;
    if (!db.commit())
        fail(what, db.lastError());
}

void PostgresStore::fail(const QString &what, const QSqlError &error) {
    if (isConnectionLost(error))
        broken_ = true;
    raise(QStringLiteral("Ошибка общего хранилища %1, не удалось %2. Причина: %3")
              .arg(address_.display(), what, reasonOf(error)));
}

} // namespace quorrel
