// The browser's figures on the real engine against the demo site:
// - one load-more cycle over 1,000 comments in portions of 20, its wall time beside the number of
//   Timer2 pulses it took times 2 s;
// - the memory of one copy showing a comments page (PSS summed over the copy and its engine
//   processes) and what each further copy adds.
//
//   QUORREL_DEMO_SITE=build/demo/quorrel-demo-site build/bench/bench_site
//
// A copy here is this program holding the main window's browser (a 534 x 97 view under an
// address box) with the comments page fully loaded, minimised as worker copies run.

#include "site/EventLoopPump.h"
#include "site/PulsedLoadMore.h"
#include "site/WebEngineBrowser.h"
#include "text/Cp1251.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>
#include <memory>
#include <unistd.h>

namespace quorrel {
namespace {

constexpr int kComments = 1000;
constexpr int kPortion = 20;

class QuietReporter : public Reporter {
public:
    void writeLog(const std::string &) override {}
    void myShow(const std::string &, const std::string &) override {}
};

struct NoStop : StopFlag {
    bool stopRequested() const override { return false; }
};

// The window part of a copy: the address box over the view, and the browser on them.
struct Copy {
    Copy() {
        auto *layout = new QVBoxLayout(&window);
        addressBox = new QLineEdit(&window);
        view = new QWebEngineView(&window);
        view->setFixedSize(534, 97);
        layout->addWidget(addressBox);
        layout->addWidget(view);
        window.show();
        browser = std::make_unique<WebEngineBrowser>(view, addressBox, pump, reporter);
        loadMore = std::make_unique<PulsedLoadMore>(*browser, pump, noStop, reporter, nullptr, nullptr,
                                                    [this] { return browser->DocumentSize(); });
        window.showMinimized();
    }

    // Opens the album's comments page and loads all of it as the album harvester does.
    CycleResult loadComments(const QString &site) {
        browser->OpenPage(toCp1251(site + "album-1_100001?act=comments#photos_load_more"));
        return loadMore->LoadMoreCycle(
            LoadMoreSteps{"photos_load_more", 100, {}, {}, [this] { browser->ScrollUnderCursor(10); }});
    }

    int commentsShown() {
        bool done = false;
        int count = 0;
        view->page()->runJavaScript("document.getElementById('photos_container').children.length", 0,
                                    [&](const QVariant &v) {
                                        count = v.toInt();
                                        done = true;
                                    });
        while (!done)
            pump.handleOneMessage();
        return count;
    }

    QWidget window;
    QLineEdit *addressBox = nullptr;
    QWebEngineView *view = nullptr;
    EventLoopPump pump;
    QuietReporter reporter;
    NoStop noStop;
    std::unique_ptr<WebEngineBrowser> browser;
    std::unique_ptr<PulsedLoadMore> loadMore;
};

QString demoSitePath() {
    const QString fromEnvironment = qEnvironmentVariable("QUORREL_DEMO_SITE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QCoreApplication::applicationDirPath()).filePath("../demo/quorrel-demo-site");
}

class DemoServer {
public:
    DemoServer() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(demoSitePath(), {"--port", "0", "--albums", "1", "--comments", QString::number(kComments),
                                        "--portion", QString::number(kPortion)});
        process_.waitForStarted(10000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(1000);
        port_ = process_.readLine().trimmed().toInt();
    }
    ~DemoServer() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool running() const { return port_ > 0; }
    QString base() const { return QString("http://127.0.0.1:%1/").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

DemoServer *demo = nullptr;

// PSS of a process and every process below it, in kB.
long long pssOfTree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...: comm may hold blanks, so start after the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[static_cast<pid_t>(fields[1].toInt())].push_back(pid);
    }
    long long total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        QFile rollup(QString("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly))
            for (const QByteArray &line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss:"))
                    total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        for (pid_t child : children[pid])
            pending.push_back(child);
    }
    return total;
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_LoadMoreCycle(benchmark::State &state) {
    for (auto _ : state) {
        Copy copy;
        QElapsedTimer clock;
        clock.start();
        const CycleResult result = copy.loadComments(demo->base());
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        const int pulses = copy.loadMore->pulses();
        state.counters["comments"] = copy.commentsShown();
        state.counters["completed"] = result == CycleResult::Completed;
        state.counters["pulses"] = pulses;
        state.counters["pulses_x_2s"] = pulses * 2.0;
        state.counters["wall_s"] = seconds;
        state.counters["ratio"] = pulses > 0 ? seconds / (pulses * 2.0) : 0;
    }
}

// Another copy of this program, holding the comments page until it is let go.
class OtherCopy {
public:
    OtherCopy() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {"--hold-comments-page", demo->base()});
        process_.waitForStarted(10000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(1000);
        ready_ = process_.readLine().trimmed() == "ready";
    }
    ~OtherCopy() {
        process_.closeWriteChannel(); // the copy ends when its input closes
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
    bool ready_ = false;
};

void BM_MemoryPerCopy(benchmark::State &state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto first = std::make_unique<OtherCopy>();
        settle(2000);
        const long long one = pssOfTree(first->pid());
        auto second = std::make_unique<OtherCopy>();
        settle(2000);
        const long long two = pssOfTree(first->pid()) + pssOfTree(second->pid());
        auto third = std::make_unique<OtherCopy>();
        settle(2000);
        const long long three = pssOfTree(first->pid()) + pssOfTree(second->pid()) + pssOfTree(third->pid());
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["ready"] = first->ready() && second->ready() && third->ready();
        state.counters["first_copy_MB"] = one / 1024.0;
        state.counters["second_adds_MB"] = (two - one) / 1024.0;
        state.counters["third_adds_MB"] = (three - two) / 1024.0;
    }
}

// The other copies' side: load the page, say so, hold it until the input closes.
int holdCommentsPage(const QString &site) {
    Copy copy;
    const bool loaded = copy.loadComments(site) == CycleResult::Completed && copy.commentsShown() == kComments;
    std::cout << (loaded ? "ready" : "failed") << std::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

} // namespace
} // namespace quorrel

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && ::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--hold-comments-page")
        return quorrel::holdCommentsPage(QString::fromLocal8Bit(argv[2]));

    quorrel::DemoServer server;
    if (!server.running()) {
        std::fprintf(stderr, "cannot start the demo site %s\n", qPrintable(quorrel::demoSitePath()));
        return 1;
    }
    quorrel::demo = &server;
    benchmark::Initialize(&argc, argv);
    // Memory first: the copies measured are child processes, and an engine already running in
    // this process would share their pages and make them look smaller.
    benchmark::RegisterBenchmark("MemoryPerCopy/comments_page", quorrel::BM_MemoryPerCopy)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("LoadMoreCycle/1000_comments/portions_of_20", quorrel::BM_LoadMoreCycle)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
