/*
 * Runs a private D-Bus session for a test. The constructor makes subfolders in a temporary folder,
 * writes a bus configuration and starts dbus-daemon. Only when the bus gave an address and an
 * unlocked keyring is asked for does it start gnome-keyring-daemon on that bus, then wait until
 * the daemon owns the Secret Service name. The first failure ends start-up and stays in failure_.
 * environment() builds on address_, so it is meaningful only once the bus is up.
 */
#include "PrivateSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace quorrel::test {

namespace {

// Bound in milliseconds on each wait here: process start, bus address, password write, name watch
// and kill.
constexpr int kStartMs = 20000;

// A session bus that starts no service on demand (no <servicedir>), so a bus without a keyring
// stays without one, and lets every local connection own any name.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Waits after the kill so the child is gone before the temporary folder, the first member and so
// the last destroyed, is removed.
void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(kStartMs);
}

} // namespace

QString PrivateSession::keyringDaemon() {
    return QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
}

PrivateSession::PrivateSession(Keyring keyring) {
    // home, config, data and runtime become the child's HOME and XDG folders in environment(); bus
    // holds the socket that the configuration's listen address points at.
    for (const char *sub : {"home", "config", "data", "runtime", "bus"})
        QDir(dir_.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(dir_.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!startBus())
        return;
    if (keyring == Keyring::Unlocked)
        startKeyring();
}

PrivateSession::~PrivateSession() {
    stop(keyring_);
    stop(bus_);
}

bool PrivateSession::startBus() {
    const QString config = dir_.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    // %1 becomes the bus folder; unix:dir= lets the daemon make its socket there and report the
    // full address.
    const QByteArray text = QString::fromLatin1(kBusConfig).arg(dir_.path() + QStringLiteral("/bus")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        failure_ = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.close();
    bus_.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon a child that stop() can kill; --print-address=1 puts the address
    // alone on standard output, apart from the error text read on failure.
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    QDeadlineTimer deadline(kStartMs);
    // waitForReadyRead returns false on timeout or when the daemon exits, which ends the loop
    // early.
    while (!bus_.canReadLine() && !deadline.hasExpired())
        if (!bus_.waitForReadyRead(int(deadline.remainingTime())))
            break;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty())
        failure_ = QStringLiteral("dbus-daemon gave no address: ") + bus_.errorString() + QLatin1Char(' ') +
                   QString::fromUtf8(bus_.readAllStandardError());
    return failure_.isEmpty();
}

bool PrivateSession::startKeyring() {
    const QString daemon = keyringDaemon();
    keyring_.setProcessEnvironment(environment());
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring_.start(
        daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(kStartMs)) {
        failure_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    // The password of the login keyring it makes and unlocks; it reads up to the end of input.
    keyring_.write("session-password");
    // Closing the write channel gives the daemon end of input, which ends its read of the
    // password.
    keyring_.waitForBytesWritten(kStartMs);
    keyring_.closeWriteChannel();

    // Up once it owns the Secret Service name on the bus.
    const QString name = QStringLiteral("keyring-test-watch");
    bool owned = false;
    {
        // A named connection to the private address leaves the process's default session bus
        // unopened; the same name closes it at disconnectFromBus below.
        QDBusConnection watch = QDBusConnection::connectToBus(address_, name);
        QDeadlineTimer deadline(kStartMs);
        // Polls every 50 ms; a daemon that exits ends the wait at once, and an invalid reply
        // counts as not owned.
        while (!owned && !deadline.hasExpired() && keyring_.state() == QProcess::Running) {
            const QDBusReply<bool> reply = watch.interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
            owned = reply.isValid() && reply.value();
            if (!owned)
                QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (!owned)
        failure_ = QStringLiteral("gnome-keyring-daemon did not take org.freedesktop.secrets on the private bus");
    return owned;
}

QProcessEnvironment PrivateSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The desktop would make the keyring library pick a wallet of its own over the Secret Service.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_KEYRING_CONTROL",
                             "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("HOME"), dir_.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path() + QStringLiteral("/runtime"));
    return env;
}

bool PrivateSession::freezeKeyring() {
    // SIGSTOP halts the daemon without closing its bus connection, so its name stays registered
    // while calls to it get no answer; false when it is not running or the signal fails.
    return keyring_.state() == QProcess::Running && ::kill(pid_t(keyring_.processId()), SIGSTOP) == 0;
}

} // namespace quorrel::test
