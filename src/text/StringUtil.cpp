/*
 * Case-insensitive search and replace, field and line handling and quote removal over Windows-1251
 * text. A 256-entry upper-case table, built lazily from Qt's Unicode rules, drives findNoCase, and
 * CountOccurrences, ReplaceAllNoCase and through it StripSitePrefixes all build on that. The UTF-8
 * search decodes each character, maps it to its Windows-1251 byte and then uses the same table.
 * RemoveQuotes compacts text with SSE2 blocks where available and falls back to memchr runs for
 * the tail.
 */
#include "text/StringUtil.h"

#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorrel {
namespace {

// Upper case of every Windows-1251 byte, taken from Unicode: a byte whose upper-case letter
// the code page lacks stays as it is.
const std::array<char, 256> &upperTable() {
    // Each byte is decoded, upper-cased and encoded back. Only a change that comes back as one
    // byte other than '?' is kept; any other byte maps to itself.
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            t[static_cast<std::size_t>(b)] = byte;
            const QString letter = FromCp1251(std::string_view(&byte, 1));
            const QString upper = letter.toUpper();
            if (upper == letter || upper.size() != 1)
                continue;
            const std::string back = ToCp1251(upper);
            if (back.size() == 1 && back[0] != '?')
                t[static_cast<std::size_t>(b)] = back[0];
        }
        return t;
    }();
    return table;
}

// Next place at or after from where what (already upper case) stands in text, case folded.
std::size_t findNoCase(std::string_view text, std::string_view upperWhat, std::size_t from) {
    const auto &up = upperTable();
    const std::size_t m = upperWhat.size();
    if (m == 0 || text.size() < m)
        return std::string_view::npos;
    // A plain scan that folds text byte by byte against the already upper-cased upperWhat. A from
    // past the last possible start skips the loop and gives npos.
    for (std::size_t i = from; i + m <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < m && up[static_cast<unsigned char>(text[i + j])] == upperWhat[j])
            ++j;
        if (j == m)
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::string GetField(std::string_view delimiter, std::string_view text, int n) {
    if (text.empty() || delimiter.empty())
        return {};
    // A text without a closing delimiter is read as if it had one.
    std::string whole(text);
    // Example: GetField(";", "a;b", 2) gets whole "a;b;". The first pass takes "a" and leaves
    // "b;", the second takes "b". With n < 1 the loop never runs and the result is "".
    if (whole.compare(whole.size() - 1, std::string::npos, delimiter) != 0)
        whole.append(delimiter);
    std::string_view rest = whole;
    std::string_view field;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = rest.find(delimiter);
        if (k == std::string_view::npos) {
            field = {};
            break; // nothing left: every further field is empty as well
        }
        field = rest.substr(0, k);
        rest.remove_prefix(k + 1);
    }
    return std::string(field);
}

int CountOccurrences(std::string_view sub, std::string_view text) {
    const std::string what = UpperCp1251(sub);
    // Occurrences are counted without overlap, each adding its length. Sub ";" over "a;b;" matches
    // twice, giving 3. An empty sub never matches, giving 1.
    std::size_t removed = 0;
    for (std::size_t at = findNoCase(text, what, 0); at != std::string_view::npos;
         at = findNoCase(text, what, at + what.size()))
        removed += what.size();
    return static_cast<int>(removed) + 1;
}

std::string StripSitePrefixes(std::string_view text) {
    std::string result(text);
    if (result.empty())
        return result;
    const std::string &base = SiteBase();
    const std::string &host = SiteHost();
    const std::string &legacy = LegacySiteHost();
    // Shorter prefixes first, so that a profile address keeps its "id"; the later removals only
    // act on text that an earlier one has joined together.
    for (const std::string &prefix :
         {base, base + "id", base, base + "id", legacy + "/", host + "/", legacy + "/id", host + "/id"})
        result = RemoveAllNoCase(result, prefix);
    return result;
}

std::string RemoveQuotes(std::string_view text) {
    std::string result;
    RemoveQuotes(text, result);
    return result;
}

void RemoveQuotes(std::string_view text, std::string &result) {
    // Pages run to megabytes and every row of a harvest passes through here, with a quote
    // every few dozen bytes. Blocks of 16 are moved whole, and a block with quotes once more
    // per quote, from just past it. The output never runs ahead of the input, so every store
    // stays inside text.size() while 32 bytes of input remain.
    result.resize(text.size());
    char *out = result.data();
    const char *in = text.data();
    std::size_t i = 0;
    const std::size_t n = text.size();
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    // from can reach 16 when the block ends in a quote, so the reload reads up to i+32. That is
    // why the loop needs 32 bytes left.
    for (; i + 32 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
        std::size_t from = 0; // place in the block of the first byte not yet counted
        while (quotes != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctz(quotes));
            out += at - from;
            from = at + 1;
            // The 16 bytes after the quote are written over the copy just stored. Example: a quote
            // at place 3 moves out by 3, sets from to 4, and the final step adds 12, so out
            // advances 15 for the block.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + from)));
            quotes &= quotes - 1;
        }
        out += 16 - from;
    }
#endif
    // The rest is copied in runs between quotes, each quote skipped.
    const char *p = in + i;
    const char *const end = in + n;
    while (p != end) {
        const auto *q = static_cast<const char *>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        const char *const stop = q ? q : end;
        std::memcpy(out, p, static_cast<std::size_t>(stop - p));
        out += stop - p;
        p = q ? q + 1 : end;
    }
    // The buffer was sized for the input; it is cut to what was written.
    result.resize(static_cast<std::size_t>(out - result.data()));
}

bool OccursIn(std::string_view value, std::string_view text) {
    return !value.empty() && text.find(value) != std::string_view::npos;
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

char UpperCp1251(char c) { return upperTable()[static_cast<unsigned char>(c)]; }

std::string UpperCp1251(std::string_view text) {
    const auto &up = upperTable();
    std::string result(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        result[i] = up[static_cast<unsigned char>(text[i])];
    return result;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view with) {
    const std::string upperWhat = UpperCp1251(what);
    // An empty what never matches, so the text comes back unchanged.
    std::size_t at = findNoCase(text, upperWhat, 0);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string result;
    result.reserve(text.size() + with.size());
    std::size_t done = 0;
    // The search resumes in the original text after each match, so text put in by with is never
    // matched again.
    for (; at != std::string_view::npos; at = findNoCase(text, upperWhat, done)) {
        result.append(text.substr(done, at - done));
        result.append(with);
        done = at + upperWhat.size();
    }
    result.append(text.substr(done));
    return result;
}

std::size_t FindNoCaseUtf8(std::string_view text, std::string_view upperWhat, std::size_t from, std::size_t &length) {
    const auto &up = upperTable();
    // Candidates are only character starts, since start advances a whole UTF-8 character at a
    // time.
    for (std::size_t start = from; start < text.size(); NextUtf8Character(text, start)) {
        std::size_t at = start;
        std::size_t j = 0;
        while (j < upperWhat.size() && at < text.size()) {
            // A negative byte means the character has no Windows-1251 form, and that candidate
            // fails.
            const int byte = Cp1251ByteOf(NextUtf8Character(text, at));
            if (byte < 0 || up[static_cast<std::size_t>(byte)] != upperWhat[j])
                break;
            ++j;
        }
        if (j == upperWhat.size()) {
            // length counts UTF-8 bytes. A Cyrillic letter takes two of them but one Windows-1251
            // byte, so length can exceed upperWhat.size().
            length = at - start;
            return start;
        }
    }
    return std::string_view::npos;
}

std::string ReplaceAllNoCaseUtf8(std::string_view text, std::string_view what, std::string_view with) {
    // An empty what would match with length 0 at the same place every time, and the loop below
    // would never move on.
    if (what.empty())
        return std::string(text);
    // what is brought to the Windows-1251 upper-case form FindNoCaseUtf8 compares against.
    const std::string upperWhat = UpperCp1251(Cp1251(what));
    std::size_t length = 0;
    std::size_t at = FindNoCaseUtf8(text, upperWhat, 0, length);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string result;
    result.reserve(text.size() + with.size());
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = FindNoCaseUtf8(text, upperWhat, done, length)) {
        result.append(text.substr(done, at - done));
        result.append(with);
        done = at + length;
    }
    result.append(text.substr(done));
    return result;
}

std::string RemoveAllNoCase(std::string_view text, std::string_view what) { return ReplaceAllNoCase(text, what, {}); }

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF ends one line, not two. For example, "a\r\nb\n" gives "a", "b", and "a\n\nb" gives
        // "a", "", "b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string> &lines) {
    std::size_t size = 0;
    // Each line adds 2 for its CR LF, so the reserve is exact.
    for (const std::string &line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace quorrel
