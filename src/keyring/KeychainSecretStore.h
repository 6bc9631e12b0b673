#pragma once

// The system keyring as a SecretStore: the Secret Service of the session (D-Bus name
// org.freedesktop.secrets) through QtKeychain, under the service name "Quorrel".

#include "keyring/SecretStore.h"

#include <QString>
#include <chrono>

namespace quorrel {

inline constexpr char kKeyringService[] = "Quorrel";

class KeychainSecretStore : public SecretStore {
public:
    // Every keyring job gets at most timeout; a job that overruns it makes the store unavailable
    // for the rest of the copy's life, so a hung keyring costs one wait, not one per password.
    explicit KeychainSecretStore(QString service = QString::fromLatin1(kKeyringService),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A session bus is there and somebody owns org.freedesktop.secrets on it.
    bool available() override;
    SecretReading read(const std::string &key) override;
    bool write(const std::string &key, const std::string &value) override;
    bool remove(const std::string &key) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
    bool hung_ = false;
};

// The keyring store of this copy of the program, made on first use.
SecretStore &SystemSecretStore();

} // namespace quorrel
