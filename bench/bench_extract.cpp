// Cutting every piece out of a large page, beside the least any case-insensitive search of that
// page costs: an upper-case copy and one memmem pass over it.

#include "text/Cp1251.h"
#include "text/Parser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A 20 MiB page, so each of the kPieces posts gets a share of kPageBytes / kPieces = 209 bytes.
constexpr std::size_t kPageBytes = 20u << 20;
constexpr std::size_t kPieces = 100000;

const char kStart[] = "<DIV class=bp_text>";
const char kEnd[] = "</DIV>";

// A board page as the browser writes it, quotes removed: kPieces posts of equal share, tags
// in either case, Russian text, near misses of the markers, closing tags between the posts.
const std::string &page() {
    static const std::string text = [] {
        // A fixed seed builds the same page on every run, so timings and the piece count compare
        // between runs.
        std::mt19937 random(5);
        const std::string russian = quorrel::Cp1251("Сообщение в теме, вчера в 21:05 ");
        // Three spellings of the start marker that differ only in case: a case-sensitive search
        // would miss two of them.
        const char *starts[] = {"<div class=bp_text>", "<DIV class=bp_text>", "<Div Class=BP_TEXT>"};
        const char *ends[] = {"</div>", "</DIV>"};
        std::vector<std::string> posts;
        for (int v = 0; v < 64; ++v) {
            std::string post = "<div class=bp_post id=post-" + std::to_string(100000 + v * 37) + ">";
            post += "<a href=/id" + std::to_string(v * 7919) + "><img src=https://sun9-1.userapi.com/u" +
                    std::to_string(v) + "/e_1.jpg></a><DIV class=bp_txt>";
            post += starts[random() % 3];
            post += russian.substr(0, 8 + random() % 24);
            post += "<br>";
            post += ends[random() % 2];
            post += "<SPAN class=fl_l>";
            posts.push_back(post);
        }
        std::string pad;
        // The padding holds at least one share, so each post can be topped up to its share from it
        // alone.
        while (pad.size() < kPageBytes / kPieces)
            pad += "</span></DIV> " + russian;
        std::string page;
        page.reserve(kPageBytes);
        for (std::size_t i = 0; i < kPieces; ++i) {
            page += posts[i % posts.size()];
            // Tops the page up to (i + 1) shares in total, so post i starts near i shares whatever
            // its own length: i = 0 ends at 209 bytes, i = 1 at 419, and the last step aims at
            // kPageBytes exactly.
            page.append(pad, 0, (i + 1) * kPageBytes / kPieces - page.size());
        }
        return page;
    }();
    return text;
}

void BM_ExtractAllBetween(benchmark::State &state) {
    const std::string &text = page();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::string> pieces;
        quorrel::ExtractAllBetween(text, kStart, kEnd, pieces);
        found = pieces.size();
        benchmark::DoNotOptimize(pieces.data());
    }
    // Each post carries one start marker, so any other count means the search or the page changed,
    // and the timing is then marked as an error.
    if (found != kPieces)
        state.SkipWithError("the page does not hold the expected number of pieces");
    state.counters["pieces"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_UpperCopyAndMemmem(benchmark::State &state) {
    const std::string &text = page();
    std::string upper(text.size(), '\0'); // allocated once: only the copy and the scan count
    std::string marker = kStart;
    // Only ASCII letters are raised, the same rule the copy below applies, so marker and copy
    // agree.
    for (char &c : marker)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Cp1251 Russian bytes lie outside 'a'..'z' and pass through unchanged.
            upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        found = 0;
        const char *p = upper.data();
        const char *end = upper.data() + upper.size();
        while (const void *hit = memmem(p, static_cast<std::size_t>(end - p), marker.data(), marker.size())) {
            ++found;
            // Resumes past the whole marker, so matches never overlap.
            p = static_cast<const char *>(hit) + marker.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["pieces"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ExtractAllBetween)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UpperCopyAndMemmem)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of each benchmark for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    // The adjusted times are in each benchmark's unit, which both registrations set to
    // milliseconds.
    std::map<std::string, std::pair<double, double>> times; // real, CPU (ms)
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the page before any timing, so neither benchmark pays for it.
    page();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto extract = reporter.times.find("BM_ExtractAllBetween");
    const auto scan = reporter.times.find("BM_UpperCopyAndMemmem");
    // The ratio needs both benchmarks. A filter that leaves one out prints nothing here.
    if (extract != reporter.times.end() && scan != reporter.times.end())
        std::cout << "page " << page().size() << " bytes, " << kPieces << " pieces\n"
                  << "ExtractAllBetween / (upper-case copy + memmem): real "
                  << extract->second.first / scan->second.first << ", CPU "
                  << extract->second.second / scan->second.second << " (target at most 3)\n";
    benchmark::Shutdown();
    return 0;
}
