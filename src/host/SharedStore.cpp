#include "host/SharedStore.h"

#include "core/EventLog.h"
#include "core/IniFile.h"
#include "core/Process.h"
#include "keyring/SecretStore.h"
#include "store/PostgresRunBackend.h"
#include "store/PostgresStore.h"
#include "store/StoreAddress.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace quorrel {

namespace {

// How long an item stays with a worker that no longer beats: a machine that died or froze gives
// its items back after this. Shortened by the tests.
constexpr int kDefaultLeaseSeconds = 60;

int leaseSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUORREL_LEASE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : kDefaultLeaseSeconds;
}

QString storePassword(SecretStore *keyring) {
    if (qEnvironmentVariableIsSet("QUORREL_STORE_PASSWORD"))
        return qEnvironmentVariable("QUORREL_STORE_PASSWORD");
    if (keyring && keyring->available()) {
        const SecretReading reading = keyring->read(kStorePasswordKey);
        if (reading.outcome == SecretReading::Outcome::Found)
            return FromCp1251(reading.value);
    }
    return QString(); // libpq looks in ~/.pgpass
}

QString mainCopyHome() {
    // The scope of the per-user SQLite store, whose one run at a time the shared store keeps per
    // home: the user on the machine, and the configuration folder that store lives in when it is
    // not the user's usual one (two homes of one user on one machine, as copies with their own
    // XDG folders have). The usual folder adds nothing, so a home keeps the runs, folder and
    // joined-file records it had under the plain "user@machine".
    QString home = qEnvironmentVariable("USER", QStringLiteral("user")) + QLatin1Char('@') +
                   QSysInfo::machineHostName();
    const QString config = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (config != QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config")))
        home += QLatin1Char(':') + config;
    return home;
}

} // namespace

QString ThisHostName(const std::string &configured) {
    const QString name = FromCp1251(configured).trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

SharedStore::SharedStore(const QString &address, SharedStoreRole role, const QString &hostName, const QString &runId,
                         SecretStore *keyring, const QString &logFolder)
    : address_(address), hostName_(hostName.isEmpty() ? QSysInfo::machineHostName() : hostName) {
    const StoreAddress parsed = ParseStoreAddress(address);
    PostgresStore::NoticeSink notices;
    if (!logFolder.isEmpty())
        notices = [logFolder](const std::string &notice) {
            EventLog(logFolder).tryWrite(Cp1251("Сообщение сервера общего хранилища: ") + notice);
        };
    store_ = std::make_unique<PostgresStore>(parsed, storePassword(keyring), std::move(notices));
    PostgresRunBackend::Options options;
    if (role == SharedStoreRole::MainCopy)
        options.home = mainCopyHome();
    options.host = hostName_;
    options.holder = hostName_ + QLatin1Char('/') + FormatProcessStamp(CurrentProcessStamp());
    options.leaseSeconds = leaseSeconds();
    backend_ = std::make_unique<PostgresRunBackend>(*store_, options);
    if (role == SharedStoreRole::Worker) {
        if (runId.isEmpty())
            throw Error(Cp1251("Поток общего хранилища запущен без сбора (--run)."));
        backend_->bindRun(runId);
    }
}

SharedStore::~SharedStore() = default;

RunBackend &SharedStore::backend() { return *backend_; }

StoreSettings ReadStoreSettings(const QString &settingsFile) {
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const IniFile ini = IniFile::fromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return {FromCp1251(ini.readString("store", "address", "")).trimmed(),
            FromCp1251(ini.readString("store", "host", "")).trimmed()};
}

} // namespace quorrel
