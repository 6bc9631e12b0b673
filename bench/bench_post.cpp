// The end-of-run file work over a community of 1,000 albums with 1,000 comments each
// (1,000,000 comment lines, about 300 MB), each step side by side with a plain tool doing the
// nearest thing to it on the same files in the same run:
//   - joining the item files beside `cat FILES > OUT`;
//   - the unique commenter list of the joined file beside `awk -F';' '!seen[$2,$8]++' FILE > OUT`
//     (the same key: album address and author id; awk keeps whole lines, the list five columns).
// Both sides go file to file, the tool started by fork and exec with its output sent to a file,
// and are timed alike by the wall clock; the two alternate, and the medians are reported.
//
// Run (an optimised build, on an otherwise quiet machine):
//   cmake --build build --target bench_post && build/bench/bench_post
// Counters: join_ms, cat_ms, join_to_cat (the aim: 2 or less); unique_ms, awk_ms, unique_to_awk
// (the aim: 0.5 or less); file_MB, lines_in, lines_out.

#include "post/JoinItemFiles.h"
#include "post/UniqueCommenters.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace quorrel;

namespace {

constexpr int kAlbums = 1000;
constexpr int kCommentsPerAlbum = 1000;

std::string Item(int album) { return "album-12345678_" + std::to_string(300000000 + album); }

struct Random {
    std::uint64_t seed;
    std::uint32_t operator()(std::uint32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(seed >> 33) % below;
    }
};

// Who wrote a comment: a few hundred regulars write half of them, the most active far more than
// the rest; the other half come from a large crowd, mostly once. Some authors have a link path
// in place of a number.
std::string Author(Random &random) {
    if (random(2) == 0) {
        const std::uint32_t r = random(400);
        return std::to_string(1000000 + r * r / 400);
    }
    const std::uint32_t n = random(300000);
    return n % 20 == 0 ? "club_fan_" + std::to_string(n) : std::to_string(50000000 + n * 7);
}

// One album's file as a harvester writes it: header, then one row per comment.
std::string AlbumFile(int album, Random &random) {
    static const std::string title = Cp1251("Фотографии с концерта в парке");
    static const std::string words[] = {Cp1251("Отличные"), Cp1251("фотографии,"), Cp1251("спасибо!"),
                                        Cp1251("Особенно"), Cp1251("вторая;"),     Cp1251("где"),
                                        Cp1251("видно"),    Cp1251("\"сцену\""),   Cp1251("и")};
    static const std::string name = Cp1251("Участник ");
    static const std::string date = Cp1251(" янв 2013 в 21:05");
    const std::string place = "https://vk.com/" + Item(album);
    std::string file = HeaderLine(CommentKind::Album, CityColumn::Without) + "\r\n";
    file.reserve(kCommentsPerAlbum * 340);
    for (int i = 1; i <= kCommentsPerAlbum; ++i) {
        const std::string photo = std::to_string(456000000 + random(100000));
        const std::string author = Author(random);
        std::string text;
        for (std::uint32_t w = 1 + random(30); w > 0; --w)
            text += words[random(std::size(words))] + " ";
        file += CsvField(i) + CsvField(place) + CsvField(title) +
                CsvField("https://sun9-" + std::to_string(random(90)) + ".userapi.com/c1/v1/" + photo +
                         "/x_a1b2c3.jpg") +
                CsvField("https://vk.com/photo-12345678_" + photo) + CsvField(std::to_string(1 + random(28)) + date) +
                CsvField(text) + CsvField(author) + CsvField(name + author);
        file += "\r\n";
    }
    return file;
}

struct Community {
    std::vector<std::string> items;
    std::vector<std::string> files; // bytes of each item's file
    Community() {
        Random random{42};
        for (int a = 0; a < kAlbums; ++a) {
            items.push_back(Item(a));
            files.push_back(AlbumFile(a, random));
        }
    }
};

const Community &TheCommunity() {
    static const Community community;
    return community;
}

// Writes the item files and puts them on disk, so that neither side pays for writing them.
std::vector<std::string> WriteItemFiles(const QString &folder) {
    const Community &c = TheCommunity();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const QString path = folder + QString::fromStdString(c.items[i]) + QStringLiteral(".csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.files[i].data(), static_cast<qint64>(c.files[i].size())) !=
                                                    static_cast<qint64>(c.files[i].size()))
            std::abort();
        paths.push_back(path.toStdString());
    }
    ::sync();
    return paths;
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the program with its standard output sent to the file output; the wall time in ms. Its
// output is then put on disk, untimed, so that the next side timed does not wait for it.
double TimeTool(const std::vector<std::string> &args, const std::string &output) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    const double ms = MillisecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    ::sync();
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

qint64 LineCount(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

void BM_JoinVsCat(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString joined = folder + QStringLiteral("g-albums.csv");
    const std::string catOut = (folder + QStringLiteral("cat.csv")).toStdString();
    std::vector<double> join, cat;
    for (auto _ : state) {
        std::vector<std::string> args = {"cat"};
        const std::vector<std::string> paths = WriteItemFiles(folder);
        args.insert(args.end(), paths.begin(), paths.end());
        // cat first: the join deletes the item files.
        cat.push_back(TimeTool(args, catOut));
        QFile::remove(joined);
        const auto start = Clock::now();
        const JoinResult result = JoinItemFiles(TheCommunity().items, folder, "album", QStringLiteral("g-albums.csv"));
        join.push_back(MillisecondsSince(start));
        if (result.filesTaken != kAlbums || !result.notDeleted.empty())
            std::abort();
        state.SetIterationTime(join.back() / 1000);
    }
    state.counters["join_ms"] = Median(join);
    state.counters["cat_ms"] = Median(cat);
    state.counters["join_to_cat"] = Median(join) / Median(cat);
    state.counters["file_MB"] = static_cast<double>(QFile(joined).size()) / 1e6;
}

void BM_UniqueVsAwk(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    WriteItemFiles(folder);
    JoinItemFiles(TheCommunity().items, folder, "album", QStringLiteral("g-albums.csv"));
    const QString joined = folder + QStringLiteral("g-albums.csv");
    const QString small = folder + QStringLiteral("small_g-albums.csv");
    const QString awkOut = folder + QStringLiteral("awk.csv");
    const std::vector<std::string> awk = {"awk", "-F;", "!seen[$2,$8]++", joined.toStdString()};
    ::sync();

    std::vector<double> unique, tool;
    bool toolFirst = false;
    for (auto _ : state) {
        const auto runUnique = [&] {
            QFile::remove(small);
            const auto start = Clock::now();
            const QString aside = WriteUniqueCommenters(CommentKind::Album, joined, small);
            unique.push_back(MillisecondsSince(start));
            ::sync();
            if (!aside.isEmpty())
                std::abort();
        };
        if (toolFirst)
            tool.push_back(TimeTool(awk, awkOut.toStdString()));
        runUnique();
        if (!toolFirst)
            tool.push_back(TimeTool(awk, awkOut.toStdString()));
        toolFirst = !toolFirst;
        state.SetIterationTime(unique.back() / 1000);
    }
    state.counters["unique_ms"] = Median(unique);
    state.counters["awk_ms"] = Median(tool);
    state.counters["unique_to_awk"] = Median(unique) / Median(tool);
    state.counters["lines_in"] = static_cast<double>(LineCount(joined));
    state.counters["lines_out"] = static_cast<double>(LineCount(small));
    state.counters["file_MB"] = static_cast<double>(QFile(joined).size()) / 1e6;
    if (LineCount(small) != LineCount(awkOut))
        state.SkipWithError("the unique list and awk kept different numbers of lines");
}

BENCHMARK(BM_JoinVsCat)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueVsAwk)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
