/*
 * Writes an unwatched copy's messages, failures and waits to the log in its log folder, and
 * notices only in diagnostic mode; it asks no folder, and quitting waits for the message loop.
 */
#include "host/LogClient.h"

#include "core/EventLog.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorrel {

bool LogClient::pickFolder(QString &folder) {
    (void)folder;
    return false;
}

void LogClient::showMessage(const std::string &text) { EventLog(logFolder_).tryWrite(text); }

void LogClient::reportFailure(const std::string &message) { EventLog(logFolder_).tryWrite(message); }

void LogClient::showNotice(const std::string &heading, const std::string &detail) {
    if (diagnostic_)
        EventLog(logFolder_).tryWrite(heading + " " + detail);
}

void LogClient::tellWait(const std::string &line) { EventLog(logFolder_).tryWrite(line); }

void LogClient::quitApplication() {
    // Queued, so the copy quits only once control is back in its outermost message loop, not
    // inside the caller.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace quorrel
