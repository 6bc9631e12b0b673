#include "run/ProgressMonitor.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "core/SetAside.h"
#include "core/SettingLimits.h"
#include "run/ElapsedTime.h"
#include "run/Heartbeat.h"
#include "run/JoinedRows.h"
#include "run/RunChecks.h"
#include "run/RunReport.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <QSaveFile>

#include <algorithm>
#include <exception>

namespace quorrel {

namespace {

const char kStoreLost[] = "Связь с общим хранилищем потеряна, сбор ждет ее и продолжится сам: ";
const char kStoreRegained[] = "Связь с общим хранилищем восстановлена, сбор продолжается.";
const char kAlbumJoinFailed[] = "Ошибка опроса выполненных заданий потоков для альбомов!";
const char kTopicJoinFailed[] = "Ошибка опроса выполненных заданий потоков для обсуждений!";
const char kTopicCitiesFailed[] = "Ошибка конвертирования обсуждений!";
const char kAlbumCitiesFailed[] = "Ошибка конвертирования альбомов!";
const char kTopicUniquesFailed[] = "Ошибка сбора уникальных пользователей в обсуждений!";
const char kAlbumUniquesFailed[] = "Ошибка сбора уникальных пользователей альбомов!";
const char kCompleted[] = "Сбор завершен!";
const char kNothingListed[] = "Сбор не выполнен: ни один список сообщества не получен.";
// A store locked by another program only delays the ticks; it is told as a failure once it has
// kept them from the marks this long.
constexpr qint64 kBusyToleratedMs = qint64{5} * 60 * 1000;

// A worker host that has not beaten for this long is no longer shown as serving the run.
constexpr int kHostSeenSeconds = 5;

// Resets the flag however the tick is left.
struct TickGuard {
    bool &flag;
    explicit TickGuard(bool &f) : flag(f) { flag = true; }
    ~TickGuard() { flag = false; }
};

} // namespace

std::string NotDeletedNote(const std::vector<QString> &files) {
    std::string note = Cp1251("Не удалось удалить файлы заданий (следующий сбор в эту папку их дополнит): ");
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0)
            note += ", ";
        note += ToCp1251(files[i]);
    }
    return note;
}

std::string NotHarvestedNote(const std::vector<std::string> &items, bool withWorkers) {
    std::string note = Cp1251(withWorkers ? "Потоки завершились, не собрав: " : "Не собраны: ");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            note += ", ";
        note += items[i];
    }
    return note;
}

ProgressMonitor::ProgressMonitor(RunContext &context, ResultFiles &results, WorkerLauncher &launcher)
    : c_(context), results_(results), launcher_(launcher) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void ProgressMonitor::tick() {
    if (c_.session.closing) {
        timer_.stop();
        return;
    }
    // A tick arriving while an earlier one processes messages would complete the run a second
    // time over item files already joined and deleted.
    if (inTick_)
        return;
    TickGuard guard(inTick_);

    // Every item file saved from now on would fail, each after a whole harvest.
    if (!c_.state.outputFolder.isEmpty())
        if (const std::string problem = FolderLostProblem(c_.state.outputFolder); !problem.empty()) {
            stopForLostFolder(problem);
            return;
        }

    const MainSettings settings = c_.window.settings();
    const std::string community = Trim(StripSitePrefixes(settings.community));
    c_.window.setElapsedText(ElapsedLabel(c_.state.startTime, c_.now()));
    // The window's list may be replaced under a nested handler; the tick works on its own copy.
    const std::vector<std::string> items = c_.state.workItems;

    Poll result;
    bool gone = false;
    bool waitingForHosts = false;
    try {
        // Looked at before the items: a worker that marks its last item and ends in between is
        // then seen as done, not as missing.
        gone = workersGone(settings.delayMs, waitingForHosts);
        c_.protocol.openGate();
        if (c_.protocol.backend().claimsItems()) {
            deliverRows();
            showHosts();
        }
        result = poll(items);
        if (result.interrupted)
            return;
        c_.pump.processPendingMessages();
        if (c_.session.closing)
            return;
        c_.window.itemGauge().setRange(result.total);
        c_.window.itemGauge().setPosition(result.done);
        if (waitingForHosts && result.done < result.total)
            gone = hostsGaveUp(result.done, settings.waitHostsSec);
    } catch (const StoreBusy &e) {
        // Waited out at a later tick: no failure unless the lock outlasts the tolerance.
        if (!busySince_.isValid())
            busySince_.start();
        if (busySince_.hasExpired(kBusyToleratedMs))
            reportPollFailure(e.what());
        return;
    } catch (const std::exception &e) {
        reportPollFailure(e.what());
        return;
    } catch (...) {
        reportPollFailure(Cp1251("непредвиденная ошибка"));
        return;
    }
    storeRegained();
    busySince_.invalidate();

    if (result.done == result.total)
        complete(community, settings.withCity, items, {});
    else if (gone)
        complete(community, settings.withCity, items, result.pending);
}

bool ProgressMonitor::workersGone(int delayMs, bool &waitingForHosts) {
    // The field may have been lowered during the run; the workers keep the delay they were given.
    const int bound = Heartbeat::silenceBoundSeconds(std::max(c_.session.workerDelayMs, delayMs));
    if (launcher_.anyRunning()) {
        hostWait_.reset();
        return c_.session.silentSeconds > bound;
    }
    // Worker hosts on other machines: a host that is alive may serve another run or have workers
    // that cannot sign in, so being alive is not enough to be waited for without end.
    waitingForHosts = c_.protocol.backend().claimsItems();
    return !waitingForHosts;
}

bool ProgressMonitor::hostsGaveUp(int done, int boundSec) {
    RunBackend &backend = c_.protocol.backend();
    const bool moved = done > lastDone_ || backend.heldItems() > 0;
    lastDone_ = done;
    const int bound = std::clamp(boundSec, kMinWaitHostsSec, kMaxWaitHostsSec);
    const HostWait::Look look = hostWait_.look(backend.liveHosts(kHostSeenSeconds), c_.protocol.currentRun().id, moved,
                                               c_.now().toMSecsSinceEpoch(), bound);
    if (!look.line.empty())
        c_.reporter.tellWait(look.line); // the client logs it too
    if (look.giveUp)
        c_.state.notReachedReason = hostWait_.notReachedReason(bound);
    return look.giveUp;
}

void ProgressMonitor::showHosts() {
    // Those that beat within the last seconds and serve this run; told only when that changes.
    const QString run = c_.protocol.currentRun().id;
    std::vector<HostBeat> serving;
    for (const HostBeat &host : c_.protocol.backend().liveHosts(kHostSeenSeconds))
        if (host.runId == run)
            serving.push_back(host);
    std::sort(serving.begin(), serving.end(), [](const HostBeat &a, const HostBeat &b) { return a.name < b.name; });
    QStringList shown;
    for (const HostBeat &host : serving)
        shown << host.name + QLatin1Char(':') + QString::number(host.workers);
    if (shown == shownHosts_)
        return;
    shownHosts_ = shown;
    c_.window.showHosts(serving);
}

void ProgressMonitor::deliverRows() {
    // Each finished item's rows, sent by its worker through the store, become its file here, as a
    // worker on this machine would have written it; only then is the item done for the run.
    QString dest = c_.state.outputFolder;
    if (!dest.isEmpty() && !dest.endsWith(QLatin1Char('/')))
        dest += QLatin1Char('/');
    for (const DeliveredItem &item : c_.protocol.backend().undeliveredItems()) {
        if (!IsSafeItemFileName(item.item))
            continue; // refused by the worker already; never written outside the folder
        QSaveFile file(ItemCsvPath(dest, item.item));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(item.rows) == item.rows.size() &&
                             file.commit();
        if (!written) {
            // Kept in the store and tried again at the next tick; said once.
            if (deliveryFailureShown_.insert(item.item).second)
                c_.reporter.reportFailure(Cp1251("Строки элемента ") + item.item + Cp1251(" не записаны в папку: ") +
                                          ToCp1251(file.fileName()) + " (" + ToCp1251(file.errorString()) +
                                          Cp1251("). Они хранятся в общем хранилище; освободите место или "
                                                 "исправьте права на папку, и запись повторится."));
            continue;
        }
        c_.protocol.backend().markDelivered(item.item);
    }
}

ProgressMonitor::Poll ProgressMonitor::poll(const std::vector<std::string> &items) {
    Poll result;
    for (const std::string &entry : items) {
        c_.pump.processPendingMessages();
        if (c_.session.closing) {
            result.interrupted = true;
            return result;
        }
        if (entry.empty())
            continue;
        ++result.total;
        try {
            if (c_.protocol.isDone(entry)) {
                ++result.done;
                if (seenDone_.insert(entry).second)
                    c_.window.itemFinished(entry);
                continue;
            }
        } catch (...) {
            // Not counted as done in this tick.
        }
        result.pending.push_back(entry);
    }
    return result;
}

void ProgressMonitor::reportPollFailure(const std::string &reason) {
    // Once per streak of failures, with the timer held while the box is open, so that a store
    // that keeps failing does not pile up a box every second. The run itself goes on: the
    // workers keep their items and their rows until the store answers again.
    if (pollFailureShown_)
        return;
    pollFailureShown_ = true;
    timer_.stop();
    c_.reporter.reportFailure(Cp1251(kStoreLost) + reason);
    if (c_.session.monitoring && !c_.session.closing)
        timer_.start();
}

void ProgressMonitor::storeRegained() {
    if (!pollFailureShown_)
        return;
    pollFailureShown_ = false;
    c_.reporter.tellWait(Cp1251(kStoreRegained));
}

void ProgressMonitor::stopForLostFolder(const std::string &problem) {
    timer_.stop();
    c_.session.monitoring = false;
    try {
        c_.protocol.requestStop();
    } catch (const std::exception &e) {
        // The workers would not hear of it: they are ended here.
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Сигнал остановки не записан: ") + e.what());
        launcher_.endAll();
    }
    c_.reporter.reportFailure(problem);
    c_.window.restoreIdle();
    c_.window.runStopped();
}

void ProgressMonitor::recordJoin(const std::vector<std::string> &items, const QString &dest, CommentKind kind,
                                 const QString &joinedFile) {
    // Before the join deletes the item files: killed or stopped after it, the run can be resumed
    // from the joined file instead of fetching those items again.
    try {
        JoinRecord &record = joins_[joinedFile];
        record = JoinRecord{JoinedLineCounts(items, dest, kind), false};
        c_.protocol.setJoinedItems(joinedFile, record);
    } catch (const std::exception &e) {
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Запись о собранных в файл элементах не сохранена: ") + e.what());
    }
}

void ProgressMonitor::recordCities(const QString &joinedFile) {
    // Stopped or killed in the city pass, a resumed run takes the rows without the cities added.
    const auto record = joins_.find(joinedFile);
    if (record == joins_.end())
        return;
    record->second.citiesBegun = true;
    try {
        c_.protocol.setJoinedItems(joinedFile, record->second);
    } catch (const std::exception &e) {
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Запись о собранных в файл элементах не сохранена: ") + e.what());
    }
}

void ProgressMonitor::forgetJoins(const std::vector<QString> &joinedFiles) {
    // A run stopped while its files were finished keeps the record, so that it can be resumed.
    if (c_.stopRequested() || c_.session.closing)
        return;
    for (const QString &file : joinedFiles) {
        joins_.erase(file);
        try {
            c_.protocol.forgetJoinedItems(file);
        } catch (...) {
            // Kept, it is only used by a resume of this folder, which it serves.
        }
    }
}

bool ProgressMonitor::stage(const char *failureMessage, const std::function<void()> &work, std::string &why) {
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        why = e.what();
    } catch (...) {
        why = Cp1251("непредвиденная ошибка");
    }
    // What failed and why, not only which stage: the file and the system's reason.
    c_.reporter.reportFailure(Cp1251(failureMessage) + "\r\n" + why);
    return false;
}

void ProgressMonitor::complete(const std::string &community, bool withCity, const std::vector<std::string> &items,
                               const std::vector<std::string> &missing) {
    timer_.stop();
    c_.session.monitoring = false;
    struct Completing {
        bool &flag;
        explicit Completing(bool &f) : flag(f) { flag = true; }
        ~Completing() { flag = false; }
    } completing{c_.session.completing};
    // Before the join: a worker frozen until now must not save into the files being joined.
    try {
        c_.protocol.endRun();
    } catch (const std::exception &e) {
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Отметка о завершении сбора не записана: ") + e.what());
    }
    if (!missing.empty())
        EventLog(c_.state.logFolder).tryWrite(NotHarvestedNote(missing, !c_.window.settings().apiSource));
    // Workers given up on while still running are ended here, before anything is joined: one
    // that wakes later would save a stray file, or a mark into the next run's store.
    if (!missing.empty() && launcher_.anyRunning())
        launcher_.endAll();

    QString dest = c_.state.outputFolder;
    if (!dest.isEmpty() && !dest.endsWith(QLatin1Char('/')))
        dest += QLatin1Char('/');

    const QString reportFile = dest + FromCp1251(community) + QStringLiteral("-report.csv");
    // A run without workers (through the API) never waits for one to take an item: what it did
    // not reach, it did not reach because it was stopped.
    std::string notReached = c_.state.notReachedReason;
    if (notReached.empty() && c_.window.settings().apiSource)
        notReached = Cp1251("сбор остановлен до этого элемента");
    RunReport report = BuildRunReport(c_.state.lists, items, c_.protocol, notReached);
    AddRefusedRows(report, c_.state.refused);
    // Told however the completion ends, with the report as it finally stands.
    struct TellCompleted {
        RunWindow &window;
        const RunReport &report;
        bool written = false;
        ~TellCompleted() { window.runCompleted(report, written); }
    } tellCompleted{c_.window, report};

    // Written first, whatever becomes of the joins, then again once the later stages have
    // added their rows: the one file that says what happened.
    bool reportWritten = false;
    std::string reportFailure;
    QString reportAside;
    const std::string firstText = ReportText(report);
    try {
        reportAside = results_.writeReport(reportFile, firstText);
        reportWritten = true;
    } catch (const std::exception &e) {
        reportFailure = e.what();
    }

    const QString albumsName = FromCp1251(community) + QStringLiteral("-albums.csv");
    const QString topicsName = FromCp1251(community) + QStringLiteral("-topics.csv");
    const QString albumsFile = dest + albumsName;
    const QString topicsFile = dest + topicsName;
    ProgressSink &stages = c_.window.stageGauge();
    const auto stageDone = [&] {
        c_.pump.processPendingMessages();
        stages.advance();
    };

    std::vector<QString> leftOver; // item files joined but still on disk
    // Earlier results in the folder are set aside, not overwritten; the log says where they went.
    std::vector<std::pair<QString, QString>> setAside;
    const auto noteSetAside = [&](const QString &file, const QString &aside) {
        if (!aside.isEmpty())
            setAside.emplace_back(file, aside);
    };
    // A kind whose list failed with nothing listed has no results: the files of an earlier run
    // keep their names rather than go aside for empty ones.
    const auto unlisted = [this](CommentKind kind) {
        return std::any_of(c_.state.lists.begin(), c_.state.lists.end(), [kind](const ListRecord &list) {
            return list.albums == (kind == CommentKind::Album) && list.outcome == ItemOutcome::Failed &&
                   list.items == 0;
        });
    };
    // Logged however the completion ends: a failed stage must not hide where a result went.
    struct LogSetAside {
        const QString folder;
        const std::vector<std::pair<QString, QString>> &moved;
        ~LogSetAside() {
            if (!moved.empty())
                EventLog(folder).tryWrite(SetAsideNote(moved));
        }
    } logSetAside{c_.state.logFolder, setAside};
    noteSetAside(reportFile, reportAside);

    // A kind whose join failed has no joined file of this run: its cities and its list are not
    // made from whatever file of that name lies there.
    const auto join = [&](CommentKind kind, const char *failureMessage, const QString &name) {
        if (unlisted(kind)) {
            stageDone();
            return false;
        }
        std::string why;
        const bool joined = stage(
            failureMessage,
            [&] {
                recordJoin(items, dest, kind, dest + name);
                const JoinedFile result = results_.joinItemFiles(items, dest, kind, name);
                noteSetAside(dest + name, result.setAside);
                for (const QString &file : result.notDeleted)
                    leftOver.push_back(file);
            },
            why);
        stageDone();
        if (!joined) {
            AddStageRow(report, Stage::Join, ToCp1251(name), 0, false, true, why);
            MarkNotJoined(report, kind == CommentKind::Album ? "album" : "topic", ToCp1251(name));
        }
        return joined;
    };
    const bool albumsJoined = join(CommentKind::Album, kAlbumJoinFailed, albumsName);
    const bool topicsJoined = join(CommentKind::Topic, kTopicJoinFailed, topicsName);
    if (!leftOver.empty())
        EventLog(c_.state.logFolder).tryWrite(NotDeletedNote(leftOver));

    if (withCity) {
        const auto cities = [&](CommentKind kind, const char *failureMessage, const QString &file,
                                const QString &name) {
            recordCities(file);
            CityPass pass;
            std::string why;
            if (stage(
                    failureMessage, [&] { pass = results_.addCities(kind, file); }, why)) {
                std::string reason;
                if (!pass.complete()) {
                    reason = Cp1251("не удалось получить город ") + std::to_string(pass.notObtained) + Cp1251(" из ") +
                             std::to_string(pass.commenters) + Cp1251(" комментаторов");
                    if (!pass.problem.empty())
                        reason += Cp1251(" (последняя причина: ") + pass.problem + ")";
                }
                AddStageRow(report, Stage::Cities, ToCp1251(name), pass.withCity, pass.complete(), false, reason);
            } else {
                AddStageRow(report, Stage::Cities, ToCp1251(name), 0, false, true, why);
            }
            c_.pump.processPendingMessages();
            c_.window.fillItemGauge();
            stageDone();
        };
        if (topicsJoined)
            cities(CommentKind::Topic, kTopicCitiesFailed, topicsFile, topicsName);
        if (albumsJoined)
            cities(CommentKind::Album, kAlbumCitiesFailed, albumsFile, albumsName);
    }

    const auto uniques = [&](CommentKind kind, const char *failureMessage, const QString &file, const QString &name) {
        const QString list = dest + QStringLiteral("small_") + name;
        std::string why;
        if (!stage(
                failureMessage, [&] { noteSetAside(list, results_.writeUniqueList(kind, file, list)); }, why))
            AddStageRow(report, Stage::Uniques, ToCp1251(QStringLiteral("small_") + name), 0, false, true, why);
        c_.window.fillItemGauge();
        stageDone();
    };
    if (topicsJoined)
        uniques(CommentKind::Topic, kTopicUniquesFailed, topicsFile, topicsName);
    if (albumsJoined)
        uniques(CommentKind::Album, kAlbumUniquesFailed, albumsFile, albumsName);

    forgetJoins({albumsFile, topicsFile});
    stages.setPosition(kRunStageCount);

    // Again with the stages' rows; over this run's own report, or, when that could not be
    // written, as a first try once more (the joins may have freed the space).
    const std::string text = ReportText(report);
    try {
        if (reportWritten && text != firstText) {
            results_.replaceReport(reportFile, text);
        } else if (!reportWritten) {
            noteSetAside(reportFile, results_.writeReport(reportFile, text));
            reportWritten = true;
        }
    } catch (const std::exception &e) {
        reportWritten = false;
        reportFailure = e.what();
    }

    // The log names the report only when it is there to read.
    const std::string shortfall = ReportShortfallNote(report, reportWritten ? reportFile : QString());
    std::string summary = ReportTotalsLine(report);
    if (!shortfall.empty())
        summary += "\r\n" + shortfall;
    if (!reportWritten) {
        // Said on its own, so that the terminal hears of it even when nobody reads the summary.
        c_.reporter.reportFailure(Cp1251("Отчет о сборе не записан: ") + reportFailure + "\r\n" +
                                  Cp1251("Собранные файлы остались в папке ") + ToCp1251(dest));
    }
    EventLog(c_.state.logFolder).tryWrite(summary);

    tellCompleted.written = reportWritten && albumsJoined && topicsJoined;
    c_.window.restoreIdle();
    if (c_.session.closing)
        return; // the files are written; nobody is left to read a message
    const std::string elapsed = ToCp1251(ElapsedLabel(c_.state.startTime, c_.now()));
    // No list to collect from: what failed comes first, and nothing reads as a finished run.
    std::string message = NothingListed(report) ? Cp1251(kNothingListed) + "\r\n" + shortfall + "\r\n" + elapsed
                                                : Cp1251(kCompleted) + "\r\n" + elapsed + "\r\n" + summary;
    if (!missing.empty())
        message += "\r\n" + NotHarvestedNote(missing, !c_.window.settings().apiSource);
    if (!leftOver.empty())
        message += "\r\n" + NotDeletedNote(leftOver);
    c_.window.showMessage(message);
    c_.window.setElapsedText(ElapsedResetLabel());
    c_.window.bringToFront();
    try {
        c_.site.clearBrowserProxy();
        c_.window.openFolder(c_.state.outputFolder);
    } catch (...) {
        // The run is complete; a folder that does not open is no failure of it.
    }
}

} // namespace quorrel
