/*
 * Runs the site check from the terminal. prepare puts the community and the sign-in into the
 * host's settings, or refuses with an exit status. begin runs a SiteCheck from the event loop and
 * passes its status to QCoreApplication::exit. onSignal either ends the loop at once or asks the
 * running check to stop, and it shares signal_ and running_ with begin. As SiteCheckOutput it
 * prints check lines to standard output and start failures to standard error and the event log; as
 * RunClient it asks nothing.
 */
#include "console/ConsoleSiteCheck.h"

#include "console/ConsoleRun.h"
#include "console/MessageLines.h"
#include "core/EventLog.h"
#include "host/RunHost.h"
#include "host/RunMachinery.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace quorrel {

ConsoleSiteCheck::ConsoleSiteCheck(RunHost &host, CheckRequest request) : host_(host), request_(std::move(request)) {}

// Used when prepare cannot go on: the reason goes to standard error in UTF-8 and to the event log
// in Windows-1251, and the status is kExitNotStarted.
int ConsoleSiteCheck::refuse(const QString &why) {
    std::fprintf(stderr, "quorrel: %s\n", why.toUtf8().constData());
    EventLog(host_.runState().logFolder).tryWrite(ToCp1251(why));
    return kExitNotStarted;
}

int ConsoleSiteCheck::prepare() {
    // Settings that could not be read stop the check before the host's settings are touched.
    if (!host_.unreadableSettings().empty())
        return refuse(MessageAsOneLine(host_.unreadableSettings()));
    MainSettings s = host_.settings();
    s.community = ToCp1251(request_.community);
    if (request_.login) {
        QString password;
        if (!CommandLinePassword(*request_.login, s, password))
            return refuse(QStringLiteral("нет пароля для входа %1: задайте его в переменной окружения "
                                         "QUORREL_PASSWORD или запустите команду в терминале, чтобы ввести его.")
                              .arg(*request_.login));
        s.login = ToCp1251(*request_.login);
        s.password = ToCp1251(password);
    }
    // Reached only when a password was found or no login was asked for, so a refused start leaves
    // the host's settings unchanged.
    host_.replaceSettings(s);
    return 0;
}

void ConsoleSiteCheck::showMessage(const std::string &text) { EventLog(host_.runState().logFolder).tryWrite(text); }

void ConsoleSiteCheck::quitApplication() {
    // Queued, so the loop quits only after the current event has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void ConsoleSiteCheck::reportFailure(const std::string &text) {
    EventLog(host_.runState().logFolder).tryWrite(text);
    std::fprintf(stderr, "quorrel: %s\n", MessageAsOneLine(text).toUtf8().constData());
}

void ConsoleSiteCheck::line(const QString &text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void ConsoleSiteCheck::cannotStart(const QString &why) {
    std::fprintf(stderr, "quorrel: %s\n", why.toUtf8().constData());
    EventLog(host_.runState().logFolder).tryWrite(ToCp1251(why));
}

void ConsoleSiteCheck::begin() {
    host_.beginMain(); // a bad proxy port is said
    // A signal that came during beginMain skips the check, and this status already holds it.
    int status = 128 + signal_;
    if (signal_ == 0) {
        running_ = true;
        SiteCheckOutput &output = *this;
        check_.emplace(host_, request_.community, output);
        status = check_->run();
        running_ = false;
    }
    // A signal taken while the check ran outranks the check's own status.
    if (signal_ != 0)
        status = 128 + signal_;
    else if (status == SiteCheck::kStopped)
        status = kExitNotComplete; // stopped by nobody in the terminal: not all was checked
    // The exit is posted for the next pass of the event loop instead of being made from inside
    // begin.
    QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
}

void ConsoleSiteCheck::onSignal(int signal) {
    // Only the first signal is acted on.
    if (signal_ != 0)
        return;
    signal_ = signal;
    // Before or after the check there is nothing to stop, so the loop ends at once; during the
    // check, begin sets the status.
    if (!running_) {
        QCoreApplication::exit(128 + signal);
        return;
    }
    // The list builders and the harvest ask it between pages; what follows is not checked.
    host_.run().stopRequest().request();
}

} // namespace quorrel
