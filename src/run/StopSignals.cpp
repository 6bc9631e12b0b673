#include "run/StopSignals.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "run/ProgressMonitor.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"

#include <exception>
#include <string>

namespace quorrel {

StopSignals::StopSignals(RunContext &context, bool mainCopy, ProgressMonitor *monitor, WorkerLauncher *launcher)
    : c_(context), mainCopy_(mainCopy), monitor_(monitor), launcher_(launcher) {
    if (!mainCopy_)
        watch_.emplace(c_.protocol);
}

void StopSignals::prepareToClose() {
    c_.pump.processPendingMessages();
    c_.site.endLoadMore();
    c_.session.closing = true;
    if (mainCopy_) {
        if (monitor_)
            monitor_->stop();
        try {
            c_.window.saveSettings();
        } catch (const std::exception &e) {
            // The stop request matters more than the settings: report, then go on.
            c_.reporter.reportFailure(Cp1251("Настройки не сохранены: ") + e.what());
        }
        c_.pump.processPendingMessages();
    }
    // Only the copy whose run is under way stops it: a second, idle main copy closing must not
    // stop the workers of another.
    if (mainCopy_ && runsWorkers()) {
        try {
            c_.protocol.requestStop();
        } catch (const std::exception &e) {
            // The workers of this run would not hear of the stop: end them directly.
            std::string message = Cp1251("Сигнал остановки не записан: ") + e.what();
            if (launcher_) {
                launcher_->endAll();
                message += Cp1251("\r\nПотоки этого сбора завершены.");
            }
            c_.reporter.reportFailure(message);
        }
    }
    // In a worker too: its page is blanked below, and the harvest under way would save what is
    // left of it and mark the item done. Stopped instead, it and the items after it stay pending.
    c_.stop.request();
    c_.pump.processPendingMessages();
    c_.pump.processPendingMessages();
    try {
        c_.site.blankPage();
    } catch (...) {
        // The window closes all the same.
    }
}

bool StopSignals::runsWorkers() {
    if (c_.session.monitoring)
        return true;
    try {
        return launcher_ && launcher_->anyRunning();
    } catch (...) {
        return true; // unsure: stopping them is the safe side
    }
}

bool StopSignals::checkStopRequest() {
    RunWatch::Verdict verdict = RunWatch::Verdict::GoesOn;
    try {
        if (watch_)
            verdict = watch_->check();
        else if (c_.protocol.isStopRequested())
            verdict = RunWatch::Verdict::StopRequested;
    } catch (...) {
        return false;
    }
    if (verdict == RunWatch::Verdict::GoesOn)
        return false;
    if (!goingNoted_) {
        goingNoted_ = true;
        if (const std::string note = RunWatchNote(verdict); !note.empty())
            EventLog(c_.state.logFolder).tryWrite(note);
    }
    c_.stop.request();
    c_.window.quitApplication();
    return true;
}

} // namespace quorrel
