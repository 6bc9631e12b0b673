#include "app/Application.h"

#include "text/Cp1251.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

#include <exception>

namespace quorrel {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        MessageBox::show(QLatin1String(kApplicationTitle), fromCp1251(e.what()), QMessageBox::Critical);
    } catch (...) {
        MessageBox::show(QLatin1String(kApplicationTitle), QStringLiteral("Unknown error"), QMessageBox::Critical);
    }
    return false;
}

} // namespace quorrel
