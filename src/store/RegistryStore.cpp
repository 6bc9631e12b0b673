#include "store/RegistryStore.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <limits>

namespace quorrel {

namespace {

// Long enough to ride out twenty copies writing at once, short enough that a stuck writer is
// reported instead of freezing a window for good.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kSetupRetryMs = 10;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

// Every value is a single row; the key exists while it holds a value (the program never creates
// an empty key). Vendor, key and value names are stored folded, so lookups ignore letter case
// the way registry names do. The value column has no declared type, so SQLite keeps the storage
// class it was given: integer, real or text.
constexpr char kSchema[] = "CREATE TABLE IF NOT EXISTS reg_value ("
                           " vendor TEXT NOT NULL,"
                           " key_name TEXT NOT NULL,"
                           " name TEXT NOT NULL,"
                           " written_name TEXT NOT NULL,"
                           " value NOT NULL,"
                           " PRIMARY KEY (vendor, key_name, name)) WITHOUT ROWID";

// One statement answers both questions: does the key exist, and what is the value.
constexpr char kReadSql[] =
    "SELECT k.present, typeof(v.value), v.value"
    " FROM (SELECT EXISTS(SELECT 1 FROM reg_value WHERE vendor = :vendor AND key_name = :key) AS present) AS k"
    " LEFT JOIN reg_value AS v ON v.vendor = :vendor AND v.key_name = :key AND v.name = :name";

// The name keeps the spelling of its first write, as a registry value does.
constexpr char kWriteSql[] =
    "INSERT INTO reg_value (vendor, key_name, name, written_name, value) VALUES (?, ?, ?, ?, ?)"
    " ON CONFLICT (vendor, key_name, name) DO UPDATE SET value = excluded.value";

constexpr char kDeleteSql[] = "DELETE FROM reg_value WHERE vendor = ? AND key_name = ?";

[[noreturn]] void fail(const QString &message) { throw Error(toCp1251(message)); }

// A null QString would be bound as SQL NULL; names and texts are never NULL here.
QString nonNull(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

// Unicode case folding: SQLite's NOCASE folds ASCII letters only, and the fold costs nothing.
QString folded(const QString &name) { return nonNull(name.toCaseFolded()); }

QString describe(const QString &key, const QString &name) { return QStringLiteral("\"%1\\%2\"").arg(key, name); }

// Kind 0 follows the type of the value: a text is a text, a whole number an integer. A
// floating-point number stays floating point and a boolean a boolean, so nothing is cut off.
int resolvedKind(const QVariant &value, int kind) {
    if (kind != KindAuto)
        return kind;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return KindText;
    case QMetaType::Bool:
        return KindBoolean;
    case QMetaType::Double:
    case QMetaType::Float:
        return KindFloat;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return KindInteger;
    default:
        return KindAuto;
    }
}

bool isKnownKind(int kind) { return kind >= KindAuto && kind <= KindBoolean; }

QString textOf(const QVariant &value) {
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return nonNull(value.toString());
}

// The value converted to what the kind stores; booleans are stored as integers 0 and 1.
QVariant storedForm(const QVariant &value, int kind, const QString &where) {
    bool ok = false;
    switch (kind) {
    case KindInteger: {
        if (value.typeId() == QMetaType::Bool)
            return qlonglong(value.toBool());
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return number;
        break;
    }
    case KindText:
        if (value.canConvert<QString>())
            return textOf(value);
        break;
    case KindFloat: {
        const double number = value.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
        break;
    }
    case KindBoolean:
        if (value.canConvert<bool>() && value.isValid())
            return qlonglong(value.toBool());
        break;
    default:
        fail(QStringLiteral("Unknown value kind %1 for %2").arg(kind).arg(where));
    }
    fail(QStringLiteral("The value for %1 cannot be stored as kind %2").arg(where).arg(kind));
}

QVariant integerVariant(qlonglong number) {
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return int(number);
    return number;
}

// The stored value as the kind asks; a stored type that does not fit is an error.
QVariant readAs(const QString &storage, const QVariant &stored, int kind, const QString &where) {
    const bool isInteger = storage == QLatin1String("integer");
    const bool isReal = storage == QLatin1String("real");
    const bool isText = storage == QLatin1String("text");
    switch (kind) {
    case KindAuto:
        if (isInteger)
            return integerVariant(stored.toLongLong());
        if (isReal)
            return stored.toDouble();
        if (isText)
            return nonNull(stored.toString());
        break;
    case KindInteger:
        if (isInteger)
            return integerVariant(stored.toLongLong());
        break;
    case KindText:
        if (isText)
            return nonNull(stored.toString());
        break;
    case KindFloat:
        if (isReal)
            return stored.toDouble();
        break;
    case KindBoolean:
        if (isInteger)
            return stored.toLongLong() != 0;
        break;
    default:
        fail(QStringLiteral("Unknown value kind %1 for %2").arg(kind).arg(where));
    }
    fail(QStringLiteral("The value %1 is stored as %2 and cannot be read as kind %3").arg(where, storage).arg(kind));
}

void execOrFail(QSqlQuery &query, const QString &what) {
    if (!query.exec()) {
        const QString reason = query.lastError().text();
        query.finish();
        fail(QStringLiteral("Shared store: %1 failed: %2").arg(what, reason));
    }
}

// Runs the set-up of a fresh connection; every statement may run again. Returns the first
// error, none when all ran.
QSqlError configure(const QSqlDatabase &db, QString &journalMode) {
    const QString statements[] = {
        QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs),
        // Readers never block the writer and the writer never blocks readers.
        QStringLiteral("PRAGMA journal_mode = WAL"),
        // Safe against a crash of the program; a power cut may lose the last writes only.
        QStringLiteral("PRAGMA synchronous = NORMAL"),
        QString::fromLatin1(kSchema),
    };
    QSqlQuery query(db);
    for (const QString &sql : statements) {
        if (!query.exec(sql)) {
            const QSqlError error = query.lastError();
            query.finish();
            return error;
        }
        if (sql.contains(QLatin1String("journal_mode")))
            journalMode = query.next() ? query.value(0).toString() : QString();
        query.finish();
    }
    return QSqlError();
}

bool isBusy(const QSqlError &error) {
    const int primary = error.nativeErrorCode().toInt() & 0xff;
    return primary == kSqliteBusy || primary == kSqliteLocked;
}

// The file is created owner-only before SQLite sees it: titles and folders are private, and
// SQLite gives its -wal and -shm files the permissions of the database file.
void prepareFile(const QString &path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const bool folderExisted = QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Cannot create the folder of the shared store \"%1\"").arg(folder));
    if (!folderExisted)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(QStringLiteral("Cannot open the shared store \"%1\" for writing: %2").arg(path, file.errorString()));
    const QFileDevice::Permissions widerThanOwner = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & widerThanOwner)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QAtomicInt connectionCounter;

} // namespace

struct RegistryStore::Statements {
    explicit Statements(const QSqlDatabase &db) : read(db), write(db), remove(db) {}
    QSqlQuery read;
    QSqlQuery write;
    QSqlQuery remove;
};

RegistryStore::RegistryStore(const QString &databasePath)
    : databasePath_(databasePath),
      connectionName_(QStringLiteral("quorrel-store-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    try {
        prepareFile(databasePath_);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(databasePath_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            fail(QStringLiteral("Cannot open the shared store \"%1\": %2").arg(databasePath_, db.lastError().text()));

        // Copies that open a new store at the same moment can find it locked while another one
        // switches it to WAL; SQLite reports that at once instead of waiting, so wait here.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QString mode;
            const QSqlError error = configure(db, mode);
            const bool ready = !error.isValid() && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            if (ready)
                break;
            if ((error.isValid() && !isBusy(error)) || waited.elapsed() > kBusyTimeoutMs) {
                const QString reason = error.isValid() ? error.text()
                                                       : QStringLiteral("journal mode \"%1\" instead of WAL").arg(mode);
                fail(QStringLiteral("Cannot set up the shared store \"%1\": %2").arg(databasePath_, reason));
            }
            QThread::msleep(kSetupRetryMs);
        }

        statements_ = std::make_unique<Statements>(db);
        if (!statements_->read.prepare(QString::fromLatin1(kReadSql)) ||
            !statements_->write.prepare(QString::fromLatin1(kWriteSql)) ||
            !statements_->remove.prepare(QString::fromLatin1(kDeleteSql)))
            fail(QStringLiteral("Cannot prepare the statements of the shared store \"%1\": %2")
                     .arg(databasePath_, db.lastError().text()));
    } catch (...) {
        statements_.reset();
        if (QSqlDatabase::contains(connectionName_)) {
            QSqlDatabase::database(connectionName_, false).close();
            QSqlDatabase::removeDatabase(connectionName_);
        }
        throw;
    }
}

RegistryStore::~RegistryStore() {
    statements_.reset();
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString RegistryStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String("Ostrand/registry.sqlite");
}

void RegistryStore::DeleteRegKey(const QString &vendor, const QString &key) {
    QSqlQuery &query = statements_->remove;
    query.addBindValue(folded(vendor));
    query.addBindValue(folded(key));
    execOrFail(query, QStringLiteral("deleting the key \"%1\"").arg(key));
    query.finish();
}

QVariant RegistryStore::ReadRegValue(const QString &vendor, const QString &key, const QString &name,
                                     const QVariant &defaultValue, int kind) {
    const QString where = describe(key, name);
    if (!isKnownKind(kind))
        fail(QStringLiteral("Unknown value kind %1 for %2").arg(kind).arg(where));
    QSqlQuery &query = statements_->read;
    query.bindValue(QStringLiteral(":vendor"), folded(vendor));
    query.bindValue(QStringLiteral(":key"), folded(key));
    query.bindValue(QStringLiteral(":name"), folded(name));
    execOrFail(query, QStringLiteral("reading %1").arg(where));
    if (!query.next()) {
        const QString reason = query.lastError().text();
        query.finish();
        fail(QStringLiteral("Shared store: reading %1 failed: %2").arg(where, reason));
    }
    const bool keyExists = query.value(0).toInt() != 0;
    const QString storage = query.value(1).toString();
    const QVariant stored = query.value(2);
    // Ends the read transaction at once, so the next statement sees other copies' writes.
    query.finish();

    if (!keyExists)
        return defaultValue;
    if (storage == QLatin1String("null"))
        return QVariant();
    return readAs(storage, stored, resolvedKind(defaultValue, kind), where);
}

void RegistryStore::WriteRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &value,
                                  int kind) {
    const QString where = describe(key, name);
    const int resolved = resolvedKind(value, kind);
    if (resolved == KindAuto)
        fail(QStringLiteral("The value for %1 is neither a number nor a text").arg(where));
    const QVariant stored = storedForm(value, resolved, where);

    QSqlQuery &query = statements_->write;
    query.addBindValue(folded(vendor));
    query.addBindValue(folded(key));
    query.addBindValue(folded(name));
    query.addBindValue(nonNull(name));
    query.addBindValue(stored);
    execOrFail(query, QStringLiteral("writing %1").arg(where));
    query.finish();
}

int RegistryStore::ReadRegInt(const QString &vendor, const QString &key, const QString &name, int defaultValue) {
    const QVariant value = ReadRegValue(vendor, key, name, defaultValue, KindInteger);
    return value.isValid() ? value.toInt() : defaultValue;
}

QString RegistryStore::ReadRegText(const QString &vendor, const QString &key, const QString &name,
                                   const QString &defaultValue) {
    const QVariant value = ReadRegValue(vendor, key, name, nonNull(defaultValue), KindText);
    return value.isValid() ? value.toString() : nonNull(defaultValue);
}

} // namespace quorrel
