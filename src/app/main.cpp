// Program entry: the role comes from the command line (see core/CommandLine.h); every copy,
// main or worker, builds the run host (host/RunHost.h) over the web engine and attaches its
// client: the main window for a main copy, the log for a worker copy, the terminal for
// "quorrel collect ..." (see console/ConsoleRun.h) and "quorrel check ..." (see console/ConsoleSiteCheck.h).
// Only the main window's copy builds a window; the others start their work explicitly once the
// host is ready. "--help" and "--version" only print. "quorrel serve ..." builds no run host: it
// is the worker host of a shared store (see console/ServeCommand.h).

#include "app/Application.h"
#include "console/ConsoleRun.h"
#include "console/ConsoleSiteCheck.h"
#include "console/ServeCommand.h"
#include "console/TerminationSignals.h"
#include "core/CollectCommand.h"
#include "core/CommandLine.h"
#include "core/EventLog.h"
#include "core/Process.h"
#include "core/ProgramPaths.h"
#include "core/RunSettingsFolder.h"
#include "core/WorkerNote.h"
#include "engine/WebEngineBrowser.h"
#include "host/RunHost.h"
#include "host/SharedStore.h"
#include "keyring/KeychainSecretStore.h"
#include "site/NoBrowser.h"
#include "store/RegistryStore.h"
#include "store/RunBackend.h"
#include "text/Cp1251.h"
#include "ui/EngineBrowser.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

void print(std::FILE *stream, const QString &text) { std::fputs(text.toUtf8().constData(), stream); }

// Answers --help, --version and a bad "collect" command; -1 when the program is to run.
// A run from the terminal prints its own lines only: the toolkit's and the engine's notes
// (graphics back ends, sandbox, platform) would bury them.
void keepToolkitNotesOffTheTerminal() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
    });
}

int answerWithoutRunning(const quorrel::ProgramCommand &command) {
    using quorrel::CommandKind;
    switch (command.kind) {
    case CommandKind::Help:
        print(stdout, quorrel::CollectUsageText());
        return 0;
    case CommandKind::Version:
        print(stdout,
              QLatin1String(quorrel::kApplicationTitle) + QLatin1Char(' ') + quorrel::GetExeVersion() +
                  QLatin1Char('\n') +
                  quorrel::ProgramPathsText(quorrel::ResolveProgramPaths(
                      QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -2))));
        return 0;
    case CommandKind::Invalid:
        print(stderr,
              QStringLiteral("quorrel: ") + command.problem + QStringLiteral("\n\n") + quorrel::CollectUsageText());
        return quorrel::kExitBadCommand;
    case CommandKind::Window:
    case CommandKind::Collect:
    case CommandKind::Check:
    case CommandKind::Serve:
        break;
    }
    return -1;
}

// QUORREL_WIDGET_CENSUS=FILE: on its way out a copy appends a line to FILE, "what pid: the
// classes of its top-level widgets", so that whoever runs it can see which copies built a
// window (the browser's view of every copy is one of them, shown nowhere without a window).
void takeWidgetCensus(const char *copy) {
    const QString path = qEnvironmentVariable("QUORREL_WIDGET_CENSUS");
    if (path.isEmpty())
        return;
    QStringList classes;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        classes << QLatin1String(widget->metaObject()->className());
    classes.sort();
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write(QStringLiteral("%1 %2: %3\n")
                   .arg(QLatin1String(copy))
                   .arg(QCoreApplication::applicationPid())
                   .arg(classes.join(QLatin1Char(' ')))
                   .toUtf8());
}

// "quorrel serve": the worker host of the shared store, named as its settings file says.
int serveSharedStore(const quorrel::ServeRequest &request, const quorrel::ProgramPaths &paths) {
    const QString settingsFile = request.settingsFile.isEmpty() ? paths.settingsFile : request.settingsFile;
    const QString hostName = quorrel::ThisHostName(
        quorrel::ToCp1251(quorrel::ReadStoreSettings(settingsFile).hostName));
    std::unique_ptr<quorrel::SharedStore> shared;
    const quorrel::HostStoreOpener openStore = [&]() -> quorrel::RunBackend & {
        shared = std::make_unique<quorrel::SharedStore>(request.storeAddress, quorrel::SharedStoreRole::Host, hostName,
                                                        QString(), &quorrel::SystemSecretStore(), paths.logFolder);
        return shared->backend();
    };
    return quorrel::RunWorkerHost(request, openStore, hostName, paths.logFolder, paths.settingsFile);
}

// The shared store's address for this copy: a claiming worker's from its command line, a run
// from the terminal's from --store, else the settings file's; empty: this machine's own store.
QString sharedStoreAddress(const quorrel::ProgramCommand &command, const quorrel::CommandLine &line,
                           const QString &settingsFile) {
    if (!line.storeAddress.isEmpty())
        return line.storeAddress;
    if (line.role != quorrel::Role::Main || command.kind == quorrel::CommandKind::Check ||
        (command.kind == quorrel::CommandKind::Collect && command.collect.apiSource))
        return QString();
    return quorrel::ReadStoreSettings(settingsFile).address;
}

} // namespace

int main(int argc, char **argv) {
    // Under a file-size limit (ulimit -f) a write past it would end the copy by SIGXFSZ, with no
    // word and nothing saved; ignored, the write fails with EFBIG and is reported as any other.
    // Worker copies inherit the setting, and set it again themselves.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const quorrel::ProgramCommand command = quorrel::ParseProgramCommand(rawArguments);
    if (const int status = answerWithoutRunning(command); status >= 0)
        return status;
    const bool check = command.kind == quorrel::CommandKind::Check;
    const bool fromTerminal = command.kind == quorrel::CommandKind::Collect || check;
    const bool serve = command.kind == quorrel::CommandKind::Serve;
    // A run from the terminal shows no window and needs no display, nor do its workers; nor does
    // a worker host.
    if (fromTerminal || serve) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        keepToolkitNotesOffTheTerminal();
    }

    // The web engine refuses to start as root with its sandbox on.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    quorrel::SetEngineMemorySwitches();
    // The web engine shares its OpenGL context with the widgets; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quorrel::Application app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(quorrel::kApplicationTitle));

    const QStringList arguments = QCoreApplication::arguments();
    if (serve) {
        // A worker host starts no web engine and uses no store of this machine: its workers do.
        const quorrel::ProgramPaths paths = quorrel::ResolveProgramPaths(QCoreApplication::applicationDirPath());
        app.setUnattended(paths.logFolder);
        return serveSharedStore(command.serve, paths);
    }

    const quorrel::CommandLine line = quorrel::ParseCommandLine(arguments);
    // The run settings a killed main copy left behind (its workers have read them at their start).
    if (line.role == quorrel::Role::Main)
        quorrel::RemoveStaleRunSettingsFolders(QDir::tempPath());
    // Worker copies are this same executable, so they resolve the same files.
    const quorrel::ProgramPaths paths = quorrel::ResolveProgramPaths(QCoreApplication::applicationDirPath());
    const quorrel::EventLog log(paths.logFolder);
    const bool unattended = line.role != quorrel::Role::Main || fromTerminal;
    if (unattended)
        app.setUnattended(paths.logFolder);
    std::unique_ptr<quorrel::RegistryStore> store;
    try {
        store = std::make_unique<quorrel::RegistryStore>();
    } catch (const std::exception &e) {
        // A worker copy, or a run from the terminal, has nobody to answer a box: the reason goes
        // to the log and standard error, and the copy ends, so whoever started it learns of it.
        log.tryWrite(e.what());
        if (unattended) {
            std::fputs(
                (QStringLiteral("quorrel: ") + quorrel::FromCp1251(e.what()) + QLatin1Char('\n')).toUtf8().constData(),
                stderr);
            return fromTerminal ? quorrel::kExitNotStarted : 1;
        }
        quorrel::MessageBox::show(QLatin1String(quorrel::kApplicationTitle), quorrel::FromCp1251(e.what()),
                                  QMessageBox::Critical);
        return 1;
    }
    if (!store->openingNote().empty())
        log.tryWrite(store->openingNote());

    // A run shared with worker hosts on other machines keeps its protocol on their common server.
    const QString settingsFile = line.settingsFile.isEmpty() ? paths.settingsFile : line.settingsFile;
    std::unique_ptr<quorrel::SharedStore> shared;
    if (const QString address = sharedStoreAddress(command, line, settingsFile); !address.isEmpty()) {
        try {
            shared = std::make_unique<quorrel::SharedStore>(
                address,
                line.role == quorrel::Role::ClaimWorker ? quorrel::SharedStoreRole::Worker
                                                        : quorrel::SharedStoreRole::MainCopy,
                quorrel::ThisHostName(quorrel::ToCp1251(quorrel::ReadStoreSettings(settingsFile).hostName)), line.runId,
                &quorrel::SystemSecretStore(), paths.logFolder);
        } catch (const std::exception &e) {
            const std::string message =
                quorrel::Cp1251("Общее хранилище недоступно: ") + e.what() +
                quorrel::Cp1251(" Проверьте адрес (--store или [store] address в настройках), сервер и пароль "
                                "(QUORREL_STORE_PASSWORD, связка ключей или ~/.pgpass).");
            log.tryWrite(message);
            if (line.role == quorrel::Role::ClaimWorker)
                quorrel::LeaveWorkerNote(quorrel::Cp1251("поток не подключился к общему хранилищу: ") + e.what());
            if (unattended) {
                std::fputs((QStringLiteral("quorrel: ") + quorrel::FromCp1251(message) + QLatin1Char('\n'))
                               .toUtf8()
                               .constData(),
                           stderr);
                return fromTerminal ? quorrel::kExitNotStarted : 1;
            }
            // The window opens on this machine's own store, so the setting can be mended there.
            quorrel::MessageBox::show(QLatin1String(quorrel::kApplicationTitle), quorrel::FromCp1251(message),
                                      QMessageBox::Warning);
        }
    }

    // A terminal run through the site's API loads no page: no web engine is started for it.
    const bool apiOnly = command.kind == quorrel::CommandKind::Collect && command.collect.apiSource;
    const quorrel::RunHost::BrowserFactory noBrowser = [](quorrel::MessagePump &, quorrel::Reporter &, int) {
        return quorrel::HostBrowser{std::make_unique<quorrel::NoBrowser>(), {}};
    };
    quorrel::RunHost host(line, *store, paths,
                          apiOnly ? noBrowser : quorrel::RunHost::BrowserFactory(quorrel::MakeEngineBrowser),
                          shared ? &shared->backend() : nullptr);
    if (shared)
        host.setSharedStoreAddress(shared->address(), shared->hostName());
    // A copy without a window ends when its work does, not when a window closes.
    if (fromTerminal || line.role != quorrel::Role::Main)
        QApplication::setQuitOnLastWindowClosed(false);

    if (check) {
        quorrel::ConsoleSiteCheck siteCheck(host, command.check);
        if (const int status = siteCheck.prepare(); status != 0)
            return status;
        host.setClient(&siteCheck);
        quorrel::EndOnTerminationSignals(&app, [&siteCheck](int signal) { siteCheck.onSignal(signal); });
        QTimer::singleShot(0, &app, [&siteCheck] { siteCheck.begin(); });
        const int status = app.exec();
        takeWidgetCensus("check");
        host.setClient(nullptr);
        return status;
    }
    if (command.kind == quorrel::CommandKind::Collect) {
        quorrel::ConsoleRun console(host, command.collect);
        if (const int status = console.prepare(); status != 0)
            return status;
        host.setClient(&console);
        quorrel::EndOnTerminationSignals(&app, [&console](int signal) { console.onSignal(signal); });
        QTimer::singleShot(0, &app, [&console] { console.begin(); });
        const int status = app.exec();
        takeWidgetCensus("collect");
        host.setClient(nullptr);
        return status;
    }
    if (line.role != quorrel::Role::Main) {
        // A worker copy: its notices go to the log; it starts harvesting the kind its role names.
        quorrel::EndOnTerminationSignals(&app, [&host](int) { host.requestEnd(); });
        QTimer::singleShot(0, &app, [&host] {
            if (!host.beginWorker())
                host.client().quitApplication(); // nothing is harvested
        });
        const int status = app.exec();
        takeWidgetCensus("worker");
        return status;
    }

    // Created in this order and kept for the life of the copy.
    quorrel::MainWindow window(host);
    quorrel::WorkerCountDialog workerCount;
    quorrel::MessageWindow messages(line.diagnostic);
    quorrel::WizardDialog wizard;
    window.setDialogs(&workerCount, &messages, &wizard);
    QObject::connect(&window, &quorrel::MainWindow::terminateRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    quorrel::EndOnTerminationSignals(&app, [&window](int) { window.requestEnd(); });
    window.show();
    const int status = app.exec();
    takeWidgetCensus("window");
    return status;
}
