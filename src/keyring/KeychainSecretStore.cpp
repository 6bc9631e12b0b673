#include "keyring/KeychainSecretStore.h"

#include "text/Cp1251.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <functional>
#include <utility>

namespace quorrel {

namespace {

const char kSecretServiceName[] = "org.freedesktop.secrets";

// Without an address the D-Bus libraries try the per-user socket and then start a bus of their
// own through X11; a bus started that way has no keyring, so it is not worth starting.
bool sessionBusConceivable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

bool KeychainSecretStore::available() {
    if (hung_ || !sessionBusConceivable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(QLatin1String(kSecretServiceName));
    return owned.isValid() && owned.value();
}

namespace {

// Runs the job to its end or to the timeout, whichever comes first, in a local event loop that
// leaves the user's input waiting. True when it finished in time; its error is then in job.
// A job that overruns goes on alone and deletes itself when it ends.
bool runJob(QKeychain::Job *job, std::chrono::milliseconds timeout, const std::function<void(QKeychain::Job &)> &done) {
    job->setAutoDelete(true);
    // Never a plain-text file of the library's own in place of the keyring.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *ended) {
        finished = true;
        done(*ended);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

} // namespace

SecretReading KeychainSecretStore::read(const std::string &key) {
    SecretReading reading;
    reading.outcome = SecretReading::Outcome::Failed;
    if (!available())
        return reading;
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(QString::fromUtf8(key.data(), qsizetype(key.size())));
    const bool finished = runJob(job, timeout_, [&](QKeychain::Job &ended) {
        // Only "no such entry" says that nothing is kept; any other error (a locked keyring the
        // user did not open, a broken bus) says nothing about it.
        if (ended.error() == QKeychain::NoError) {
            reading.outcome = SecretReading::Outcome::Found;
            reading.value = ToCp1251(static_cast<QKeychain::ReadPasswordJob &>(ended).textData());
        } else if (ended.error() == QKeychain::EntryNotFound) {
            reading.outcome = SecretReading::Outcome::Missing;
        }
    });
    hung_ = !finished;
    return reading;
}

bool KeychainSecretStore::write(const std::string &key, const std::string &value) {
    if (!available())
        return false;
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(QString::fromUtf8(key.data(), qsizetype(key.size())));
    job->setTextData(FromCp1251(value));
    bool written = false;
    const bool finished = runJob(job, timeout_,
                                 [&](QKeychain::Job &ended) { written = ended.error() == QKeychain::NoError; });
    hung_ = !finished;
    return written;
}

bool KeychainSecretStore::remove(const std::string &key) {
    if (!available())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(QString::fromUtf8(key.data(), qsizetype(key.size())));
    bool removed = false;
    const bool finished = runJob(job, timeout_, [&](QKeychain::Job &ended) {
        removed = ended.error() == QKeychain::NoError || ended.error() == QKeychain::EntryNotFound;
    });
    hung_ = !finished;
    return removed;
}

SecretStore &SystemSecretStore() {
    static KeychainSecretStore store;
    return store;
}

} // namespace quorrel
