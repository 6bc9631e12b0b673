// Program entry: the role comes from the command line (see app/CommandLine.h); every copy,
// main or worker, shows the same main window.
//
// Automation hook: QUORREL_AUTORUN=<workers> (a whole number from 1) makes a main copy start a
// run with that many workers as soon as its window first becomes active, into the output folder
// stored as "ToDir", with the settings of tools.ini, and without any message box waiting for a
// user (the completion message goes to log.txt). Unset, nothing changes. Meant for whole-run
// tests and scripted runs; SIGTERM then closes the copy as its close box would.

#include "app/Application.h"
#include "core/CommandLine.h"
#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the window closes from the event loop.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end a copy through its window, as the close box does, so a main copy
// still tells its workers to stop and a worker leaves no file half-written.
void endOnTerminationSignals(quorrel::MainWindow &window, QObject *owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationPipe[0], &byte, 1);
        window.requestEnd();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The automation hook's worker count; 0 when unset or not a whole number from 1.
int automationWorkers(const quorrel::CommandLine &line) {
    if (line.role != quorrel::Role::Main)
        return 0;
    bool ok = false;
    const int workers = qEnvironmentVariableIntValue("QUORREL_AUTORUN", &ok);
    return ok && workers > 0 ? workers : 0;
}

} // namespace

int main(int argc, char **argv) {
    // The web engine refuses to start as root with its sandbox on.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The web engine shares its OpenGL context with the widgets; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quorrel::Application app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(quorrel::kApplicationTitle));

    const QStringList arguments = QCoreApplication::arguments();
    if (const QString unknown = quorrel::UnknownFirstArgument(arguments); !unknown.isEmpty()) {
        std::fputs(quorrel::UsageText(unknown).toUtf8().constData(), stderr);
        return 2;
    }

    const quorrel::CommandLine line = quorrel::ParseCommandLine(arguments);
    // Worker copies are this same executable, so they resolve the same files.
    const quorrel::ProgramPaths paths = quorrel::ResolveProgramPaths(QCoreApplication::applicationDirPath());
    const quorrel::EventLog log(paths.logFolder);
    if (line.role != quorrel::Role::Main || automationWorkers(line) > 0)
        app.setUnattended(paths.logFolder);
    std::unique_ptr<quorrel::RegistryStore> store;
    try {
        store = std::make_unique<quorrel::RegistryStore>();
    } catch (const std::exception &e) {
        // A worker copy, or a main copy under the automation hook, has nobody to answer a box:
        // the reason goes to the log and the copy ends, so whoever started it learns of it.
        log.tryWrite(e.what());
        if (line.role != quorrel::Role::Main || automationWorkers(line) > 0) {
            std::fputs((quorrel::fromCp1251(e.what()) + QLatin1Char('\n')).toUtf8().constData(), stderr);
            return 1;
        }
        quorrel::MessageBox::show(QLatin1String(quorrel::kApplicationTitle), quorrel::fromCp1251(e.what()),
                                  QMessageBox::Critical);
        return 1;
    }
    if (!store->openingNote().empty())
        log.tryWrite(store->openingNote());

    // Created in this order and kept for the life of the copy.
    quorrel::MainWindow window(arguments, *store, paths);
    quorrel::WorkerCountDialog workerCount;
    quorrel::MessageWindow messages(quorrel::ParseCommandLine(arguments).diagnostic);
    quorrel::WizardDialog wizard;
    window.setDialogs(&workerCount, &messages, &wizard);
    QObject::connect(&window, &quorrel::MainWindow::terminateRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    endOnTerminationSignals(window, &app);
    if (const int workers = automationWorkers(window.commandLine())) {
        quorrel::MessageBox::setTestMode(true); // every box answered with its first button
        window.enableAutomation(workers);
    }

    window.show();
    return app.exec();
}
