#pragma once

// The per-user store shared by all copies of the program: keys "Tessarine" (coordination of the
// current run) and "Quorrel" (data kept across runs) under the vendor "Ostrand". One SQLite
// database per user, WAL mode, one connection per process.
//
// Another program may hold the file locked (an open sqlite3 shell, a backup). A statement waits
// for the lock only briefly (kBriefWaitMs), so the once-a-second calls never freeze the window
// and simply try again a second later; the writes that must not be lost wait longer, over a
// bounded time, with the window kept alive in between (StoreWait::Lasting). Every error is a
// quorrel::Error in Russian (Windows-1251) that names the file.

#include "text/Error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class QSqlQuery;

namespace quorrel {

class MessagePump;
class StopFlag;

// How a value is read or written; Auto follows the type of the default (reading) or the value
// (writing): a number as an integer, a text as a text.
enum ValueKind : int { KindAuto = 0, KindInteger = 1, KindText = 2, KindFloat = 3, KindBoolean = 4 };

// How long a write waits for a lock held by another program. Brief: one short wait, then an
// error (the caller tries again at its next tick). Lasting: tried again and again, the window
// kept alive, until the lock is gone or the bound (lastingBoundMs) has passed.
enum class StoreWait { Brief, Lasting };

// The store was locked by another program longer than the statement waited: nothing is wrong
// with it, and the same call a moment later may well go through.
class StoreBusy : public Error {
public:
    using Error::Error;
};

class RegistryStore {
public:
    // How long one statement waits for a lock held by another connection.
    static constexpr int kBriefWaitMs = 200;
    // How long a lasting write, and the opening, keep trying while the store is locked.
    static constexpr int kLastingBoundMs = 60000;
    static constexpr int kOpeningBoundMs = 10000;

    // Opens the database, creating the file and its folder when needed. A file that is no
    // database or whose table is damaged is set aside (renamed "<name>.<date_time>.corrupt")
    // and a fresh store made in its place (see openingNote). Throws quorrel::Error when it
    // cannot be opened: locked past kOpeningBoundMs, not writable, damaged and not movable.
    explicit RegistryStore(const QString &databasePath = defaultPath());
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // $XDG_CONFIG_HOME/Ostrand/registry.sqlite (~/.config when unset).
    static QString defaultPath();

    const QString &path() const { return databasePath_; }
    // What the opening had to repair, for the event log (Windows-1251); empty when nothing.
    const std::string &openingNote() const { return openingNote_; }

    // What keeps the window alive while a lasting write waits, and the copy's stop request,
    // which ends the wait early. Either may be null (then the wait only sleeps); the caller
    // clears them before they go away.
    void setWaitHost(MessagePump *pump, const StopFlag *stop);
    void setLastingBoundMs(int milliseconds) { lastingBoundMs_ = milliseconds; }

    // Removes the key with all its values; a missing key is no error.
    void deleteRegKey(const QString &vendor, const QString &key, StoreWait wait = StoreWait::Brief);

    // The value, the default when the key does not exist, an invalid (empty) QVariant when the
    // key exists without the value. Value names compare without regard to letter case.
    // Throws quorrel::Error when the stored type does not fit the kind.
    QVariant readRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &defaultValue,
                          int kind = KindAuto);

    // Stores the value, creating the key when needed. Throws quorrel::Error when the value does
    // not convert to the kind or the database refuses the write (also after waiting as asked).
    void writeRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &value,
                       int kind = KindAuto, StoreWait wait = StoreWait::Brief);

    // Runs work as one transaction that holds the store's write lock from its first statement
    // (BEGIN IMMEDIATE): what it reads no other copy changes before it commits. The lock is
    // waited for as a lasting write waits; committed when work returns, rolled back when it
    // throws. Calls of the store inside work belong to the transaction.
    void inWriteTransaction(const QString &what, const std::function<void()> &work);

    // Readers for the common case: the default also stands for a key without the value.
    int readRegInt(const QString &vendor, const QString &key, const QString &name, int defaultValue = 0);
    QString readRegText(const QString &vendor, const QString &key, const QString &name,
                        const QString &defaultValue = QString());

private:
    struct Statements;
    void open();
    void close();
    // Runs the statement, binding it anew before every attempt (a nested handler may use the
    // same statement while a lasting write keeps the window alive).
    void execute(QSqlQuery &query, const std::function<void(QSqlQuery &)> &bind, StoreWait wait, const QString &what);

    QString databasePath_;
    QString connectionName_;
    std::unique_ptr<Statements> statements_;
    std::string openingNote_;
    MessagePump *pump_ = nullptr;
    const StopFlag *stop_ = nullptr;
    int lastingBoundMs_ = kLastingBoundMs;
};

} // namespace quorrel
