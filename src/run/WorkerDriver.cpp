#include "run/WorkerDriver.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "run/StopSignals.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <exception>

namespace quorrel {

namespace {
const char kItemFailedHeading[] = "Ошибка в потоке!";
}

WorkerDriver::WorkerDriver(RunContext &context, StopSignals &stop, Role role, std::string batch)
    : c_(context), stop_(stop), role_(role), batch_(std::move(batch)) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void WorkerDriver::tick() {
    if (stop_.checkStopRequest() || c_.stopRequested() || started_)
        return;
    c_.window.disableRunButtons();
    bool open = false;
    try {
        open = c_.protocol.isGateOpen();
    } catch (...) {
        return; // read again at the next tick
    }
    if (!open)
        return;
    started_ = true;
    timer_.stop();
    work();
    c_.window.quitApplication();
}

void WorkerDriver::work() {
    try {
        c_.site.signIn();
    } catch (const std::exception &e) {
        // Without a browser nothing can be harvested; the items stay pending and the main
        // copy learns of it when this copy has ended.
        std::string items;
        for (int i = 1, fields = CountOccurrences(";", batch_); i <= fields; ++i) {
            const std::string item = GetField(";", batch_, i);
            if (!item.empty())
                items += (items.empty() ? "" : ", ") + item;
        }
        const std::string message = Cp1251("Поток не смог войти на сайт: ") + e.what() + Cp1251("\r\nНе собраны: ") +
                                    items;
        EventLog(c_.state.programFolder).tryWrite(message);
        c_.reporter.showNotice(Cp1251(kItemFailedHeading), message);
        return;
    }
    c_.pump.processPendingMessages();

    const int fields = CountOccurrences(";", batch_);
    ProgressSink &gauge = c_.window.stageGauge();
    gauge.setRange(fields);
    const QString lines = fromCp1251(batch_).replace(QLatin1Char(';'), QLatin1Char('\n'));
    if (role_ == Role::AlbumsWorker)
        c_.window.showWorkerItems(lines, QString());
    else
        c_.window.showWorkerItems(QString(), lines);

    for (int i = 1; i <= fields; ++i) {
        TrimWorkingSet();
        // Once stopped, the items not begun stay pending.
        if (stop_.checkStopRequest() || c_.stopRequested())
            return;
        const std::string item = GetField(";", batch_, i);
        if (!item.empty()) {
            c_.window.setCaption(QStringLiteral("Quorrel ") + GetExeVersion() +
                                 QStringLiteral(" Работа в потоке для: ") + fromCp1251(item));
            harvestItem(item);
            c_.pump.processPendingMessages();
            gauge.advance();
            c_.pump.processPendingMessages();
        }
        ++fieldsHandled_;
    }
}

void WorkerDriver::harvestItem(const std::string &item) {
    HarvestOutcome outcome = HarvestOutcome::Complete;
    try {
        outcome = c_.site.harvest(role_, item).outcome;
    } catch (const std::exception &e) {
        reportItem(item, e.what());
        return;
    } catch (...) {
        reportItem(item, Cp1251("непредвиденная ошибка"));
        return;
    }
    switch (outcome) {
    case HarvestOutcome::Failed:
        reportItem(item, Cp1251("страница не загрузилась"));
        break;
    case HarvestOutcome::Refused:
        reportItem(item, Cp1251("идентификатор не может быть именем файла"));
        break;
    case HarvestOutcome::Complete:
    case HarvestOutcome::Cut:
    case HarvestOutcome::Stopped:
        break;
    }
}

void WorkerDriver::reportItem(const std::string &item, const std::string &reason) {
    const std::string message = Cp1251("Не удалось собрать ") + item + ": " + reason;
    EventLog(c_.state.programFolder).tryWrite(message);
    c_.reporter.showNotice(Cp1251(kItemFailedHeading), message);
}

} // namespace quorrel
