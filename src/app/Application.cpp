/*
 * Catches any exception thrown while an event is delivered, so that only its handler ends. The
 * exception is shown in an error box, or written to the event log in the log folder when the copy
 * is unattended.
 */
#include "app/Application.h"

#include "core/EventLog.h"
#include "text/Cp1251.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

#include <exception>

namespace quorrel {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    // The desktop matches the windows to the installed entry and its icon by this name.
    setDesktopFileName(QStringLiteral(QUORREL_APP_ID));
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        report(e.what());
    } catch (...) {
        report(Cp1251("Непредвиденная ошибка"));
    }
    // A caught exception leaves the event unhandled, so false goes back to the toolkit.
    return false;
}

void Application::report(const std::string &message) {
    if (!unattendedLogFolder_.isEmpty()) {
        EventLog(unattendedLogFolder_).tryWrite(message);
        return;
    }
    MessageBox::show(QLatin1String(kApplicationTitle), FromCp1251(message), QMessageBox::Critical);
}

} // namespace quorrel
