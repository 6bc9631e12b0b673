#pragma once

// The store a run shares with worker hosts on other machines: a PostgreSQL server named by its
// address (never with a password in it). The password comes from QUORREL_STORE_PASSWORD, else
// from the keyring, else libpq reads ~/.pgpass itself.

#include <QString>

#include <memory>
#include <string>

namespace quorrel {

class PostgresRunBackend;
class PostgresStore;
class RunBackend;
class SecretStore;

// The keyring's key of the store's password.
inline constexpr char kStorePasswordKey[] = "store/password";

// What a copy is to the shared store.
enum class SharedStoreRole {
    MainCopy, // starts runs of its own home ("user@machine", with its configuration folder when not ~/.config)
    Worker,   // claims the items of one run
    Host,     // lists the runs and beats for the host
};

class SharedStore {
public:
    // hostName: this machine as reports name it (empty: the machine's host name). runId: the run
    // a worker is bound to. keyring may be null. logFolder: where the server's notices go (empty:
    // nowhere). Throws quorrel::Error saying what to do.
    SharedStore(const QString &address, SharedStoreRole role, const QString &hostName, const QString &runId,
                SecretStore *keyring, const QString &logFolder = QString());
    ~SharedStore();
    SharedStore(const SharedStore &) = delete;
    SharedStore &operator=(const SharedStore &) = delete;

    RunBackend &backend();
    const QString &hostName() const { return hostName_; }
    // The address as given, for the command lines of worker copies.
    const QString &address() const { return address_; }

private:
    QString address_;
    QString hostName_;
    std::unique_ptr<PostgresStore> store_;
    std::unique_ptr<PostgresRunBackend> backend_;
};

// The configured name, or the machine's host name when none is configured.
QString ThisHostName(const std::string &configured);

// The store address and host name a settings file holds (empty when none, or it cannot be read):
// read before the copy's settings are, since the store is opened first.
struct StoreSettings {
    QString address;
    QString hostName;
};
StoreSettings ReadStoreSettings(const QString &settingsFile);

} // namespace quorrel
