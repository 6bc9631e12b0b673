#include "text/Parser.h"

#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorrel {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr unsigned char upperLatin(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

constexpr unsigned char lowerLatin(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr std::array<unsigned char, 256> makeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = upperLatin(static_cast<unsigned char>(c));
    return table;
}

constexpr std::array<unsigned char, 256> kUpper = makeUpperTable();

// How often a byte turns up in the site's HTML, roughly (higher = more often; a Latin letter
// counts both its cases). The search filters candidates on the two rarest bytes of a marker:
// markers such as "<DIV class=pv_commtext>" begin and end with the commonest bytes of a page.
constexpr std::array<unsigned char, 256> makeFrequencyTable() {
    std::array<unsigned char, 256> f{};
    for (int c = 0; c < 256; ++c)
        f[static_cast<std::size_t>(c)] = c >= 0xC0 ? 90 : c >= 0x80 ? 20 : 5;
    for (int c = '0'; c <= '9'; ++c)
        f[static_cast<std::size_t>(c)] = 110;
    // Latin letters by their usual frequency in markup and English text.
    const char *letters = "etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; letters[i] != '\0'; ++i) {
        const auto score = static_cast<unsigned char>(190 - i * 6);
        f[static_cast<unsigned char>(letters[i])] = score;
        f[static_cast<unsigned char>(letters[i] - ('a' - 'A'))] = score;
    }
    f[' '] = 250;
    for (unsigned char c : {'<', '>', '"', '=', '/'})
        f[c] = 230;
    for (unsigned char c : {'\n', '\r', '\t', '.', '-', ':', ';', ',', '_', '#', '?', '&'})
        f[c] = 120;
    return f;
}

constexpr std::array<unsigned char, 256> kFrequency = makeFrequencyTable();

unsigned rank(char c) { return kFrequency[static_cast<unsigned char>(c)]; }

// Page text ends at its first zero byte, as it did for the C strings it once was. Only the
// bytes a search has passed are checked, so a short look-up near the start of a long page
// stays short.
bool zeroByteIn(std::string_view text, std::size_t from, std::size_t to) {
    return std::memchr(text.data() + from, 0, to - from) != nullptr;
}

// Finds the next piece at or after p: its bounds [a, e) and the place after its end marker.
// checkZero false: text is known to hold no zero byte.
template <bool checkZero>
bool nextPiece(std::string_view text, const Marker &start, const Marker &end, std::size_t &p, std::size_t &a,
               std::size_t &e) {
    const std::size_t s = start.findIn(text, p);
    if (s == npos || (checkZero && zeroByteIn(text, p, s + start.size())))
        return false;
    a = s + start.size();
    e = end.findIn(text, a);
    if (e == npos || (checkZero && zeroByteIn(text, a, e + end.size())))
        return false;
    p = e + end.size();
    return true;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QUORREL_WIDE_SCAN 1

// Whether the processor has 32-byte compares: the scan then takes 32 places a step.
bool wideScan() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// From place i on, in steps of 32 while i <= stop, the first step with places whose bytes at
// offsets rare1 and rare2 are b1 and b2 in either case (hits receives them, a bit per place);
// stop + 1 or more when none has.
__attribute__((target("avx2"))) std::size_t nextWideHits(const unsigned char *h, std::size_t i, std::size_t stop,
                                                         std::size_t rare1, std::size_t rare2, unsigned char b1,
                                                         unsigned char b2, unsigned &hits) {
    const __m256i up1 = _mm256_set1_epi8(static_cast<char>(b1));
    const __m256i lo1 = _mm256_set1_epi8(static_cast<char>(lowerLatin(b1)));
    const __m256i up2 = _mm256_set1_epi8(static_cast<char>(b2));
    const __m256i lo2 = _mm256_set1_epi8(static_cast<char>(lowerLatin(b2)));
    for (; i <= stop; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + i + rare1));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + i + rare2));
        const __m256i hit1 = _mm256_or_si256(_mm256_cmpeq_epi8(x, up1), _mm256_cmpeq_epi8(x, lo1));
        const __m256i hit2 = _mm256_or_si256(_mm256_cmpeq_epi8(y, up2), _mm256_cmpeq_epi8(y, lo2));
        hits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hit1, hit2)));
        if (hits != 0)
            return i;
    }
    return i;
}
#endif

} // namespace

Marker::Marker(std::string_view marker) : upper_(marker.size(), '\0') {
    for (std::size_t i = 0; i < marker.size(); ++i)
        upper_[i] = static_cast<char>(kUpper[static_cast<unsigned char>(marker[i])]);
    if (upper_.empty())
        return;
    padded_ = upper_;
    padded_.resize((upper_.size() + 15) / 16 * 16, '\0');
    // Rarest byte first; the second filter position prefers a byte value other than the first.
    for (std::size_t i = 1; i < upper_.size(); ++i)
        if (rank(upper_[i]) < rank(upper_[rare1_]))
            rare1_ = i;
    rare2_ = rare1_;
    bool distinct = false;
    for (std::size_t i = 0; i < upper_.size(); ++i) {
        if (i == rare1_)
            continue;
        const bool differs = upper_[i] != upper_[rare1_];
        if (rare2_ == rare1_ || (differs && !distinct) ||
            (differs == distinct && rank(upper_[i]) < rank(upper_[rare2_]))) {
            rare2_ = i;
            distinct = differs;
        }
    }
}

bool Marker::matchesAt(const unsigned char *p) const {
    const auto *u = reinterpret_cast<const unsigned char *>(upper_.data());
    const std::size_t m = upper_.size();
    for (std::size_t j = 0; j < m; ++j)
        if (kUpper[p[j]] != u[j])
            return false;
    return true;
}

bool Marker::matchesAt(const unsigned char *p, std::size_t room) const {
#ifdef __SSE2__
    // Whole blocks of 16 when the text has room for them: most candidates are true matches,
    // so the compare runs to the end of the marker.
    const std::size_t m = upper_.size();
    if (room < padded_.size())
        return matchesAt(p);
    const auto *u = reinterpret_cast<const unsigned char *>(padded_.data());
    const __m128i lowerBase = _mm_set1_epi8(static_cast<char>('a' + 128));
    const __m128i pastLower = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (std::size_t j = 0; j < m; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
        // x - 'a' moved into the signed range: the Latin small letters are the 26 lowest values.
        const __m128i shifted = _mm_sub_epi8(x, lowerBase);
        const __m128i isLower = _mm_cmpgt_epi8(pastLower, shifted);
        const __m128i upper = _mm_sub_epi8(x, _mm_and_si128(isLower, caseBit));
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + j));
        auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(upper, want)));
        const std::size_t count = m - j < 16 ? m - j : 16;
        const unsigned needed = count == 16 ? 0xFFFFu : (1u << count) - 1u;
        if ((equal & needed) != needed)
            return false;
    }
    return true;
#else
    (void)room;
    return matchesAt(p);
#endif
}

std::size_t Marker::findIn(std::string_view text, std::size_t from) const {
    const std::size_t n = text.size();
    const std::size_t m = upper_.size();
    if (m == 0 || m > n || from > n - m)
        return npos;
    const auto *h = reinterpret_cast<const unsigned char *>(text.data());
    const auto *u = reinterpret_cast<const unsigned char *>(upper_.data());
    const unsigned char b1 = u[rare1_];
    const unsigned char b2 = u[rare2_];
    std::size_t i = from;
#ifdef QUORREL_WIDE_SCAN
    // 32 candidate places per step; every byte a step compares lies inside text.
    if (n - m >= 31 && wideScan()) {
        const std::size_t stop = n - m - 31;
        while (i <= stop) {
            unsigned hits = 0;
            i = nextWideHits(h, i, stop, rare1_, rare2_, b1, b2, hits);
            if (i > stop)
                break;
            while (hits != 0) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
                if (matchesAt(h + at, n - at))
                    return at;
                hits &= hits - 1;
            }
            i += 32;
        }
    }
#endif
#ifdef __SSE2__
    const __m128i up1 = _mm_set1_epi8(static_cast<char>(b1));
    const __m128i lo1 = _mm_set1_epi8(static_cast<char>(lowerLatin(b1)));
    const __m128i up2 = _mm_set1_epi8(static_cast<char>(b2));
    const __m128i lo2 = _mm_set1_epi8(static_cast<char>(lowerLatin(b2)));
    // 16 candidate places per step; every byte the step compares lies inside text.
    for (; n - m >= 15 && i <= n - m - 15; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + rare1_));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + rare2_));
        const __m128i hit1 = _mm_or_si128(_mm_cmpeq_epi8(x, up1), _mm_cmpeq_epi8(x, lo1));
        const __m128i hit2 = _mm_or_si128(_mm_cmpeq_epi8(y, up2), _mm_cmpeq_epi8(y, lo2));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hit1, hit2)));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matchesAt(h + at, n - at))
                return at;
            mask &= mask - 1;
        }
    }
    // The last places in one more step that ends at the last place, its places already passed
    // masked off.
    if (n - m >= 15 && i <= n - m) {
        const std::size_t last = n - m - 15;
        const std::size_t passed = i - last; // 1..15
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + last + rare1_));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + last + rare2_));
        const __m128i hit1 = _mm_or_si128(_mm_cmpeq_epi8(x, up1), _mm_cmpeq_epi8(x, lo1));
        const __m128i hit2 = _mm_or_si128(_mm_cmpeq_epi8(y, up2), _mm_cmpeq_epi8(y, lo2));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hit1, hit2)));
        mask &= ~((1u << passed) - 1u);
        while (mask != 0) {
            const std::size_t at = last + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matchesAt(h + at, n - at))
                return at;
            mask &= mask - 1;
        }
        return npos;
    }
#endif
    for (; i <= n - m; ++i)
        if (kUpper[h[i + rare1_]] == b1 && kUpper[h[i + rare2_]] == b2 && matchesAt(h + i, n - i))
            return i;
    return npos;
}

void ExtractAllBetween(std::string_view text, const Marker &start, const Marker &end, std::vector<std::string> &list) {
    if (start.empty() || end.empty())
        return;
    std::size_t p = 0, a = 0, e = 0;
    while (nextPiece<true>(text, start, end, p, a, e))
        list.emplace_back(text.substr(a, e - a));
}

std::string_view ViewBetween(std::string_view text, const Marker &start, const Marker &end) {
    if (start.empty() || end.empty())
        return {};
    std::size_t p = 0, a = 0, e = 0;
    if (!nextPiece<true>(text, start, end, p, a, e))
        return {};
    return text.substr(a, e - a);
}

std::string_view BeforeZeroByte(std::string_view text) {
    const auto *zero = static_cast<const char *>(std::memchr(text.data(), 0, text.size()));
    return zero ? text.substr(0, static_cast<std::size_t>(zero - text.data())) : text;
}

std::string_view ViewBetweenInClean(std::string_view text, const Marker &start, const Marker &end) {
    if (start.empty() || end.empty())
        return {};
    std::size_t p = 0, a = 0, e = 0;
    if (!nextPiece<false>(text, start, end, p, a, e))
        return {};
    return text.substr(a, e - a);
}

std::string ExtractBetween(std::string_view text, const Marker &start, const Marker &end) {
    return std::string(ViewBetween(text, start, end));
}

void ExtractAllBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                       std::vector<std::string> &list) {
    ExtractAllBetween(text, Marker(startMarker), Marker(endMarker), list);
}

std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    return ExtractBetween(text, Marker(startMarker), Marker(endMarker));
}

} // namespace quorrel
