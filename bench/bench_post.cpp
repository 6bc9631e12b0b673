// The end-of-run file work over a community of 1,000 albums with 1,000 comments each
// (1,000,000 comment lines, about 300 MB): joining the item files, and the unique commenter list
// of the joined file beside `awk -F';' '!seen[$2,$8]++' joined > out` on the same file in the
// same run (the same key: album address and author id).
//
// Counters: BM_JoinItemFiles join_ms, file_MB; BM_UniqueVsAwk unique_ms (file to file, the
// saved list flushed to disk), in_memory_ms (the same list from text already loaded), awk_ms,
// ratio = awk_ms / unique_ms (above 1: faster than awk), lines_in, lines_out.

#include "post/JoinItemFiles.h"
#include "post/UniqueCommenters.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorrel;

namespace {

constexpr int kAlbums = 1000;
constexpr int kCommentsPerAlbum = 1000;
constexpr std::uint32_t kAuthors = 2000; // drawn per comment: ~790 distinct per album

std::string Item(int album) { return "album-12345678_" + std::to_string(300000000 + album); }

// One album's file as a harvester writes it: header, then one row per comment.
std::string AlbumFile(int album, std::uint64_t &seed) {
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    static const std::string title = Cp1251("Фотографии с концерта в парке");
    static const std::string text = Cp1251("Отличные фотографии, спасибо! Особенно вторая, где видно сцену");
    static const std::string name = Cp1251("Участник ");
    static const std::string date = Cp1251(" янв 2013 в 21:05");
    const std::string place = "https://vk.com/" + Item(album);
    std::string file = HeaderLine(CommentKind::Album, CityColumn::Without) + "\r\n";
    file.reserve(kCommentsPerAlbum * 320);
    for (int i = 1; i <= kCommentsPerAlbum; ++i) {
        const std::string photo = std::to_string(456000000 + next() % 100000);
        const std::string author = std::to_string(1000000 + next() % kAuthors);
        file += CsvField(i) + CsvField(place) + CsvField(title) +
                CsvField("https://sun9-" + std::to_string(next() % 90) + ".userapi.com/c1/v1/" + photo +
                         "/x_a1b2c3.jpg") +
                CsvField("https://vk.com/photo-12345678_" + photo) + CsvField(std::to_string(1 + next() % 28) + date) +
                CsvField(text) + CsvField(author) + CsvField(name + author);
        file += "\r\n";
    }
    return file;
}

struct Community {
    std::vector<std::string> items;
    std::vector<std::string> files; // bytes of each item's file
    Community() {
        std::uint64_t seed = 42;
        for (int a = 0; a < kAlbums; ++a) {
            items.push_back(Item(a));
            files.push_back(AlbumFile(a, seed));
        }
    }
};

const Community &TheCommunity() {
    static const Community community;
    return community;
}

void WriteItemFiles(const QString &folder) {
    const Community &c = TheCommunity();
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        QFile file(folder + QString::fromStdString(c.items[i]) + QStringLiteral(".csv"));
        if (!file.open(QIODevice::WriteOnly) || file.write(c.files[i].data(), static_cast<qint64>(c.files[i].size())) !=
                                                    static_cast<qint64>(c.files[i].size()))
            std::abort();
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

qint64 LineCount(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    return bytes.count('\n');
}

void BM_JoinItemFiles(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    double total = 0;
    for (auto _ : state) {
        WriteItemFiles(folder);
        const auto start = std::chrono::steady_clock::now();
        const JoinResult result = JoinItemFiles(TheCommunity().items, folder, "album", QStringLiteral("g-albums.csv"));
        const double seconds = SecondsSince(start);
        if (result.filesTaken != kAlbums || !result.notDeleted.empty())
            std::abort();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["join_ms"] = total * 1000 / static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(QFile(folder + QStringLiteral("g-albums.csv")).size()) / 1e6;
}

void BM_UniqueVsAwk(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    WriteItemFiles(folder);
    JoinItemFiles(TheCommunity().items, folder, "album", QStringLiteral("g-albums.csv"));
    const QString joined = folder + QStringLiteral("g-albums.csv");
    const QString small = folder + QStringLiteral("small_g-albums.csv");
    const std::string awk = "awk -F';' '!seen[$2,$8]++' '" + QDir::toNativeSeparators(joined).toStdString() + "' > '" +
                            (folder + QStringLiteral("awk.csv")).toStdString() + "'";

    QFile in(joined);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = in.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    double unique = 0, awkTotal = 0, inMemory = 0;
    for (auto _ : state) {
        const auto memoryStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(UniqueCommenterText(CommentKind::Album, text).size());
        inMemory += SecondsSince(memoryStart);

        const auto start = std::chrono::steady_clock::now();
        WriteUniqueCommenters(CommentKind::Album, joined, small);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        unique += seconds;

        const auto awkStart = std::chrono::steady_clock::now();
        if (std::system(awk.c_str()) != 0)
            std::abort();
        awkTotal += SecondsSince(awkStart);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["unique_ms"] = unique * 1000 / iterations;
    state.counters["in_memory_ms"] = inMemory * 1000 / iterations;
    state.counters["awk_ms"] = awkTotal * 1000 / iterations;
    state.counters["ratio"] = awkTotal / unique;
    state.counters["lines_in"] = static_cast<double>(LineCount(joined));
    state.counters["lines_out"] = static_cast<double>(LineCount(small));
    if (LineCount(small) != LineCount(folder + QStringLiteral("awk.csv")))
        state.SkipWithError("the unique list and awk kept different numbers of lines");
}

BENCHMARK(BM_JoinItemFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueVsAwk)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
