#pragma once

// One connection to the PostgreSQL server that copies on several machines share, through Qt's
// QPSQL driver. Opening creates or brings up to date the tables the run protocol keeps there; two
// copies starting at once take turns under an advisory lock, and a server whose tables were made
// by a newer Quorrel is refused rather than misread.
//
// Every value is bound to its statement, never written into the SQL text. Every failure is a
// quorrel::Error in Russian (Windows-1251) that names the server by its shown address (never the
// password) with the driver's reason. A connection the server dropped fails the call that meets
// it, and the next call opens it again (once per call): callers try again at their next tick.

#include "store/StoreAddress.h"
#include "text/Error.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <string>

class QSqlError;

namespace quorrel {

// The server could not be reached at all (down, restarting, the network away), as opposed to a
// server that answered and refused (a wrong password, user or database): worth waiting out.
class StoreUnreachable : public Error {
public:
    using Error::Error;
};

class PostgresStore {
public:
    // The version of the tables this program makes and understands.
    static constexpr int kSchemaVersion = 2;

    // Connects and brings the tables up to date. password: empty to let libpq read ~/.pgpass
    // (or the file PGPASSFILE names). Throws StoreUnreachable when the server cannot be reached,
    // quorrel::Error when it refuses the login or its tables are newer than kSchemaVersion.
    // notices: where the server's notices and warnings go (Windows-1251 text, one at a time), in
    // place of libpq's default, standard error; none: they are dropped.
    using NoticeSink = std::function<void(const std::string &)>;
    PostgresStore(const StoreAddress &address, const QString &password, NoticeSink notices = {});
    ~PostgresStore();
    PostgresStore(const PostgresStore &) = delete;
    PostgresStore &operator=(const PostgresStore &) = delete;

    const StoreAddress &address() const { return address_; }

    // Runs the statement with values bound to its "?" in order and returns it, positioned before
    // its first row. what: the action for the message, "не удалось <what>".
    QSqlQuery run(const QString &sql, const QVariantList &values, const QString &what);
    // Runs work in one transaction, committed when it returns and rolled back when it throws.
    // Calls of run() inside it belong to the transaction.
    void inTransaction(const QString &what, const std::function<void()> &work);

private:
    void open();
    static void routeNotice(void *store, const char *message);
    void reopenIfBroken();
    void migrate();
    [[noreturn]] void fail(const QString &what, const QSqlError &error);

    StoreAddress address_;
    QString password_;
    QString connectionName_;
    NoticeSink notices_;
    bool broken_ = false;
    bool inTransaction_ = false;
};

} // namespace quorrel
