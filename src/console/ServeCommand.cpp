#include "console/ServeCommand.h"

#include "console/ConsoleRun.h"
#include "console/TerminationSignals.h"
#include "core/EventLog.h"
#include "core/SecretHandoff.h"
#include "host/ChildWorkerStarter.h"
#include "host/WorkerHostService.h"
#include "keyring/KeychainSecretStore.h"
#include "keyring/SettingsPasswords.h"
#include "store/PostgresStore.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

namespace {

std::string signalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return std::to_string(signal);
    }
}

// Standard error is the journal under systemd, or the terminal of whoever started the host.
void printLine(const std::string &line) {
    const std::string stamped = FormatLogLine(QDateTime::currentDateTime(), line);
    std::fputs((FromCp1251(stamped) + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// The passwords the workers get: the settings file's, as a main copy reads them, or the user's
// own from the environment. Nothing, with the reason logged, when the file cannot be read.
std::optional<MainSettings> workerPasswords(const QString &settingsFile, const EventLog &log,
                                            const WorkerHostService::Log &writeLine) {
    MainSettings passwords;
    try {
        std::vector<std::string> warnings;
        if (const std::optional<MainSettings> loaded = LoadSettings(settingsFile, SystemSecretStore(), log, &warnings))
            passwords = *loaded;
        for (const std::string &warning : warnings)
            printLine(warning); // the log gets them from each worker, which reads the file too
    } catch (const SettingsReadError &e) {
        writeLine(e.what() + Cp1251(" Исправьте файл и запустите узел снова."));
        return std::nullopt;
    }
    if (const std::optional<std::string> password = PasswordFromEnvironment(kPasswordVariable))
        passwords.password = *password;
    if (const std::optional<std::string> password = PasswordFromEnvironment(kProxyPasswordVariable))
        passwords.proxyPassword = *password;
    return passwords;
}

} // namespace

int RunWorkerHost(const ServeRequest &request, const HostStoreOpener &openStore, const QString &hostName,
                  const QString &logFolder, const QString &programSettingsFile, const QString &workerProgram) {
    const EventLog log(logFolder);
    const WorkerHostService::Log writeLine = [&log](const std::string &line) {
        log.tryWrite(line);
        printLine(line);
    };
    // The address goes on every worker's command line, which any user of the machine can read.
    if (!QUrl(request.storeAddress).password().isEmpty()) {
        writeLine(Cp1251("Пароль в адресе общего хранилища не указывается: он берется из переменной "
                         "QUORREL_STORE_PASSWORD, связки ключей или файла ~/.pgpass"));
        return kExitNotStarted;
    }
    // Every worker would end at once on it: said here, once, instead.
    if (!request.settingsFile.isEmpty() && !QFileInfo(request.settingsFile).isReadable()) {
        writeLine(Cp1251("Файл настроек ") + ToCp1251(request.settingsFile) + Cp1251(" не читается"));
        return kExitNotStarted;
    }

    const std::optional<MainSettings> passwords = workerPasswords(
        request.settingsFile.isEmpty() ? programSettingsFile : request.settingsFile, log, writeLine);
    if (!passwords)
        return kExitNotStarted;

    ChildWorkerStarter starter(workerProgram.isEmpty() ? QCoreApplication::applicationFilePath() : workerProgram);
    starter.setSecrets(EncodeSecretHandoff(*passwords));
    std::unique_ptr<WorkerHostService> service;
    // A host started with the machine may come up before the server does (both rebooted after a
    // power cut): it waits as it would for a server gone mid-run.
    QTimer retry;
    retry.setSingleShot(true);
    retry.setInterval(static_cast<int>(WorkerHostService::kStoreRetryMs));
    bool waiting = false;
    const auto connectAndServe = [&] {
        try {
            RunBackend &backend = openStore();
            if (waiting)
                writeLine(Cp1251("Связь с общим хранилищем восстановлена"));
            service = std::make_unique<WorkerHostService>(
                backend, starter,
                WorkerHostSettings{hostName, request.workers, request.storeAddress, request.settingsFile}, writeLine);
            service->setWhenDone([] { QCoreApplication::exit(0); });
            service->start();
        } catch (const StoreUnreachable &e) {
            if (!waiting)
                writeLine(std::string(e.what()) + Cp1251(" Рабочий узел ждет хранилище и пробует снова каждые ") +
                          std::to_string(WorkerHostService::kStoreRetryMs / 1000) + Cp1251(" с"));
            waiting = true;
            retry.start();
        } catch (const std::exception &e) {
            // A server that answers and refuses (password, user, database) will not change its mind.
            writeLine(e.what());
            QCoreApplication::exit(kExitNotStarted);
        }
    };
    retry.callOnTimeout(connectAndServe);
    // The notifier goes with the service it ends.
    QObject signalOwner;
    EndOnTerminationSignals(&signalOwner, [&](int signal) {
        writeLine(Cp1251("Получен сигнал ") + signalName(signal));
        if (service) {
            service->requestEnd();
            return;
        }
        retry.stop();
        writeLine(Cp1251("Рабочий узел завершен"));
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, QCoreApplication::instance(), connectAndServe);
    return QCoreApplication::exec();
}

} // namespace quorrel
