// Building and saving the rows of a topic and an album of 10,000 and 100,000 entries from their
// HTML, beside a plain write and read of a file of the size the harvest wrote. The browser is a
// stand-in that serves element HTML generated beforehand; there is no pause between rows (delay 0).
//
// Counters, per run: harvest_ms and plain_ms (wall time of the harvest, build and save, and of a
// write + read of a file of the same size), harvest_cpu_ms and plain_cpu_ms (the thread's processor
// time, user and system, which other load on the machine disturbs less), ratio and cpu_ratio, file_MB.

#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/ItemHarvest.h"
#include "site/Browser.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/SiteAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace quorrel;

namespace {

enum class Kind { Album, Topic };

// The Russian texts of the generated pages, UTF-8 as the browser reads them.
struct Words {
    std::string member = "Участник обсуждения ", commenter = "Участник ", yesterday = "вчера в 21:05",
                date = "12 дек 2012 в 18:40", post = "Текст сообщения номер ", comment = "Комментарий номер ",
                tail = "; с \"кавычками\" и продолжением.";
};
const Words &words() {
    static const Words w;
    return w;
}

// Entry i of a generated page, in the engine's HTML form.
std::string PostHtml(std::size_t i) {
    const Words &w = words();
    const std::string n = std::to_string(i);
    return "<a class=\"bp_thumb\" href=\"/id" + n + "\"><img class=\"bp_img\" src=\"https://pp.userapi.com/u/u" + n +
           "/e_a1b2c3.jpg\"></a><div class=\"bp_info\"><div class=\"bp_author_wrap\"><a class=\"bp_author\" "
           "href=\"/id" +
           n + "\">" + w.member + n + "</a></div><div class=\"fl_l\"><a class=\"bp_date\" href=\"/topic-1_2?post=" + n +
           "\">" + (i % 3 == 0 ? w.yesterday : w.date) +
           "</a><span class=\"bp_edit\">ed</span></div><div class=\"bp_text\">" + w.post + n + w.tail + "</div></div>";
}

std::string CommentHtml(std::size_t i) {
    const Words &w = words();
    const std::string n = std::to_string(i);
    return "<a class=\"pv_photo\" href=\"/photo-1_" + n + "\"><img src=\"https://sun9.userapi.com/c1/x" + n +
           ".jpg\"></a><img class=\"pv_ava\" src=\"https://pp.userapi.com/u/u" + n +
           "/e_a1b2c3.jpg\"><div class=\"fl_l pv_comm\"><a href=\"/id" + n +
           "\" onclick=\"return nav.go(this, event)\">" + w.commenter + n + "</a></div><span class=\"fl_l\">" +
           (i % 3 == 0 ? w.yesterday : w.date) + "</span><div class=\"pv_commtext\">" + w.comment + n + w.tail +
           "</div>";
}

// A browser whose current page lists n entries. The entries are generated beforehand, so that
// serving one costs a copy, as little as a browser could ever take, and the harvest dominates.
class GeneratedBrowser : public Browser {
public:
    GeneratedBrowser(Kind kind, std::size_t n) {
        const char *open = kind == Kind::Topic ? "<div id=\"post-1_" : "<div id=\"pv_comment-1_";
        const char *cls = kind == Kind::Topic ? "\" class=\"bp_post\">" : "\" class=\"pv_comment\">";
        entries_.reserve(n + 1);
        entries_.emplace_back();
        for (std::size_t i = 1; i <= n; ++i) {
            entries_.push_back(kind == Kind::Topic ? PostHtml(i) : CommentHtml(i));
            container_ += open + std::to_string(i) + cls + entries_.back() + "</div>";
        }
        // The site's frame and the list's container: the harvest reads only a page it recognises.
        const std::string frame = "<div id=\"page_header\"></div><div id=\"page_body\">";
        page_ = kind == Kind::Topic
                    ? "<head></head><body>" + frame +
                          "<a id=\"bt_title\" href=\"/topic-1_2\">Тема</a><div id=\"bt_rows\"></div></div></body>\r\n"
                    : "<head><title>Комментарии к фотографиям Альбом | ВКонтакте</title></head><body>" + frame +
                          "<div id=\"photos_container\"></div></div></body>\r\n";
    }
    void navigateTo(const std::string &address) override { address_ = address; }
    bool waitForPage() override { return true; }
    void openPage(const std::string &address) override { address_ = address; }
    void submitForm(const std::string &address, const std::string &) override { address_ = address; }
    bool lastLoadFailed() const override { return false; }
    const std::string &pageAddress() const override { return address_; }
    std::string readPageText() override { return page_; }
    std::optional<Element> findElement(const std::string &name) override { return Element{name}; }
    std::string elementHtml(const Element &element) override {
        const std::string &name = element.name;
        if (name == "bt_rows" || name == "photos_container")
            return container_;
        const std::size_t underscore = name.rfind('_');
        const std::size_t i = std::strtoull(name.c_str() + underscore + 1, nullptr, 10);
        return i < entries_.size() ? entries_[i] : std::string();
    }
    QString elementDisplay(const Element &) override { return QStringLiteral("none"); }
    void runPageScript(const std::string &) override {}
    void scrollBrowserToBottom() override {}
    void stopLoading() override {}
    void scrollUnderCursor(int) override {}
    void clearCookies() override {}
    bool waitForCookie(const std::string &, int) override { return true; }

private:
    std::vector<std::string> entries_; // entry i at index i
    std::string container_, page_, address_;
};

class DoneAtOnce : public LoadMore {
public:
    CycleResult loadMoreCycle(const LoadMoreSteps &) override { return CycleResult::Completed; }
};

class Quiet : public Reporter, public StopFlag, public MessagePump, public ProgressSink {
public:
    void reportFailure(const std::string &) override {}
    void showNotice(const std::string &, const std::string &) override {}
    bool stopRequested() const override { return false; }
    void processPendingMessages() override {}
    void handleOneMessage() override {}
    void sleepBlocking(int) override {}
    void setRange(int) override {}
    void setPosition(int) override {}
    void advance() override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Spent {
    double wall = 0, cpu = 0;
};

// Writes a file of the given size at once and reads it back whole.
Spent PlainWriteRead(const QString &path, qint64 size) {
    const QByteArray bytes(static_cast<int>(size), 'x');
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != size)
            std::abort();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || in.readAll().size() != size)
        std::abort();
    const Spent spent{Seconds(start), ThreadCpuSeconds() - cpuStart};
    QFile::remove(path);
    return spent;
}

void Harvest(benchmark::State &state, Kind kind) {
    const auto n = static_cast<std::size_t>(state.range(0));
    QTemporaryDir dir;
    GeneratedBrowser browser(kind, n);
    DoneAtOnce loadMore;
    Quiet quiet;
    RegistryStore store(dir.filePath(QStringLiteral("registry.sqlite")));
    RunProtocol protocol(store);
    HarvestServices services{browser, loadMore, protocol, quiet, quiet, quiet, quiet};
    HarvestSettings settings;
    settings.delayMs = 0;
    settings.excludedUsers = "id7\r\nid77777";
    settings.outputFolder = dir.path() + QLatin1Char('/');
    const std::string item = kind == Kind::Topic ? "topic-1_2" : "album-1_2";
    const QString file = settings.outputFolder + QString::fromStdString(item) + QStringLiteral(".csv");

    Spent harvest, plain;
    qint64 size = 0;
    for (auto _ : state) {
        QFile::remove(file);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        const ItemOutcome outcome = HarvestListedItem(services, settings,
                                                      kind == Kind::Topic ? CommentKind::Topic : CommentKind::Album,
                                                      item)
                                        .outcome;
        const double cpu = ThreadCpuSeconds() - cpuStart;
        const double seconds = Seconds(start);
        if (outcome != ItemOutcome::Complete)
            std::abort();
        state.SetIterationTime(seconds);
        harvest.wall += seconds;
        harvest.cpu += cpu;
        size = QFile(file).size();
        const Spent once = PlainWriteRead(dir.filePath(QStringLiteral("plain.bin")), size);
        plain.wall += once.wall;
        plain.cpu += once.cpu;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["harvest_ms"] = harvest.wall * 1000 / iterations;
    state.counters["plain_ms"] = plain.wall * 1000 / iterations;
    state.counters["harvest_cpu_ms"] = harvest.cpu * 1000 / iterations;
    state.counters["plain_cpu_ms"] = plain.cpu * 1000 / iterations;
    state.counters["ratio"] = harvest.wall / plain.wall;
    state.counters["cpu_ratio"] = harvest.cpu / plain.cpu;
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void BM_TopicHarvest(benchmark::State &state) { Harvest(state, Kind::Topic); }
void BM_AlbumHarvest(benchmark::State &state) { Harvest(state, Kind::Album); }

BENCHMARK(BM_TopicHarvest)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumHarvest)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
