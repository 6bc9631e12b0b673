#include "run/ProgressMonitor.h"

#include "core/EventLog.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "core/SetAside.h"
#include "run/ElapsedTime.h"
#include "run/Heartbeat.h"
#include "run/RunReport.h"
#include "run/RunSite.h"
#include "run/RunState.h"
#include "run/RunWindow.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <algorithm>
#include <exception>

namespace quorrel {

namespace {

constexpr int kStageCount = 13;

const char kPollFailed[] = "Ошибка опроса выполненных заданий потоков!";
const char kAlbumJoinFailed[] = "Ошибка опроса выполненных заданий потоков для альбомов!";
const char kTopicJoinFailed[] = "Ошибка опроса выполненных заданий потоков для обсуждений!";
const char kTopicCitiesFailed[] = "Ошибка конвертирования обсуждений!";
const char kAlbumCitiesFailed[] = "Ошибка конвертирования альбомов!";
const char kTopicUniquesFailed[] = "Ошибка сбора уникальных пользователей в обсуждений!";
const char kAlbumUniquesFailed[] = "Ошибка сбора уникальных пользователей альбомов!";
const char kCompleted[] = "Сбор завершен!";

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
        note += toCp1251(files[i]);
    }
    return note;
}

std::string NotHarvestedNote(const std::vector<std::string> &items) {
    std::string note = Cp1251("Потоки завершились, не собрав: ");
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

    const MainSettings settings = c_.window.settings();
    const std::string group = Trim(StripSitePrefixes(settings.group));
    c_.window.setElapsedText(ElapsedLabel(c_.state.startTime, c_.now()));
    // The window's list may be replaced under a nested handler; the tick works on its own copy.
    const std::vector<std::string> items = c_.state.workItems;

    Poll result;
    bool gone = false;
    try {
        // Looked at before the items: a worker that marks its last item and ends in between is
        // then seen as done, not as missing.
        gone = workersGone(settings.sleep);
        c_.protocol.openGate();
        result = poll(items);
        if (result.interrupted)
            return;
        c_.pump.processPendingMessages();
        if (c_.session.closing)
            return;
        c_.window.itemGauge().setRange(result.total);
        c_.window.itemGauge().setPosition(result.done);
    } catch (...) {
        reportPollFailure();
        return;
    }
    pollFailureShown_ = false;

    if (result.done == result.total)
        complete(group, settings.withCity, items, {});
    else if (gone)
        complete(group, settings.withCity, items, result.pending);
}

bool ProgressMonitor::workersGone(int delayMs) {
    // The field may have been lowered during the run; the workers keep the delay they were given.
    if (launcher_.anyRunning())
        return c_.session.silentSeconds > Heartbeat::silenceBoundSeconds(std::max(c_.session.workerDelayMs, delayMs));
    return true;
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

void ProgressMonitor::reportPollFailure() {
    // Once per streak of failures, with the timer held while the box is open, so that a store
    // that keeps failing does not pile up a box every second. The run itself goes on.
    if (pollFailureShown_)
        return;
    pollFailureShown_ = true;
    timer_.stop();
    c_.reporter.reportFailure(Cp1251(kPollFailed));
    if (c_.session.monitoring && !c_.session.closing)
        timer_.start();
}

bool ProgressMonitor::stage(const char *failureMessage, const std::function<void()> &work) {
    try {
        work();
        return true;
    } catch (...) {
        c_.reporter.reportFailure(Cp1251(failureMessage));
        c_.window.restoreIdle();
        return false;
    }
}

void ProgressMonitor::complete(const std::string &group, bool withCities, const std::vector<std::string> &items,
                               const std::vector<std::string> &missing) {
    timer_.stop();
    c_.session.monitoring = false;
    // Before the join: a worker frozen until now must not save into the files being joined.
    try {
        c_.protocol.endRun();
    } catch (const std::exception &e) {
        EventLog(c_.state.logFolder).tryWrite(Cp1251("Отметка о завершении сбора не записана: ") + e.what());
    }
    if (!missing.empty())
        EventLog(c_.state.logFolder).tryWrite(NotHarvestedNote(missing));
    // Workers given up on while still running are ended here, before anything is joined: one
    // that wakes later would save a stray file, or a mark into the next run's store.
    if (!missing.empty() && launcher_.anyRunning())
        launcher_.endAll();

    QString dest = c_.state.outputFolder;
    if (!dest.isEmpty() && !dest.endsWith(QLatin1Char('/')))
        dest += QLatin1Char('/');

    // The report comes first: it is written whatever becomes of the joins.
    const QString reportFile = dest + fromCp1251(group) + QStringLiteral("-report.csv");
    const RunReport report = BuildRunReport(c_.state.lists, items, c_.protocol);
    // Told however the completion ends: a failed stage leaves results unwritten.
    struct TellCompleted {
        RunWindow &window;
        const RunReport &report;
        bool written = false;
        ~TellCompleted() { window.runCompleted(report, written); }
    } tellCompleted{c_.window, report};
    std::string reportProblem;
    QString reportAside;
    try {
        reportAside = results_.writeReport(reportFile, ReportText(report));
    } catch (const std::exception &e) {
        reportProblem = Cp1251("Отчет о сборе не записан: ") + e.what();
    }
    std::string summary = ReportTotalsLine(report);
    if (const std::string shortfall = ReportShortfallNote(report, reportFile); !shortfall.empty())
        summary += "\r\n" + shortfall;
    if (!reportProblem.empty())
        summary += "\r\n" + reportProblem;
    EventLog(c_.state.logFolder).tryWrite(summary);
    const QString albumsName = fromCp1251(group) + QStringLiteral("-albums.csv");
    const QString topicsName = fromCp1251(group) + QStringLiteral("-topics.csv");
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
    const auto join = [&](CommentKind kind, const QString &name) {
        if (unlisted(kind))
            return stageDone();
        const JoinedFile joined = results_.joinItemFiles(items, dest, kind, name);
        noteSetAside(dest + name, joined.setAside);
        for (const QString &file : joined.notDeleted)
            leftOver.push_back(file);
        stageDone();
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
    if (!stage(kAlbumJoinFailed, [&] { join(CommentKind::Album, albumsName); }))
        return;
    if (!stage(kTopicJoinFailed, [&] { join(CommentKind::Topic, topicsName); }))
        return;
    if (!leftOver.empty())
        EventLog(c_.state.logFolder).tryWrite(NotDeletedNote(leftOver));

    if (withCities) {
        const auto cities = [&](CommentKind kind, const QString &file) {
            if (unlisted(kind))
                return stageDone();
            results_.addCities(kind, file);
            c_.pump.processPendingMessages();
            c_.window.fillItemGauge();
            stageDone();
        };
        if (!stage(kTopicCitiesFailed, [&] { cities(CommentKind::Topic, topicsFile); }))
            return;
        if (!stage(kAlbumCitiesFailed, [&] { cities(CommentKind::Album, albumsFile); }))
            return;
    }

    const auto uniques = [&](CommentKind kind, const QString &file, const QString &name) {
        if (unlisted(kind))
            return stageDone();
        const QString list = dest + QStringLiteral("small_") + name;
        noteSetAside(list, results_.writeUniqueList(kind, file, list));
        c_.window.fillItemGauge();
        stageDone();
    };
    if (!stage(kTopicUniquesFailed, [&] { uniques(CommentKind::Topic, topicsFile, topicsName); }))
        return;
    if (!stage(kAlbumUniquesFailed, [&] { uniques(CommentKind::Album, albumsFile, albumsName); }))
        return;

    stages.setPosition(kStageCount);
    tellCompleted.written = reportProblem.empty();
    c_.window.restoreIdle();
    if (c_.session.closing)
        return; // the files are written; nobody is left to read a message
    std::string text = Cp1251(kCompleted) + "\r\n" + toCp1251(ElapsedLabel(c_.state.startTime, c_.now())) + "\r\n" +
                       summary;
    if (!missing.empty())
        text += "\r\n" + NotHarvestedNote(missing);
    if (!leftOver.empty())
        text += "\r\n" + NotDeletedNote(leftOver);
    c_.window.showMessage(text);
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
