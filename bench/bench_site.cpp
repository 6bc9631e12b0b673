// The browser's figures on the real engine against the demo site:
// - one load-more cycle over 1,000 comments in portions of 20, its wall time beside the number of
//   load-more pulses it took times 2 s;
// - the memory of one copy (PSS summed over the copy and its engine processes, with file pages
//   counted as if no other program shared them) and what each further copy adds, at each step
//   of a worker's item: idle with a blank page, the comments page open (its first portion), all
//   1,000 comments loaded, and after the release between items. Three copies go through the
//   steps side by side; a further copy adds half of what the two beside the first add.
//   MemoryPerCopy/measures:0 is a copy as it was before the memory measures (no engine
//   switches, every list entry laid out; between items only a blank page and this process's
//   heap trimmed), measures:1 one with them; with QUORREL_BENCH_TRY_FLAGS set, measures:2 is
//   the latter with those engine switches added, to try one side by side (bench/copy_memory.sh
//   looks at a single copy, quicker).
//
//   QUORREL_DEMO_SITE=build/demo/quorrel-demo-site build/bench/bench_site
//   QUORREL_DEMO_SITE=build/demo/quorrel-demo-site build/bench/bench_site --benchmark_filter=Memory
//
// A copy here is this program holding the main window's browser (a 534 x 97 view under an
// address box), minimised as worker copies run. QUORREL_BENCH_PORTION (20 unless set) is the
// demo site's portion: a larger one loads the 1,000 comments in fewer pulses, for a quick look.

#include "core/Process.h"
#include "engine/WebEngineBrowser.h"
#include "site/EventLoopPump.h"
#include "site/PulsedLoadMore.h"
#include "text/Cp1251.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace quorrel {
namespace {

constexpr int kComments = 1000;
int portion = 20;
// A page just loaded still settles (its engine frees memory once idle): measure after this.
constexpr int kSettleMs = 20000;

class QuietReporter : public Reporter {
public:
    void reportFailure(const std::string &) override {}
    void showNotice(const std::string &, const std::string &) override {}
};

struct NoStop : StopFlag {
    bool stopRequested() const override { return false; }
};

// The window part of a copy: the address box over the browser's view.
struct Copy {
    Copy() {
        browser = std::make_unique<WebEngineBrowser>(pump, reporter);
        auto *layout = new QVBoxLayout(&window);
        addressBox = new QLineEdit(&window);
        view = browser->view();
        view->setFixedSize(534, 97);
        layout->addWidget(addressBox);
        layout->addWidget(view);
        QObject::connect(browser.get(), &WebEngineBrowser::pageAddressChanged, addressBox, &QLineEdit::setText);
        window.show();
        loadMore = std::make_unique<PulsedLoadMore>(*browser, pump, noStop, reporter, nullptr,
                                                    [this] { return browser->documentSize(); });
        window.showMinimized();
    }

    // Opens the album's comments page and loads all of it as the album harvester does.
    CycleResult loadComments(const QString &site) {
        browser->openPage(ToCp1251(site + "album-1_100001?act=comments#photos_load_more"));
        return loadMore->loadMoreCycle(
            LoadMoreSteps{"photos_load_more", 100, {}, {}, [this] { browser->scrollUnderCursor(10); }});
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
                                        "--portion", QString::number(portion)});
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

// A process and every process below it.
std::vector<pid_t> processTree(pid_t root) {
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
    std::vector<pid_t> tree, pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        tree.push_back(pid);
        for (pid_t child : children[pid])
            pending.push_back(child);
    }
    return tree;
}

long long rollupField(pid_t pid, const char *field) {
    QFile rollup(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Memory of a group of copies, in kB:
// - pss: PSS summed over all their processes, as the system reports it now;
// - alone: the same as if no other program shared their files: private and anonymous memory
//   (Pss_Anon) plus every resident page of their file and shared-memory mappings counted once.
//   Other programs using the same libraries (other engines on a busy machine) lower pss, not
//   alone. Reading page frames needs root; without it alone is 0.
struct Footprint {
    long long pss = 0;
    long long alone = 0;
};

Footprint footprintOf(const std::vector<pid_t> &roots) {
    Footprint f;
    std::unordered_set<quint64> frames;
    bool framesReadable = false;
    const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    for (pid_t root : roots) {
        for (pid_t pid : processTree(root)) {
            f.pss += rollupField(pid, "Pss:");
            f.alone += rollupField(pid, "Pss_Anon:");
            QFile smaps(QString("/proc/%1/smaps").arg(pid));
            QFile pagemap(QString("/proc/%1/pagemap").arg(pid));
            if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly))
                continue;
            // Each mapping: a header "from-to perms offset device inode path", then "Rss: n kB"
            // among its fields. Only resident file and shared-memory mappings are walked.
            quint64 from = 0, to = 0;
            bool named = false;
            for (const QByteArray &line : smaps.readAll().split('\n')) {
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (!parts.isEmpty() && parts[0].contains('-') && !parts[0].endsWith(':')) {
                    const QList<QByteArray> range = parts[0].split('-');
                    from = range[0].toULongLong(nullptr, 16) / (pageKb * 1024);
                    to = range.value(1).toULongLong(nullptr, 16) / (pageKb * 1024);
                    named = parts.size() >= 6 && parts[5].startsWith('/');
                    continue;
                }
                if (!named || parts.value(0) != "Rss:" || parts.value(1).toLongLong() == 0)
                    continue; // anonymous, heap, stack, vdso: in Pss_Anon
                if (!pagemap.seek(static_cast<qint64>(from * 8)))
                    continue;
                const QByteArray entries = pagemap.read(static_cast<qint64>((to - from) * 8));
                for (int i = 0; i + 8 <= entries.size(); i += 8) {
                    quint64 entry;
                    std::memcpy(&entry, entries.constData() + i, 8);
                    const quint64 frame = entry & ((quint64(1) << 55) - 1);
                    if ((entry >> 63) & 1 && frame != 0) {
                        frames.insert(frame);
                        framesReadable = true;
                    }
                }
            }
        }
    }
    f.alone = framesReadable ? f.alone + static_cast<long long>(frames.size()) * pageKb : 0;
    return f;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

// The steps a copy goes through, in order, each told on its input.
const char *const kSteps[] = {"first", "all", "release"};

// Another copy of this program: it opens a blank page, then takes each step when told, saying
// "ready" after each one (or "failed").
class OtherCopy {
public:
    explicit OtherCopy(int measures) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (measures < 2)
            environment.remove("QUORREL_BENCH_TRY_FLAGS");
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(),
                       {"--hold-copy", demo->base(), measures > 0 ? "new" : "old"});
        process_.waitForStarted(10000);
    }
    void take(const char *step) {
        process_.write(QByteArray(step) + "\n");
        process_.waitForBytesWritten(5000);
    }
    // Waits until the copy has taken its step; false when it failed.
    bool waitReady() {
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(1000);
        const bool ready = process_.readLine().trimmed() == "ready";
        allReady_ = allReady_ && ready;
        return ready;
    }
    ~OtherCopy() {
        process_.closeWriteChannel(); // the copy ends when its input closes
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool allReady() const { return allReady_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
    bool allReady_ = true;
};

void BM_MemoryPerCopy(benchmark::State &state) {
    const int measures = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        OtherCopy first(measures), second(measures), third(measures);
        OtherCopy *copies[] = {&first, &second, &third};
        const auto measure = [&](const std::string &name) {
            for (OtherCopy *copy : copies)
                copy->waitReady();
            settle(kSettleMs);
            const Footprint one = footprintOf({first.pid()});
            const Footprint three = footprintOf({first.pid(), second.pid(), third.pid()});
            state.counters[name + "_first_MB"] = one.alone / 1024.0;
            state.counters[name + "_further_MB"] = (three.alone - one.alone) / 2.0 / 1024.0;
            state.counters[name + "_first_pss_now_MB"] = one.pss / 1024.0;
            state.counters[name + "_further_pss_now_MB"] = (three.pss - one.pss) / 2.0 / 1024.0;
        };
        measure("0_idle");
        const char *names[] = {"1_page_open", "2_all_loaded", "3_released"};
        for (std::size_t step = 0; step < std::size(kSteps); ++step) {
            for (OtherCopy *copy : copies)
                copy->take(kSteps[step]);
            measure(names[step]);
        }
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["ready"] = first.allReady() && second.allReady() && third.allReady();
    }
}

// The style sheet of the browser's own as it was before the memory measures: media out of the
// layout, every entry of a list laid out.
void useFormerPageStyle(QWebEnginePage *page) {
    for (const QWebEngineScript &script : page->scripts().find(QStringLiteral("quorrel-page-style")))
        page->scripts().remove(script);
    QWebEngineScript script;
    script.setName(QStringLiteral("quorrel-page-style"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral("(function() {"
                                        "  var sheet = new CSSStyleSheet();"
                                        "  sheet.replaceSync('img, video, audio { display: none !important; }');"
                                        "  document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);"
                                        "})()"));
    page->scripts().insert(script);
}

// The other copies' side: a blank page, then each step as told, until the input closes.
int holdCopy(const QString &site, bool measures) {
    Copy copy;
    if (!measures)
        useFormerPageStyle(copy.browser->page());
    copy.browser->openPage("about:blank");
    std::cout << "ready" << std::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<int>(got));
        input.setEnabled(false); // a step handles messages: no second one meanwhile
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray step = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            bool done = false;
            if (step == "first") {
                copy.browser->openPage(ToCp1251(site + "album-1_100001?act=comments#photos_load_more"));
                done = copy.commentsShown() == portion;
            } else if (step == "all") {
                done = copy.loadComments(site) == CycleResult::Completed && copy.commentsShown() == kComments;
            } else if (step == "release") {
                if (measures) {
                    copy.browser->releasePage();
                } else {
                    copy.browser->Browser::releasePage();
                    TrimWorkingSet();
                }
                done = copy.browser->page()->url() == QUrl("about:blank");
            }
            std::cout << (done ? "ready" : "failed") << std::endl;
        }
        input.setEnabled(true);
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
    if (const int given = qEnvironmentVariableIntValue("QUORREL_BENCH_PORTION"); given > 0)
        quorrel::portion = given;
    const bool holding = argc == 4 && QByteArray(argv[1]) == "--hold-copy";
    const bool measures = holding && QByteArray(argv[3]) == "new";
    if (measures) {
        quorrel::SetEngineMemorySwitches();
        const QByteArray tried = qgetenv("QUORREL_BENCH_TRY_FLAGS");
        if (!tried.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " " + tried);
    }
    // The same as the program's own copies.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (holding)
        return quorrel::holdCopy(QString::fromLocal8Bit(argv[2]), measures);

    quorrel::DemoServer server;
    if (!server.running()) {
        std::fprintf(stderr, "cannot start the demo site %s\n", qPrintable(quorrel::demoSitePath()));
        return 1;
    }
    quorrel::demo = &server;
    benchmark::Initialize(&argc, argv);
    // Memory first: the copies measured are child processes, and an engine already running in
    // this process would share their pages and make them look smaller.
    // Argument: 0 without the memory measures, 1 with them, 2 with them and the switches tried.
    auto *memory = benchmark::RegisterBenchmark("MemoryPerCopy/measures", quorrel::BM_MemoryPerCopy);
    memory->Arg(0)->Arg(1);
    if (!qEnvironmentVariableIsEmpty("QUORREL_BENCH_TRY_FLAGS"))
        memory->Arg(2);
    memory->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("loadMoreCycle/1000_comments/portions_of_20", quorrel::BM_LoadMoreCycle)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
