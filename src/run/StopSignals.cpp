#include "run/StopSignals.h"

#include "core/Host.h"
#include "core/Reporter.h"
#include "run/RunSite.h"
#include "run/RunWindow.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <exception>
#include <string>

namespace quorrel {

namespace {

constexpr int kSilentSecondsOutsideRun = 30;

const QString &killallName() {
    static const QString name = QStringLiteral("killall");
    return name;
}
const QString &heartbeatName() {
    static const QString name = QStringLiteral("is_run");
    return name;
}

} // namespace

StopSignals::StopSignals(RunContext &context, bool mainCopy, WorkerLauncher *launcher)
    : c_(context), mainCopy_(mainCopy), launcher_(launcher) {}

bool StopSignals::FormCloseQuery() {
    c_.pump.processPendingMessages();
    c_.window.stopLoadMorePulse();
    c_.session.closing = true;
    if (mainCopy_) {
        c_.window.setMonitorRunning(false);
        try {
            c_.window.saveSettings();
        } catch (const std::exception &e) {
            // The stop request matters more than the settings: report, then go on.
            c_.reporter.writeLog(Cp1251("Настройки не сохранены: ") + e.what());
        }
        c_.pump.processPendingMessages();
        try {
            c_.store.WriteRegValue(QLatin1String(kVendor), QLatin1String(kSharedKey), killallName(), 1);
        } catch (const std::exception &e) {
            // The workers of this run would not hear of the stop: end them directly.
            std::string message = Cp1251("Сигнал остановки не записан: ") + e.what();
            if (launcher_) {
                launcher_->endAll();
                message += Cp1251("\r\nПотоки этого сбора завершены.");
            }
            c_.reporter.writeLog(message);
        }
    }
    // In a worker too: its page is blanked below, and the harvest under way would save what is
    // left of it and mark the item done. Stopped instead, it and the items after it stay pending.
    c_.tag = RunContext::kStopTag;
    c_.pump.processPendingMessages();
    c_.pump.processPendingMessages();
    try {
        c_.site.blankPage();
    } catch (...) {
        // The window closes all the same.
    }
    return true;
}

bool StopSignals::StopCheck() {
    int stop = 0;
    try {
        stop = c_.store.ReadRegInt(QLatin1String(kVendor), QLatin1String(kSharedKey), killallName(), 0);
    } catch (...) {
        return false;
    }
    if (stop != 1)
        return false;
    c_.tag = RunContext::kStopTag;
    c_.window.quitApplication();
    return true;
}

void StopSignals::Timer6Timer() {
    try {
        if (!mainCopy_) {
            c_.store.WriteRegValue(QLatin1String(kVendor), QLatin1String(kSharedKey), heartbeatName(), 1);
            return;
        }
        const int beat = c_.store.ReadRegInt(QLatin1String(kVendor), QLatin1String(kSharedKey), heartbeatName(), 0);
        c_.session.silentSeconds = beat == 0 ? c_.session.silentSeconds + 1 : 0;
        c_.store.WriteRegValue(QLatin1String(kVendor), QLatin1String(kSharedKey), heartbeatName(), 0);
    } catch (...) {
        return; // the store is busy or broken: the next second tries again
    }
    if (c_.session.silentSeconds > kSilentSecondsOutsideRun && !c_.session.monitoring)
        c_.window.setHeartbeatRunning(false);
}

int StopSignals::SilenceBoundSeconds(int delayMs) {
    const int twiceDelaySeconds = (2 * std::max(delayMs, 0) + 999) / 1000;
    return std::max(kSilentSecondsOutsideRun, twiceDelaySeconds);
}

} // namespace quorrel
