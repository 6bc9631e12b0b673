#include "console/ServeCommand.h"

#include "console/ConsoleRun.h"
#include "console/TerminationSignals.h"
#include "core/EventLog.h"
#include "host/ChildWorkerStarter.h"
#include "host/WorkerHostService.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <string>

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

} // namespace

int RunWorkerHost(const ServeRequest &request, RunBackend &backend, const QString &hostName, const QString &logFolder,
                  const QString &workerProgram) {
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

    ChildWorkerStarter starter(workerProgram.isEmpty() ? QCoreApplication::applicationFilePath() : workerProgram);
    WorkerHostService service(backend, starter,
                              WorkerHostSettings{hostName, request.workers, request.storeAddress, request.settingsFile},
                              writeLine);
    service.setWhenDone([] { QCoreApplication::exit(0); });
    // The notifier goes with the service it ends.
    QObject signalOwner;
    EndOnTerminationSignals(&signalOwner, [&](int signal) {
        writeLine(Cp1251("Получен сигнал ") + signalName(signal));
        service.requestEnd();
    });
    QTimer::singleShot(0, QCoreApplication::instance(), [&service] { service.start(); });
    return QCoreApplication::exec();
}

} // namespace quorrel
