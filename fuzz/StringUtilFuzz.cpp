// The string helpers that page text and pasted lists go through. Input: a field number byte,
// a delimiter or search text, a replacement (length byte each, see FuzzInput.h), then the text.

#include "FuzzInput.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    // -2 .. 253: the field numbers below 1 are part of what GetField accepts.
    const int n = static_cast<int>(in.byte()) - 2;
    const std::string_view what = in.piece();
    const std::string_view with = in.piece();
    const std::string_view text = in.rest();

    (void)GetField(what, text, n);
    (void)CountOccurrences(what, text);
    (void)StripSitePrefixes(text);
    (void)OccursIn(what, text);

    const std::string unquoted = RemoveQuotes(text);
    Check(unquoted.find('"') == std::string::npos, "RemoveQuotes leaves no quote");
    std::string reused = "earlier";
    RemoveQuotes(text, reused);
    Check(reused == unquoted, "both RemoveQuotes agree");

    const std::string trimmed = Trim(text);
    Check(trimmed.size() <= text.size(), "Trim only shortens");
    if (!trimmed.empty())
        Check(static_cast<unsigned char>(trimmed.front()) > 0x20 && static_cast<unsigned char>(trimmed.back()) > 0x20,
              "Trim leaves no blank at the ends");

    const std::string upper = UpperCp1251(text);
    Check(upper.size() == text.size(), "UpperCp1251 keeps the length");

    const std::string replaced = ReplaceAllNoCase(text, what, with);
    if (what.empty())
        Check(replaced == text, "an empty search text changes nothing");
    (void)RemoveAllNoCase(text, what);

    // Page text is UTF-8, read as it comes: any bytes at all.
    const std::string replacedUtf8 = ReplaceAllNoCaseUtf8(text, what, with);
    if (what.empty() || ReplaceAllNoCaseUtf8(text, what, {}).size() == text.size())
        Check(replacedUtf8 == text, "nothing found, nothing changed");
    bool lossy = false;
    const std::string cp1251 = Cp1251(text, &lossy);
    Check(cp1251.size() <= text.size(), "Windows-1251 takes no more bytes than UTF-8");
    if (!lossy)
        Check(Utf8FromCp1251(cp1251) == text, "text without a lost character comes back whole");
    Check(Cp1251(Utf8FromCp1251(text)) == std::string(text), "every Windows-1251 byte survives UTF-8");

    const std::vector<std::string> lines = SplitLines(text);
    for (const std::string &line : lines)
        Check(line.find_first_of("\r\n") == std::string::npos, "a line holds no line break");
    const std::string joined = JoinLines(lines);
    Check(SplitLines(joined) == lines, "joined lines split back into the same lines");
    return 0;
}
