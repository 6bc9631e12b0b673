#pragma once

// A D-Bus session of the test's own, with or without a keyring on it: a private dbus-daemon
// that starts no service by itself, and, when asked, a gnome-keyring-daemon whose login keyring
// is made and unlocked with a password on its standard input. Children started with
// environment() see only this session (and a home of their own), never the user's.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace quorrel::test {

class PrivateSession {
public:
    enum class Keyring { None, Unlocked };

    // Path of gnome-keyring-daemon, or empty when it is not installed.
    static QString keyringDaemon();

    explicit PrivateSession(Keyring keyring);
    ~PrivateSession();
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    // Empty when the session is up; else what failed.
    const QString &failure() const { return failure_; }
    const QString &address() const { return address_; }
    // The process environment of a copy in this session.
    QProcessEnvironment environment() const;
    // The keyring stops answering while it keeps its name on the bus (SIGSTOP).
    bool freezeKeyring();
    // The configuration folder children get: what a library writes on its own lands there.
    QString configHome() const { return dir_.path() + QStringLiteral("/config"); }

private:
    bool startBus();
    bool startKeyring();

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QString failure_;
};

} // namespace quorrel::test
