#include "run/WorkerDriver.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "core/SetAside.h"
#include "core/WorkerNote.h"
#include "harvest/PageCheck.h"
#include "run/RunChecks.h"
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

#include <algorithm>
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
        // A worker host starts workers again and again; its run's main copy learns why none works.
        LeaveWorkerNote(Cp1251("поток не смог войти на сайт: ") + e.what());
        return;
    }
    c_.pump.processPendingMessages();

    ProgressSink &gauge = c_.window.stageGauge();
    gauge.setRange(claiming() ? 0 : CountOccurrences(";", batch_));

    const auto caption = [this](const std::string &item) {
        c_.window.setCaption(QStringLiteral("Quorrel ") + GetExeVersion() + QStringLiteral(" Работа в потоке для: ") +
                             FromCp1251(item));
    };
    std::vector<Item> again;
    // Once stopped, the items not begun stay pending, and those held are given back.
    for (std::optional<Item> next = nextItem(); next; next = nextItem()) {
        Item item = std::move(*next);
        caption(item.id);
        if (!harvestItem(item)) {
            again.push_back(std::move(item));
            giveBack(again);
            return;
        }
        // A worker would otherwise keep the memory of its biggest item to its end.
        c_.site.releasePage();
        if (item.again)
            again.push_back(std::move(item));
        c_.pump.processPendingMessages();
        gauge.advance();
        c_.pump.processPendingMessages();
        ++fieldsHandled_;
    }
    if (stopped()) {
        giveBack(again);
        return;
    }

    // The items that failed or came back cut, once more each round, after a pause that grows
    // with the attempts made; the page is loaded afresh.
    while (!again.empty()) {
        std::vector<Item> next;
        for (std::size_t i = 0; i < again.size(); ++i) {
            Item &item = again[i];
            const qint64 at = std::max(item.notBeforeMs, c_.now().toMSecsSinceEpoch() +
                                                             qint64(c_.state.retryPauseMs) * item.record.attempts);
            c_.reporter.tellWait(RetryWaitNote(item.id, item.record.attempts + 1, QDateTime::fromMSecsSinceEpoch(at),
                                               item.record.reason));
            bool goesOn = PauseUntil(c_, wait_, at, [this] { return stopped(); });
            if (goesOn) {
                caption(item.id);
                c_.site.blankPage();
                goesOn = harvestItem(item);
            }
            if (!goesOn) {
                // This one and those after it are given back, whatever the stop left of them.
                next.insert(next.end(), std::make_move_iterator(again.begin() + static_cast<std::ptrdiff_t>(i)),
                            std::make_move_iterator(again.end()));
                giveBack(next);
                return;
            }
            c_.site.releasePage();
            if (item.again)
                next.push_back(std::move(item));
            c_.pump.processPendingMessages();
        }
        again = std::move(next);
    }
}

std::optional<WorkerDriver::Item> WorkerDriver::nextItem() {
    if (stopped())
        return std::nullopt;
    if (!claiming()) {
        // Empty fields are counted as handled and passed over.
        for (const int fields = CountOccurrences(";", batch_); fieldsHandled_ < fields; ++fieldsHandled_) {
            std::string id = GetField(";", batch_, fieldsHandled_ + 1);
            if (!id.empty())
                return Item{std::move(id), {}, false, {}, 0};
        }
        return std::nullopt;
    }
    // A store that does not answer is asked again a few times before the worker gives up: its
    // items come back to the run when their leases run out.
    for (int tries = 1;; ++tries) {
        try {
            std::optional<ItemClaim> claim = c_.protocol.backend().claimItem(QString());
            if (!claim)
                return std::nullopt;
            Item item{claim->item, claim->record, false, claim, 0};
            return item;
        } catch (const std::exception &e) {
            if (tries >= 5) {
                EventLog(c_.state.logFolder)
                    .tryWrite(Cp1251("Поток не смог взять элемент из общего хранилища: ") + e.what());
                return std::nullopt;
            }
        }
        if (!PauseUntil(c_, wait_, c_.now().toMSecsSinceEpoch() + 2000, [this] { return stopped(); }))
            return std::nullopt;
    }
}

void WorkerDriver::giveBack(const std::vector<Item> &items) {
    for (const Item &item : items) {
        if (!item.claim)
            continue;
        try {
            c_.protocol.backend().releaseItem(*item.claim);
        } catch (const std::exception &e) {
            // Its lease runs out all the same, and another worker takes it then.
            EventLog(c_.state.logFolder).tryWrite(Cp1251("Элемент ") + item.id + Cp1251(" не возвращен: ") + e.what());
        }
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
        // A file that could not be saved because its folder went: no attempt can save it, nor
        // any other item; the item stays pending and the whole run stops.
        if (!failure.empty() && !claiming() && !c_.state.outputFolder.isEmpty())
            if (const std::string lost = FolderLostProblem(c_.state.outputFolder); !lost.empty()) {
                stopForLostFolder(item, failure, lost);
                return false;
            }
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
            item.notBeforeMs = c_.now().toMSecsSinceEpoch() + result.retryAfterMs;
            record(item);
            if (!item.again && result.outcome != ItemOutcome::Stopped)
                markFinished(item);
            // Stopped: the caller gives the item back.
            return result.outcome != ItemOutcome::Stopped || !claiming();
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
        return c_.site.harvest(roleOf(item.id), item.id);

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
        result = c_.site.harvest(roleOf(item.id), item.id);
    } catch (...) {
        restore(false);
        throw;
    }
    restore(result.outcome == ItemOutcome::Complete ||
            (result.outcome == ItemOutcome::Cut && result.rowsWritten >= item.record.rowsWritten));
    return result;
}

Role WorkerDriver::roleOf(const std::string &item) const {
    if (!claiming())
        return role_;
    return item.rfind("topic", 0) == 0 ? Role::TopicsWorker : Role::AlbumsWorker;
}

QString WorkerDriver::itemPath(const std::string &item) const {
    QString folder = c_.state.outputFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return ItemCsvPath(folder, item);
}

void WorkerDriver::markFinished(const Item &item) {
    if (item.claim) {
        finishClaim(item);
        return;
    }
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

void WorkerDriver::finishClaim(const Item &item) {
    // The rows go with the last answer, in one transaction with the done mark; without a file the
    // item is finished as not harvested, and no other worker takes it again.
    const QString path = itemPath(item.id);
    std::optional<QByteArray> rows;
    ItemRecord record = item.record;
    if ((record.outcome == ItemOutcome::Complete || record.outcome == ItemOutcome::Cut) &&
        IsSafeItemFileName(item.id)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            rows = file.readAll();
            if (file.error() != QFileDevice::NoError)
                rows.reset();
        }
        if (!rows) {
            record.outcome = ItemOutcome::Failed;
            record.reason = Cp1251("файл элемента не прочитан: ") + ToCp1251(file.errorString());
        }
    }
    try {
        if (!c_.protocol.backend().finishItem(*item.claim, record, rows, c_.state.hostName))
            EventLog(c_.state.logFolder)
                .tryWrite(
                    Cp1251("Элемент ") + item.id +
                    Cp1251(" уже передан другому потоку (срок захвата истек): собранное этим потоком не записано."));
    } catch (const std::exception &e) {
        // Its lease runs out and another worker harvests it again.
        EventLog(c_.state.logFolder)
            .tryWrite(Cp1251("Итог элемента ") + item.id + Cp1251(" не передан в общее хранилище: ") + e.what());
    }
    QFile::remove(path);
}

void WorkerDriver::record(const Item &item) {
    if (item.claim) {
        try {
            if (!c_.protocol.backend().recordAttempt(*item.claim, item.record))
                EventLog(c_.state.logFolder)
                    .tryWrite(Cp1251("Элемент ") + item.id +
                              Cp1251(" уже передан другому потоку (срок захвата истек)."));
        } catch (const std::exception &e) {
            EventLog(c_.state.logFolder)
                .tryWrite(Cp1251("Итог элемента ") + item.id + Cp1251(" не записан: ") + e.what());
        }
        return;
    }
    try {
        c_.protocol.setItemRecord(item.id, item.record);
    } catch (const std::exception &e) {
        // The report then counts the item as not harvested; the log says why.
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Итог элемента ") + item.id + Cp1251(" не записан: ") + e.what());
    }
}

void WorkerDriver::stopForLostFolder(Item &item, const std::string &failure, const std::string &problem) {
    ++item.record.attempts;
    item.record.outcome = ItemOutcome::Failed;
    item.record.reason = failure;
    record(item);
    reportItem(item.id, failure);
    EventLog(c_.state.logFolder).tryWrite(problem);
    try {
        c_.protocol.requestStop();
    } catch (const std::exception &e) {
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Сигнал остановки не записан: ") + e.what());
    }
    c_.stop.request();
}

void WorkerDriver::reportItem(const std::string &item, const std::string &reason) {
    const std::string message = Cp1251("Не удалось собрать ") + item + ": " + reason;
    EventLog(c_.state.logFolder).tryWrite(message);
    c_.reporter.showNotice(Cp1251(kItemFailedHeading), message);
}

} // namespace quorrel
