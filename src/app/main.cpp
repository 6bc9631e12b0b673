// Program entry: the role comes from the command line (see app/CommandLine.h); every copy,
// main or worker, shows the same main window.

#include "app/Application.h"
#include "app/TfMain.h"
#include "dialogs/MessageBox.h"
#include "dialogs/TfCountTh.h"
#include "dialogs/TfError.h"
#include "dialogs/TfWizard.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"

#include <memory>
#include <unistd.h>

int main(int argc, char **argv) {
    // The web engine refuses to start as root with its sandbox on.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The web engine shares its OpenGL context with the widgets; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quorrel::Application app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(quorrel::kApplicationTitle));

    std::unique_ptr<quorrel::RegistryStore> store;
    try {
        store = std::make_unique<quorrel::RegistryStore>();
    } catch (const std::exception &e) {
        quorrel::MessageBox::show(QLatin1String(quorrel::kApplicationTitle), quorrel::fromCp1251(e.what()),
                                  QMessageBox::Critical);
        return 1;
    }

    const QStringList arguments = QCoreApplication::arguments();
    // Created in this order and kept for the life of the copy.
    quorrel::TfMain window(arguments, *store);
    quorrel::TfCountTh countTh;
    quorrel::TfError error(quorrel::ParseCommandLine(arguments).diagnostic);
    quorrel::TfWizard wizard;
    window.setForms(&countTh, &error, &wizard);
    QObject::connect(&window, &quorrel::TfMain::terminateRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    window.show();
    return app.exec();
}
