#include "run/WorkerDriver.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "core/SetAside.h"
#include "harvest/PageCheck.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "run/SitePause.h"
#include "run/StopSignals.h"
#include "run/WorkerLauncher.h"
#include "store/RunProtocol.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <QFile>

#include <exception>
#include <vector>

namespace quorrel {

namespace {
const char kItemFailedHeading[] = "Ошибка в потоке!";

bool pushedBack(const HarvestResult &result) {
    return result.outcome == ItemOutcome::Failed &&
           (result.trouble == PageTrouble::Captcha || result.trouble == PageTrouble::RateLimit);
}
} // namespace

WorkerDriver::WorkerDriver(RunContext &context, StopSignals &stop, ResponsiveWait &wait, Role role, std::string batch)
    : c_(context), stop_(stop), wait_(wait), role_(role), batch_(std::move(batch)) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void WorkerDriver::tick() {
    if (stop_.checkStopRequest() || c_.stopRequested() || started_)
        return;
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

bool WorkerDriver::stopped() { return stop_.checkStopRequest() || c_.stopRequested(); }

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
        EventLog(c_.state.logFolder).tryWrite(message);
        c_.reporter.showNotice(Cp1251(kItemFailedHeading), message);
        return;
    }
    c_.pump.processPendingMessages();

    const int fields = CountOccurrences(";", batch_);
    ProgressSink &gauge = c_.window.stageGauge();
    gauge.setRange(fields);

    const auto caption = [this](const std::string &item) {
        c_.window.setCaption(QStringLiteral("Quorrel ") + GetExeVersion() + QStringLiteral(" Работа в потоке для: ") +
                             FromCp1251(item));
    };
    std::vector<Item> again;
    for (int i = 1; i <= fields; ++i) {
        // Once stopped, the items not begun stay pending.
        if (stopped())
            return;
        const std::string id = GetField(";", batch_, i);
        if (!id.empty()) {
            caption(id);
            Item item{id, {}, false};
            if (!harvestItem(item))
                return;
            // A worker would otherwise keep the memory of its biggest item to its end.
            c_.site.releasePage();
            if (item.again)
                again.push_back(std::move(item));
            c_.pump.processPendingMessages();
            gauge.advance();
            c_.pump.processPendingMessages();
        }
        ++fieldsHandled_;
    }

    // The items that failed or came back cut, once more each round, after a pause that grows
    // with the attempts made; the page is loaded afresh.
    while (!again.empty()) {
        std::vector<Item> next;
        for (Item &item : again) {
            const qint64 at = c_.now().toMSecsSinceEpoch() + qint64(c_.state.retryPauseMs) * item.record.attempts;
            if (!PauseUntil(c_, wait_, at, [this] { return stopped(); }))
                return;
            caption(item.id);
            c_.site.blankPage();
            if (!harvestItem(item))
                return;
            c_.site.releasePage();
            if (item.again)
                next.push_back(std::move(item));
            c_.pump.processPendingMessages();
        }
        again = std::move(next);
    }
}

bool WorkerDriver::harvestItem(Item &item) {
    for (;;) {
        // The site asked every copy to leave it alone for a while.
        if (!WaitOutSitePause(c_, wait_, [this] { return stopped(); }))
            return false;
        const QDateTime began = c_.now();
        HarvestResult result;
        std::string failure;
        try {
            result = harvestOnce(item);
        } catch (const std::exception &e) {
            failure = e.what();
        } catch (...) {
            failure = Cp1251("непредвиденная ошибка");
        }
        if (!failure.empty())
            result = HarvestResult{ItemOutcome::Failed, PageTrouble::Error, 0, 0};
        ++item.record.attempts;
        item.record.seconds += static_cast<int>(began.secsTo(c_.now()));
        // A cut harvest no better than an earlier one keeps the earlier file and its numbers.
        const bool keptEarlier = item.record.outcome == ItemOutcome::Cut && item.record.attempts > 1 &&
                                 result.outcome != ItemOutcome::Complete &&
                                 !(result.outcome == ItemOutcome::Cut && result.rowsWritten >= item.record.rowsWritten);
        if (!keptEarlier) {
            item.record.outcome = result.outcome;
            item.record.rowsWritten = result.rowsWritten;
            item.record.rowsExcluded = result.rowsExcluded;
            item.record.rowsLossy = result.rowsLossy;
        }

        std::string why = failure;
        if (why.empty() && !result.reason.empty())
            why = result.reason;
        else if (why.empty() && result.outcome == ItemOutcome::Failed && result.trouble != PageTrouble::None)
            why = Cp1251("сайт прислал другую страницу: ") + harvest::TroubleName(result.trouble);
        else if (why.empty() && result.outcome == ItemOutcome::Failed)
            why = Cp1251("страница не загрузилась");
        else if (why.empty() && result.outcome == ItemOutcome::Refused)
            why = Cp1251("идентификатор не может быть именем файла");
        else if (why.empty() && result.outcome == ItemOutcome::Cut)
            why = Cp1251("список на странице не дошел до конца");
        if (!keptEarlier)
            item.record.reason = result.outcome == ItemOutcome::Complete ? std::string() : why;
        // A cut list is told by the report; a cut the harvest gave its own reason for (the
        // site's markup changed) is told in the log as well.
        if (!why.empty() && !pushedBack(result) && (result.outcome != ItemOutcome::Cut || !result.reason.empty()) &&
            result.outcome != ItemOutcome::Stopped)
            reportItem(item.id, why);

        if (!pushedBack(result)) {
            pushBacks_ = 0;
            lastPauseMs_ = 0;
            // A stop is no failure of the item; a refused identifier stays refused.
            item.again = (result.outcome == ItemOutcome::Failed || item.record.outcome == ItemOutcome::Cut) &&
                         item.record.attempts < kMaxAttempts;
            record(item);
            if (!item.again && result.outcome != ItemOutcome::Stopped)
                markFinished(item);
            return true;
        }

        // Pushed back: every copy pauses, longer at each repeat; past the longest pause the item
        // has failed.
        const qint64 longest = PushBackPauseMs(c_.state.sitePauseMs, 64);
        if (lastPauseMs_ >= longest) {
            // The next item starts over with the shortest pause: the site may have let go.
            pushBacks_ = 0;
            lastPauseMs_ = 0;
            item.again = false;
            item.record.reason = Cp1251("сайт не пускает дальше: ") + harvest::TroubleName(result.trouble);
            record(item);
            markFinished(item); // an earlier cut file of it stands
            reportItem(item.id, item.record.reason);
            return true;
        }
        lastPauseMs_ = PushBackPauseMs(c_.state.sitePauseMs, ++pushBacks_);
        const QDateTime until = c_.now().addMSecs(lastPauseMs_);
        record(item);
        try {
            c_.protocol.pauseSiteUntil(until.toMSecsSinceEpoch());
        } catch (const std::exception &e) {
            EventLog(c_.state.logFolder).tryWrite(e.what()); // this copy pauses all the same
        }
        EventLog(c_.state.logFolder).tryWrite(SitePauseNote(result.trouble == PageTrouble::Captcha, until));
        if (!PauseUntil(c_, wait_, until.toMSecsSinceEpoch(), [this] { return stopped(); }))
            return false;
        c_.site.blankPage();
    }
}

HarvestResult WorkerDriver::harvestOnce(Item &item) {
    if (item.record.outcome != ItemOutcome::Cut || item.record.attempts == 0 || !IsSafeItemFileName(item.id))
        return c_.site.harvest(role_, item.id);

    // The harvest writes the item's file anew: the earlier cut one goes aside meanwhile (the item
    // is still pending, so nothing joins it half way), and comes back unless this harvest did
    // better.
    const QString path = itemPath(item.id);
    const QString aside = SetAsideFile(path, c_.now(), QStringLiteral("cut"));
    const auto restore = [&](bool keepNew) {
        if (aside.isEmpty())
            return;
        if (keepNew) {
            QFile::remove(aside);
            return;
        }
        // Once the run is over for this copy, the earlier file stays aside, named in the log: put
        // back, it would be joined under a pending item or land in another run.
        if (!stopped()) {
            QFile::remove(path);
            if (QFile::rename(aside, path))
                return;
        }
        EventLog(c_.state.logFolder).tryWrite(SetAsideNote({{path, aside}}));
    };
    HarvestResult result;
    try {
        result = c_.site.harvest(role_, item.id);
    } catch (...) {
        restore(false);
        throw;
    }
    restore(result.outcome == ItemOutcome::Complete ||
            (result.outcome == ItemOutcome::Cut && result.rowsWritten >= item.record.rowsWritten));
    return result;
}

QString WorkerDriver::itemPath(const std::string &item) const {
    QString folder = c_.state.outputFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return ItemCsvPath(folder, item);
}

void WorkerDriver::markFinished(const Item &item) {
    // Done only once no attempt is left, and only with its rows saved (a complete or cut harvest
    // has saved its file; a failed retry puts the earlier cut file back): until then the monitor
    // must not end the run, nor the join take a file a retry is about to replace.
    if (item.record.outcome != ItemOutcome::Complete && item.record.outcome != ItemOutcome::Cut)
        return;
    try {
        c_.protocol.markDone(item.id);
    } catch (const std::exception &e) {
        // Left pending: the main copy reports it once this copy has ended, its file joined all the same.
        EventLog(c_.state.logFolder)
            .tryWrite(Cp1251("Отметка элемента ") + item.id + Cp1251(" не записана: ") + e.what());
    }
}

void WorkerDriver::record(const Item &item) {
    try {
        c_.protocol.setItemRecord(item.id, item.record);
    } catch (const std::exception &e) {
        // The report then counts the item as not harvested; the log says why.
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Итог элемента ") + item.id + Cp1251(" не записан: ") + e.what());
    }
}

void WorkerDriver::reportItem(const std::string &item, const std::string &reason) {
    const std::string message = Cp1251("Не удалось собрать ") + item + ": " + reason;
    EventLog(c_.state.logFolder).tryWrite(message);
    c_.reporter.showNotice(Cp1251(kItemFailedHeading), message);
}

} // namespace quorrel
