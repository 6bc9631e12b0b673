// The worker host of a shared store over a store and worker processes of its own making, driven
// tick by tick on a clock the test moves: how many workers it keeps and for which run, what it
// does when they end, when their run ends or the store goes away, and how it ends itself.

#include "host/WorkerHostService.h"
#include "ListingBackend.h"
#include "core/CommandLine.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace quorrel;
using quorrel::test::ListingBackend;

namespace {

// Worker processes as entries: the test says when each ends.
class FakeStarter : public WorkerStarter {
public:
    struct Child {
        QStringList arguments;
        std::optional<WorkerExit> exit;
        int terms = 0;
        int kills = 0;
    };
    std::map<qint64, Child> children;
    bool refusing = false;

    WorkerStart start(const QStringList &arguments) override {
        if (refusing)
            return {0, QStringLiteral("no such program")};
        children[nextPid_] = Child{arguments, std::nullopt, 0, 0};
        return {nextPid_++, QString()};
    }
    std::optional<WorkerExit> exited(qint64 pid) override {
        auto it = children.find(pid);
        if (it == children.end() || !it->second.exit)
            return std::nullopt;
        const WorkerExit exit = *it->second.exit;
        gone_.insert(pid);
        it->second.exit.reset();
        return exit;
    }
    void terminate(qint64 pid) override { ++children.at(pid).terms; }
    void kill(qint64 pid) override { ++children.at(pid).kills; }

    void end(qint64 pid, int code = 0, const QString &note = QString()) {
        children.at(pid).exit = WorkerExit{code, false, note};
    }
    // The run of each worker still running, by pid.
    std::map<qint64, QString> running() const {
        std::map<qint64, QString> runs;
        for (const auto &[pid, child] : children)
            if (!gone_.count(pid) && !child.exit)
                runs[pid] = child.arguments.at(child.arguments.indexOf(QStringLiteral("--run")) + 1);
        return runs;
    }
    std::vector<QString> runsRunning() const {
        std::vector<QString> runs;
        for (const auto &[pid, run] : running())
            runs.push_back(run);
        return runs;
    }
    int terms() const { return total(&Child::terms); }
    int kills() const { return total(&Child::kills); }

private:
    int total(int Child::*count) const {
        int sum = 0;
        for (const auto &[pid, child] : children)
            sum += child.*count;
        return sum;
    }
    qint64 nextPid_ = 100;
    std::set<qint64> gone_;
};

const QString kA = QStringLiteral("run-a");
const QString kB = QStringLiteral("run-b");

class WorkerHostServiceTest : public ::testing::Test {
protected:
    void make(int workers) {
        service_ = std::make_unique<WorkerHostService>(
            backend_, starter_,
            WorkerHostSettings{QStringLiteral("node1"), workers, QStringLiteral("postgresql://q@db:5432/runs"),
                               QStringLiteral("/etc/quorrel/tools.ini")},
            [this](const std::string &line) { lines_.push_back(FromCp1251(line)); }, [this] { return now_; });
        service_->setWhenDone([this] { ++done_; });
    }
    void tickAfter(qint64 ms) {
        now_ += ms;
        service_->tick();
    }
    int linesWith(const QString &text) const {
        return static_cast<int>(
            std::count_if(lines_.begin(), lines_.end(), [&](const QString &line) { return line.contains(text); }));
    }
    std::string allLines() const { return QStringList(lines_.begin(), lines_.end()).join('\n').toStdString(); }

    ListingBackend backend_;
    FakeStarter starter_;
    std::unique_ptr<WorkerHostService> service_;
    std::vector<QString> lines_;
    qint64 now_ = 1000000;
    int done_ = 0;
};

// All the slots go to the oldest open run; a run whose items are all claimed keeps its workers
// until they end by themselves, and their slots go to the next run.
TEST_F(WorkerHostServiceTest, FillsUpToTheCountOldestOpenRunFirst) {
    make(3);
    backend_.open = {{kB, "club-b", 200}, {kA, "club-a", 100}};
    tickAfter(0);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA, kA, kA}));
    EXPECT_EQ(starter_.children.begin()->second.arguments,
              ClaimWorkerArguments(QStringLiteral("postgresql://q@db:5432/runs"), kA,
                                   QStringLiteral("/etc/quorrel/tools.ini"), false));
    ASSERT_FALSE(backend_.beats.empty());
    EXPECT_EQ(backend_.beats.back().name, QStringLiteral("node1"));
    EXPECT_EQ(backend_.beats.back().runId, kA);
    EXPECT_EQ(backend_.beats.back().workers, 3);
    EXPECT_EQ(linesWith(QStringLiteral("Запущен поток сбора run-a («club-a»)")), 3) << allLines();

    tickAfter(1000);
    EXPECT_EQ(starter_.children.size(), 3u); // nothing more while all run

    backend_.open = {{kB, "club-b", 200}}; // run A's items all claimed, the run goes on
    tickAfter(20000);
    starter_.end(100);
    tickAfter(1000);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA, kA, kB}));
    EXPECT_EQ(starter_.terms() + starter_.kills(), 0);
    EXPECT_EQ(backend_.beats.back().runId, kB);
    EXPECT_EQ(backend_.beats.back().workers, 3);

    backend_.open.clear();
    starter_.end(101);
    starter_.end(102);
    starter_.end(103);
    tickAfter(1000);
    EXPECT_EQ(service_->runningWorkers(), 0);
    EXPECT_TRUE(backend_.beats.back().runId.isEmpty());
    EXPECT_EQ(backend_.beats.back().workers, 0);
}

TEST_F(WorkerHostServiceTest, ReplacesAWorkerThatEndsWhileItsRunIsOpen) {
    make(2);
    backend_.open = {{kA, "club-a", 100}};
    tickAfter(0);
    tickAfter(30000);
    starter_.end(101, 1);
    tickAfter(1000);
    EXPECT_EQ(starter_.children.size(), 3u);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA, kA}));
    EXPECT_EQ(linesWith(QStringLiteral("(процесс 101) завершился с кодом 1")), 1) << allLines();
}

// Two quick ends in a row hold the run off for a minute: meanwhile the slot goes to the next
// run, and afterwards the run is served again. One quick end alone holds nothing off.
TEST_F(WorkerHostServiceTest, HoldsOffARunWhoseWorkersEndRightAfterTheirStart) {
    make(1);
    backend_.open = {{kA, "club-a", 100}, {kB, "club-b", 200}};
    tickAfter(0);
    // Why they end goes to the store with the beats, the worker's own word when it left one.
    const QString signInFailed = QStringLiteral("поток не смог войти на сайт: вход не принят");
    starter_.end(100, 1, signInFailed); // first quick end: replaced at once
    tickAfter(1000);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA}));
    EXPECT_EQ(linesWith(QStringLiteral("пропускается")), 0);
    EXPECT_EQ(backend_.beats.back().problem, signInFailed);
    EXPECT_EQ(linesWith(QStringLiteral("завершился с кодом 1: ") + signInFailed), 1) << allLines();

    starter_.end(101, 1);
    tickAfter(2000);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kB}));
    EXPECT_EQ(linesWith(QStringLiteral("Потоки сбора run-a («club-a») завершаются сразу после запуска")), 1)
        << allLines();
    EXPECT_EQ(backend_.beats.back().problem, QStringLiteral("поток завершился сразу после запуска с кодом 1"))
        << backend_.beats.back().problem.toStdString();

    tickAfter(30000);
    starter_.end(102); // B's worker worked a while
    tickAfter(1000);
    EXPECT_EQ(backend_.beats.back().problem, QString());
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kB})); // A is still held off
    tickAfter(WorkerHostService::kHoldOffMs);
    starter_.end(103);
    tickAfter(WorkerHostService::kQuickExitMs);
    tickAfter(0);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA}));

    // The count starts again: one quick end after the hold-off is replaced.
    starter_.end(104, 1);
    tickAfter(1000);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA}));

    // A worker that says it could not work counts however long its engine took to start.
    tickAfter(WorkerHostService::kQuickExitMs);
    starter_.end(105, 0, signInFailed);
    tickAfter(1000);
    EXPECT_EQ(linesWith(QStringLiteral("Потоки сбора run-a («club-a») завершаются сразу после запуска")), 2)
        << allLines();
    EXPECT_EQ(backend_.beats.back().problem, signInFailed);
}

// A run that leaves the open ones because it was ended or stopped gets its workers ended after
// the grace, SIGTERM and then SIGKILL; one whose items are merely all claimed keeps them.
TEST_F(WorkerHostServiceTest, EndsTheWorkersOfAnEndedOrStoppedRunAfterTheGrace) {
    struct Case {
        const char *name;
        bool ended;
        bool stopped;
        const char *said;
    };
    const Case cases[] = {
        {"ended", true, false, "Сбор run-a («club-a») завершен"},
        {"stopped", false, true, "Сбор run-a («club-a») остановлен"},
        {"all claimed", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend_ = ListingBackend{};
        starter_ = FakeStarter{};
        lines_.clear();
        make(2);
        backend_.open = {{kA, "club-a", 100}};
        tickAfter(0);
        backend_.open.clear();
        if (c.ended)
            backend_.ended.insert(kA);
        if (c.stopped)
            backend_.stopped.insert(kA);
        tickAfter(1000);
        const bool over = c.ended || c.stopped;
        if (over)
            EXPECT_EQ(linesWith(QString::fromUtf8(c.said)), 1) << allLines();
        else
            EXPECT_EQ(linesWith(QStringLiteral("Сбор run-a")), 0) << allLines();

        tickAfter(WorkerHostService::kRunEndGraceMs - 1);
        EXPECT_EQ(starter_.terms(), 0);
        tickAfter(1);
        EXPECT_EQ(starter_.terms(), over ? 2 : 0);
        starter_.end(100);
        tickAfter(WorkerHostService::kRunEndGraceMs);
        EXPECT_EQ(starter_.terms(), over ? 2 : 0);
        EXPECT_EQ(starter_.kills(), over ? 1 : 0);
        EXPECT_EQ(starter_.children.at(101).kills, over ? 1 : 0);
        EXPECT_EQ(starter_.children.size(), 2u); // nothing started for a run no longer open
    }
}

// On SIGTERM every worker is told to end and none is started; the host says it is done once
// the last has ended, killing what is left after the bound.
TEST_F(WorkerHostServiceTest, RequestEndTerminatesTheWorkersWaitsAndReportsDone) {
    make(2);
    backend_.open = {{kA, "club-a", 100}};
    tickAfter(0);
    service_->requestEnd();
    EXPECT_EQ(starter_.children.at(100).terms, 1);
    EXPECT_EQ(starter_.children.at(101).terms, 1);
    starter_.end(100);
    tickAfter(1000);
    EXPECT_EQ(starter_.children.size(), 2u); // the run is open, but nothing new is started
    EXPECT_EQ(done_, 0);
    EXPECT_FALSE(service_->isDone());

    tickAfter(WorkerHostService::kEndBoundMs - 1000 - 1);
    EXPECT_EQ(starter_.kills(), 0);
    tickAfter(1);
    EXPECT_EQ(starter_.children.at(101).kills, 1);
    EXPECT_EQ(done_, 0);
    starter_.end(101);
    tickAfter(1000);
    EXPECT_EQ(done_, 1);
    EXPECT_TRUE(service_->isDone());
    tickAfter(1000);
    service_->requestEnd();
    EXPECT_EQ(done_, 1);

    // With no worker running it is done at once.
    WorkerHostService idle(
        backend_, starter_, WorkerHostSettings{QStringLiteral("node2"), 1, QString(), QString()},
        [](const std::string &) {}, [this] { return now_; });
    int idleDone = 0;
    idle.setWhenDone([&] { ++idleDone; });
    idle.requestEnd();
    EXPECT_EQ(idleDone, 1);
}

// A store gone away is said once and asked again every few seconds; the workers run on, and
// one that ended meanwhile is replaced once the store answers.
TEST_F(WorkerHostServiceTest, AStoreErrorIsLoggedOnceAndKillsNoWorker) {
    make(2);
    backend_.open = {{kA, "club-a", 100}};
    tickAfter(0);
    backend_.failing = true;
    const int listingsBefore = backend_.listings;
    for (int i = 0; i < 12; ++i)
        tickAfter(1000);
    EXPECT_EQ(linesWith(QStringLiteral("Общее хранилище недоступно: сервер не отвечает")), 1) << allLines();
    const int retries = backend_.listings - listingsBefore;
    EXPECT_GE(retries, 2);
    EXPECT_LE(retries, 3);
    tickAfter(30000);
    starter_.end(100);
    tickAfter(WorkerHostService::kStoreRetryMs);
    EXPECT_EQ(starter_.terms() + starter_.kills(), 0);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA}));

    backend_.failing = false;
    tickAfter(WorkerHostService::kStoreRetryMs);
    EXPECT_EQ(starter_.runsRunning(), (std::vector<QString>{kA, kA}));
    EXPECT_EQ(linesWith(QStringLiteral("восстановлена")), 1);
    backend_.failing = true;
    tickAfter(1000);
    EXPECT_EQ(linesWith(QStringLiteral("Общее хранилище недоступно")), 2); // a new streak is said again
}

// A worker that cannot be started is said once per streak, not every second.
TEST_F(WorkerHostServiceTest, AWorkerThatCannotStartIsSaidOnce) {
    make(2);
    backend_.open = {{kA, "club-a", 100}};
    starter_.refusing = true;
    for (int i = 0; i < 5; ++i)
        tickAfter(1000);
    EXPECT_EQ(linesWith(QStringLiteral("не запущен: no such program")), 1) << allLines();
    starter_.refusing = false;
    tickAfter(1000);
    EXPECT_EQ(service_->runningWorkers(), 2);
}

} // namespace
