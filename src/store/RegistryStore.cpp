#include "store/RegistryStore.h"

#include "core/Host.h"
#include "core/SetAside.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <QSqlDriver>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quorrel {

namespace {

// A lasting write tries again at least this far apart, so a lock reported at once does not spin.
constexpr int kRetryPauseMs = 50;

// SQLite's primary result codes.
constexpr int kSqlitePerm = 3;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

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

// The columns of kSchema in order, with their place in the primary key (0: not in it).
struct Column {
    const char *name;
    int keyPlace;
};
constexpr Column kColumns[] = {{"vendor", 1}, {"key_name", 2}, {"name", 3}, {"written_name", 0}, {"value", 0}};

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

// What went wrong, as far as the user can act on it.
enum class Trouble { Busy, ReadOnly, Corrupt, TooLarge, Other };

constexpr int kSqliteIoError = 10;
constexpr int kSqliteFull = 13;

// A write that reaches the file-size limit part way is told by SQLite as a full disk, with no
// system error: a file of the store within one log frame (the largest page and its header) of
// the limit tells it apart.
bool atFileSizeLimit(const QString &databasePath) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    constexpr qint64 kLargestFrame = 65536 + 24;
    for (const char *suffix : {"", "-wal", "-journal"})
        if (QFileInfo(databasePath + QLatin1String(suffix)).size() + kLargestFrame > qint64(limit.rlim_cur))
            return true;
    return false;
}

// SQLite says "disk I/O error" of a failed read or write whatever its cause; the system's own
// error (EFBIG under a file-size limit, ENOSPC, EIO) is what the user can act on. 0: none known.
int systemErrorOf(const QSqlError &error, const QSqlDriver *driver, const QString &databasePath) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code != kSqliteIoError && code != kSqliteFull)
        return 0;
    int system = 0;
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData()))
            system = sqlite3_system_errno(connection);
    if (system == 0 && atFileSizeLimit(databasePath))
        system = EFBIG;
    return system;
}

Trouble troubleOf(const QSqlError &error, const QSqlDriver *driver = nullptr, const QString &databasePath = {}) {
    if (driver && systemErrorOf(error, driver, databasePath) == EFBIG)
        return Trouble::TooLarge;
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case kSqliteBusy:
    case kSqliteLocked:
        return Trouble::Busy;
    case kSqlitePerm:
    case kSqliteReadOnly:
    case kSqliteCantOpen:
        return Trouble::ReadOnly;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return Trouble::Corrupt;
    default:
        return Trouble::Other;
    }
}

// SQLite's own short reason ("database is locked"); never the statement.
QString reasonOf(const QSqlError &error, const QSqlDriver *driver = nullptr, const QString &databasePath = {}) {
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty())
        reason = error.driverText().trimmed();
    if (const int system = driver ? systemErrorOf(error, driver, databasePath) : 0; system != 0)
        reason += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
    return reason;
}

QString shownPath(const QString &path) { return QDir::toNativeSeparators(path); }

// What happened, the file, what to do, then briefly the reason. what: "не удалось <what>".
QString troubleText(Trouble trouble, const QString &path, const QString &what, const QString &reason,
                    qint64 waitedMs = 0) {
    QString text;
    switch (trouble) {
    case Trouble::Busy:
        text = waitedMs >= 1000 ? QStringLiteral("Общее хранилище занято другой программой (ожидание %1 с), "
                                                 "не удалось %2. Файл: %3. ")
                                      .arg((waitedMs + 500) / 1000)
                                      .arg(what, shownPath(path))
                                : QStringLiteral("Общее хранилище занято другой программой, не удалось %1. Файл: %2. ")
                                      .arg(what, shownPath(path));
        text += QStringLiteral("Закройте программу, которая держит этот файл открытым, и повторите попытку.");
        break;
    case Trouble::ReadOnly:
        text = QStringLiteral("Общее хранилище недоступно для записи, не удалось %1. Файл: %2. Проверьте, что файл "
                              "и его папка доступны для записи и диск не защищен от записи, затем повторите попытку.")
                   .arg(what, shownPath(path));
        break;
    case Trouble::Corrupt:
        text = QStringLiteral("Общее хранилище повреждено, не удалось %1. Файл: %2. Закройте все копии программы и "
                              "запустите ее снова: поврежденный файл будет отложен, а вместо него создан новый.")
                   .arg(what, shownPath(path));
        break;
    case Trouble::TooLarge:
        text = QStringLiteral("Общее хранилище уперлось в предел размера файлов, заданный программе (ulimit -f), "
                              "не удалось %1. Файл: %2. Снимите ограничение (ulimit -f unlimited) или увеличьте его, "
                              "затем повторите попытку.")
                   .arg(what, shownPath(path));
        break;
    case Trouble::Other:
        text = QStringLiteral("Ошибка общего хранилища, не удалось %1. Файл: %2. Проверьте свободное место на диске "
                              "и права на файл, затем повторите попытку.")
                   .arg(what, shownPath(path));
        break;
    }
    if (!reason.isEmpty())
        text += QStringLiteral(" Причина: ") + reason;
    return text;
}

[[noreturn]] void raise(const QString &message) { throw Error(ToCp1251(message)); }

// A null QString would be bound as SQL NULL; names and texts are never NULL here.
QString nonNull(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

// Unicode case folding: SQLite's NOCASE folds ASCII letters only, and the fold costs nothing.
QString folded(const QString &name) { return nonNull(name.toCaseFolded()); }

QString describe(const QString &key, const QString &name) { return QStringLiteral("\"%1\\%2\"").arg(key, name); }

QString kindName(int kind) {
    switch (kind) {
    case KindInteger:
        return QStringLiteral("целое число");
    case KindText:
        return QStringLiteral("текст");
    case KindFloat:
        return QStringLiteral("дробное число");
    case KindBoolean:
        return QStringLiteral("логическое значение");
    default:
        return QStringLiteral("вид %1").arg(kind);
    }
}

QString storageName(const QString &storage) {
    if (storage == QLatin1String("integer"))
        return kindName(KindInteger);
    if (storage == QLatin1String("real"))
        return kindName(KindFloat);
    if (storage == QLatin1String("text"))
        return kindName(KindText);
    return QStringLiteral("двоичные данные");
}

// A value the program asked for in a way the store does not know: a mistake of the program.
[[noreturn]] void failValue(const QString &path, const QString &happened) {
    raise(QStringLiteral("%1. Файл общего хранилища: %2. Это ошибка программы: сообщите о ней разработчику.")
              .arg(happened, shownPath(path)));
}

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
QVariant storedForm(const QVariant &value, int kind, const QString &where, const QString &path) {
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
        failValue(path, QStringLiteral("Неизвестный вид значения %1 для %2").arg(kind).arg(where));
    }
    failValue(path, QStringLiteral("Значение для %1 нельзя записать как %2").arg(where, kindName(kind)));
}

QVariant integerVariant(qlonglong number) {
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return int(number);
    return number;
}

// The stored value as the kind asks; a stored type that does not fit is an error.
QVariant readAs(const QString &storage, const QVariant &stored, int kind, const QString &where, const QString &path) {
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
        failValue(path, QStringLiteral("Неизвестный вид значения %1 для %2").arg(kind).arg(where));
    }
    // Written so by another program, or by a mistake: the value cannot be used as it is.
    raise(QStringLiteral("Значение %1 в общем хранилище записано как %2 и не читается как %3. Файл: %4. "
                         "Закройте все копии программы и удалите этот файл: программа создаст новый.")
              .arg(where, storageName(storage), kindName(kind == KindAuto ? KindText : kind), shownPath(path)));
}

// Whether the table is the one kSchema makes and the file's pages are sound; the reason when
// not. A store written by something else, or damaged on disk, is set aside rather than used.
QSqlError checkSound(const QSqlDatabase &db, QString &damage) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(reg_value)")))
        return query.lastError();
    std::size_t index = 0;
    bool fits = true;
    while (query.next()) {
        const bool known = index < std::size(kColumns);
        if (!known || query.value(1).toString() != QLatin1String(kColumns[index].name) ||
            query.value(5).toInt() != kColumns[index].keyPlace)
            fits = false;
        ++index;
    }
    if (query.lastError().isValid())
        return query.lastError();
    query.finish();
    // No table yet: a new store, made by the set-up.
    if (index > 0 && (!fits || index != std::size(kColumns))) {
        damage = QStringLiteral("таблица значений не того вида");
        return QSqlError();
    }
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")))
        return query.lastError();
    const QString verdict = query.next() ? query.value(0).toString() : QString();
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        return error;
    if (verdict != QLatin1String("ok"))
        damage = QStringLiteral("страницы файла повреждены");
    return QSqlError();
}

// Runs the set-up of a fresh connection; every statement may run again. Returns the first
// error, none when all ran. A damaged file is found before anything is written to it, so it is
// set aside as it was (damage: why; the set-up stops there).
QSqlError configure(const QSqlDatabase &db, QString &journalMode, QString &damage) {
    {
        QSqlQuery wait(db);
        if (!wait.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(RegistryStore::kBriefWaitMs)))
            return wait.lastError();
    }
    if (const QSqlError error = checkSound(db, damage); error.isValid() || !damage.isEmpty())
        return error;
    const QString statements[] = {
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

// The file is created owner-only before SQLite sees it: titles and folders are private, and
// SQLite gives its -wal and -shm files the permissions of the database file.
void prepareFile(const QString &path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const bool folderExisted = QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        raise(QStringLiteral("Не удалось создать папку общего хранилища: %1. Проверьте, что ее родительская папка "
                             "доступна для записи, и что на месте папки нет файла с тем же именем.")
                  .arg(shownPath(folder)));
    if (!folderExisted)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        raise(troubleText(Trouble::ReadOnly, path, QStringLiteral("открыть его"), file.errorString()));
    const QFileDevice::Permissions widerThanOwner = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & widerThanOwner)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Which file is at the path: another copy may have set it aside and made a fresh one already.
bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
bool statOf(const QString &path, struct stat &info) { return ::stat(QFile::encodeName(path).constData(), &info) == 0; }

// Moves the damaged database (with its write-ahead log, which belongs to it) out of the way;
// the shared-memory index is rebuilt by SQLite. Returns the new path.
QString setAsideDamaged(const QString &path) {
    const QString aside = SetAsideFile(path, QDateTime::currentDateTime(), QStringLiteral("corrupt"));
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && !QFile::rename(wal, aside + QStringLiteral("-wal")))
        QFile::remove(wal);
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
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
    open();
}

void RegistryStore::open() {
    // Copies that open a new store at the same moment can find it locked while another one
    // switches it to WAL, and another program may hold it: wait, but not for good.
    QElapsedTimer waited;
    waited.start();
    bool setAside = false;
    for (;;) {
        prepareFile(databasePath_);
        struct stat opened {};
        const bool known = statOf(databasePath_, opened);

        Trouble trouble = Trouble::Other;
        QString reason;
        QString what = QStringLiteral("открыть его");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(databasePath_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBriefWaitMs));
        if (db.open()) {
            what = QStringLiteral("подготовить его к работе");
            QString mode;
            QString damage;
            QSqlError error = configure(db, mode, damage);
            if (!error.isValid() && damage.isEmpty() && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                // SQLite answers a switch it cannot make now with the old mode, not an error.
                trouble = Trouble::Busy;
                reason = QStringLiteral("journal mode \"%1\"").arg(mode);
            } else {
                if (!error.isValid() && damage.isEmpty()) {
                    statements_ = std::make_unique<Statements>(db);
                    if (statements_->read.prepare(QString::fromLatin1(kReadSql)) &&
                        statements_->write.prepare(QString::fromLatin1(kWriteSql)) &&
                        statements_->remove.prepare(QString::fromLatin1(kDeleteSql)))
                        return;
                    for (QSqlQuery *query : {&statements_->read, &statements_->write, &statements_->remove})
                        if (query->lastError().isValid())
                            error = query->lastError();
                }
                trouble = damage.isEmpty() ? troubleOf(error, db.driver(), databasePath_) : Trouble::Corrupt;
                reason = damage.isEmpty() ? reasonOf(error, db.driver(), databasePath_) : damage;
            }
        } else {
            trouble = troubleOf(db.lastError(), db.driver(), databasePath_);
            reason = reasonOf(db.lastError(), db.driver(), databasePath_);
        }
        db = QSqlDatabase();
        close();

        if (trouble == Trouble::Corrupt && !setAside) {
            struct stat now {};
            // Set aside by another copy meanwhile: open what it made instead.
            if (known && statOf(databasePath_, now) && !sameFile(opened, now))
                continue;
            setAside = true;
            try {
                const QString aside = setAsideDamaged(databasePath_);
                openingNote_ = ToCp1251(QStringLiteral("Общее хранилище было повреждено (%1) и отложено: %2 -> %3. "
                                                       "Создано новое хранилище.")
                                            .arg(reason, shownPath(databasePath_), shownPath(aside)));
            } catch (const Error &e) {
                raise(QStringLiteral("Общее хранилище повреждено (%1), а отложить его не удалось. Файл: %2. "
                                     "Переименуйте или удалите этот файл (нужна запись в его папку) и запустите "
                                     "программу снова. Причина: %3")
                          .arg(reason, shownPath(databasePath_), FromCp1251(e.what())));
            }
            continue;
        }
        if (trouble == Trouble::Busy && waited.elapsed() < kOpeningBoundMs) {
            QThread::msleep(kRetryPauseMs);
            continue;
        }
        raise(troubleText(trouble, databasePath_, what, reason, waited.elapsed()));
    }
}

void RegistryStore::close() {
    statements_.reset();
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

RegistryStore::~RegistryStore() { close(); }

void RegistryStore::setWaitHost(MessagePump *pump, const StopFlag *stop) {
    pump_ = pump;
    stop_ = stop;
}

void RegistryStore::execute(QSqlQuery &query, const std::function<void(QSqlQuery &)> &bind, StoreWait wait,
                            const QString &what) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QElapsedTimer attempt;
        attempt.start();
        bind(query);
        if (query.exec())
            return;
        const QSqlError error = query.lastError();
        query.finish();
        const Trouble trouble = troubleOf(error, query.driver(), databasePath_);
        const bool again = wait == StoreWait::Lasting && trouble == Trouble::Busy &&
                           waited.elapsed() < lastingBoundMs_ && !(stop_ && stop_->stopRequested());
        if (!again && trouble == Trouble::Busy)
            throw StoreBusy(ToCp1251(troubleText(trouble, databasePath_, what, reasonOf(error), waited.elapsed())));
        if (!again)
            raise(troubleText(trouble, databasePath_, what, reasonOf(error, query.driver(), databasePath_),
                              waited.elapsed()));
        // The window and its page go on between the attempts.
        if (pump_)
            pump_->processPendingMessages();
        if (attempt.elapsed() < kRetryPauseMs)
            QThread::msleep(static_cast<unsigned long>(kRetryPauseMs - attempt.elapsed()));
    }
}

void RegistryStore::inWriteTransaction(const QString &what, const std::function<void()> &work) {
    QSqlQuery control(QSqlDatabase::database(connectionName_, false));
    const auto run = [&](const char *sql) {
        execute(
            control, [&](QSqlQuery &q) { q.prepare(QString::fromLatin1(sql)); }, StoreWait::Lasting, what);
        control.finish();
    };
    run("BEGIN IMMEDIATE");
    try {
        work();
    } catch (...) {
        try {
            run("ROLLBACK");
        } catch (...) {
            // The transaction ends with the connection all the same; the first error says why.
        }
        throw;
    }
    run("COMMIT");
}

QString RegistryStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String("Ostrand/registry.sqlite");
}

void RegistryStore::deleteRegKey(const QString &vendor, const QString &key, StoreWait wait) {
    QSqlQuery &query = statements_->remove;
    execute(
        query,
        [&](QSqlQuery &q) {
            q.bindValue(0, folded(vendor));
            q.bindValue(1, folded(key));
        },
        wait, QStringLiteral("удалить ключ \"%1\"").arg(key));
    query.finish();
}

QVariant RegistryStore::readRegValue(const QString &vendor, const QString &key, const QString &name,
                                     const QVariant &defaultValue, int kind) {
    const QString where = describe(key, name);
    if (!isKnownKind(kind))
        failValue(databasePath_, QStringLiteral("Неизвестный вид значения %1 для %2").arg(kind).arg(where));
    QSqlQuery &query = statements_->read;
    const QString what = QStringLiteral("прочитать значение %1").arg(where);
    execute(
        query,
        [&](QSqlQuery &q) {
            q.bindValue(QStringLiteral(":vendor"), folded(vendor));
            q.bindValue(QStringLiteral(":key"), folded(key));
            q.bindValue(QStringLiteral(":name"), folded(name));
        },
        StoreWait::Brief, what);
    if (!query.next()) {
        const QSqlError error = query.lastError();
        query.finish();
        raise(troubleText(troubleOf(error, query.driver(), databasePath_), databasePath_, what,
                          reasonOf(error, query.driver(), databasePath_)));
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
    return readAs(storage, stored, resolvedKind(defaultValue, kind), where, databasePath_);
}

void RegistryStore::writeRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &value,
                                  int kind, StoreWait wait) {
    const QString where = describe(key, name);
    const int resolved = resolvedKind(value, kind);
    if (resolved == KindAuto)
        failValue(databasePath_, QStringLiteral("Значение для %1 не число и не текст").arg(where));
    const QVariant stored = storedForm(value, resolved, where, databasePath_);

    QSqlQuery &query = statements_->write;
    execute(
        query,
        [&](QSqlQuery &q) {
            q.bindValue(0, folded(vendor));
            q.bindValue(1, folded(key));
            q.bindValue(2, folded(name));
            q.bindValue(3, nonNull(name));
            q.bindValue(4, stored);
        },
        wait, QStringLiteral("записать значение %1").arg(where));
    query.finish();
}

int RegistryStore::readRegInt(const QString &vendor, const QString &key, const QString &name, int defaultValue) {
    const QVariant value = readRegValue(vendor, key, name, defaultValue, KindInteger);
    return value.isValid() ? value.toInt() : defaultValue;
}

QString RegistryStore::readRegText(const QString &vendor, const QString &key, const QString &name,
                                   const QString &defaultValue) {
    const QVariant value = readRegValue(vendor, key, name, nonNull(defaultValue), KindText);
    return value.isValid() ? value.toString() : nonNull(defaultValue);
}

} // namespace quorrel
