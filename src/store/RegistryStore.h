#pragma once

// The per-user store shared by all copies of the program: keys "Tessarine" (coordination of the
// current run) and "Quorrel" (data kept across runs) under the vendor "Ostrand". One SQLite
// database per user, WAL mode, a busy time-out, one connection per process.

#include <QString>
#include <QVariant>

#include <memory>

namespace quorrel {

// How a value is read or written; Auto follows the type of the default (reading) or the value
// (writing): a number as an integer, a text as a text.
enum ValueKind : int { KindAuto = 0, KindInteger = 1, KindText = 2, KindFloat = 3, KindBoolean = 4 };

class RegistryStore {
public:
    // Opens the database, creating the file and its folder when needed. Throws quorrel::Error
    // when it cannot be opened.
    explicit RegistryStore(const QString &databasePath = defaultPath());
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // $XDG_CONFIG_HOME/Ostrand/registry.sqlite (~/.config when unset).
    static QString defaultPath();

    // Removes the key with all its values; a missing key is no error.
    void DeleteRegKey(const QString &vendor, const QString &key);

    // The value, the default when the key does not exist, an invalid (empty) QVariant when the
    // key exists without the value. Value names compare without regard to letter case.
    // Throws quorrel::Error when the stored type does not fit the kind.
    QVariant ReadRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &defaultValue,
                          int kind = KindAuto);

    // Stores the value, creating the key when needed. Throws quorrel::Error when the value does
    // not convert to the kind or the database refuses the write (also after the busy time-out).
    void WriteRegValue(const QString &vendor, const QString &key, const QString &name, const QVariant &value,
                       int kind = KindAuto);

    // Readers for the common case: the default also stands for a key without the value.
    int ReadRegInt(const QString &vendor, const QString &key, const QString &name, int defaultValue = 0);
    QString ReadRegText(const QString &vendor, const QString &key, const QString &name,
                        const QString &defaultValue = QString());

private:
    struct Statements;
    QString databasePath_;
    QString connectionName_;
    std::unique_ptr<Statements> statements_;
};

} // namespace quorrel
