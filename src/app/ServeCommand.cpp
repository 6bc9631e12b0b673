/*
 * Runs the worker host of a shared store. It checks once that the settings file is readable, then
 * builds a service that starts worker copies of this same executable. The event loop runs until
 * the service's done handler exits it. Each line the service writes goes both to the event log
 * and, time-stamped, to standard error.
 */
#include "app/ServeCommand.h"

#include "app/TerminationSignals.h"
#include "console/ConsoleRun.h"
#include "core/EventLog.h"
#include "host/ChildWorkerStarter.h"
#include "host/WorkerHostService.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string>

namespace quorrel {

namespace {

std::string SignalName(int signal) {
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
void PrintLine(const std::string &line) {
    const std::string stamped = FormatLogLine(QDateTime::currentDateTime(), line);
    // The stamped line is Windows-1251 text: it is turned into Unicode and printed as UTF-8.
    std::fputs((FromCp1251(stamped) + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int RunWorkerHost(const ServeRequest &request, RunBackend &backend, const QString &hostName, const QString &logFolder) {
    const EventLog log(logFolder);
    const WorkerHostService::Log writeLine = [&log](const std::string &line) {
        log.tryWrite(line);
        PrintLine(line);
    };
    // Every worker would end at once on it: said here, once, instead.
    if (!request.settingsFile.isEmpty() && !QFileInfo(request.settingsFile).isReadable()) {
        writeLine(Cp1251("Файл настроек ") + ToCp1251(request.settingsFile) + Cp1251(" не читается"));
        return kExitNotStarted;
    }

    ChildWorkerStarter starter(QCoreApplication::applicationFilePath());
    WorkerHostService service(backend, starter,
                              WorkerHostSettings{hostName, request.workers, request.storeAddress, request.settingsFile},
                              writeLine);
    service.setWhenDone([] { QCoreApplication::exit(0); });
    // A SIGTERM or SIGINT is logged by name and asks the service to end, rather than quitting the
    // event loop directly.
    EndOnTerminationSignals(QCoreApplication::instance(), [&](int signal) {
        writeLine(Cp1251("Получен сигнал ") + SignalName(signal));
        service.requestEnd();
    });
    // Queued for the event loop's first turn, so the service starts only once exec is running.
    QTimer::singleShot(0, QCoreApplication::instance(), [&service] { service.start(); });
    return QCoreApplication::exec();
}

} // namespace quorrel
