#pragma once

// Where a shared store lives, as the user writes it on the command line or in the settings:
//     postgresql://USER@HOST[:PORT]/DATABASE[?sslmode=MODE&connect_timeout=SECONDS]
// The password is never part of it: an address is shown, logged and kept in settings files, so
// the password comes from QUORREL_STORE_PASSWORD, the keyring or a .pgpass file instead.

#include <QString>

namespace quorrel {

struct StoreAddress {
    static constexpr int kDefaultPort = 5432;
    // libpq waits forever by default; a copy starting against a server that does not answer
    // should tell the user within seconds.
    static constexpr int kDefaultConnectTimeout = 10;

    QString user;
    QString host;
    int port = kDefaultPort;
    QString database;
    QString sslMode = QStringLiteral("prefer"); // TLS when the server offers it
    int connectTimeout = kDefaultConnectTimeout;

    // The address as the user may be shown it (no secret is ever in it).
    QString display() const;
    // The QPSQL driver's connect options ("sslmode=...;connect_timeout=...").
    QString connectOptions() const;
};

// Throws quorrel::Error (Russian, Windows-1251) saying what is wrong with the text: another
// scheme, a password in it, no user, host or database, a bad port, an unknown or bad option.
// The message never repeats the text itself, which may hold a password.
StoreAddress ParseStoreAddress(const QString &text);

} // namespace quorrel
