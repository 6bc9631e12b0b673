#pragma once

// The run's files at their edges: a UTF-8 file opens with a byte-order mark, which readers
// strip before they look at the first line. The site's text (UTF-8) and the program's own
// (Windows-1251: headers, the report) each take the file's encoding once, where it is written.

#include "text/OutputEncoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorrel {

// The encoding's name where a setting or the command line gives it: "windows-1251", "utf-8".
std::string EncodingName(OutputEncoding encoding);
// The encoding of such a name, without regard to case; none for another word.
std::optional<OutputEncoding> EncodingFromName(std::string_view name);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What a file of the encoding starts with: the byte-order mark for UTF-8, nothing otherwise.
inline std::string_view FileStart(OutputEncoding encoding) {
    return encoding == OutputEncoding::Utf8 ? kUtf8Bom : std::string_view();
}

// The encoding a file's text is in: UTF-8 when it opens with the byte-order mark.
inline OutputEncoding EncodingOfText(std::string_view text) {
    return text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? OutputEncoding::Utf8 : OutputEncoding::Cp1251;
}

// The text without a leading byte-order mark.
inline std::string_view WithoutBom(std::string_view text) {
    return EncodingOfText(text) == OutputEncoding::Utf8 ? text.substr(kUtf8Bom.size()) : text;
}

// The text (no byte-order mark) from one encoding into the other (what the site gave, UTF-8,
// into the file's); unchanged when they are the same. A character Windows-1251 lacks becomes "?"
// and sets lossy (never cleared).
std::string Recode(std::string_view text, OutputEncoding from, OutputEncoding to, bool *lossy = nullptr);

// The program's Windows-1251 text (a header line, the report) in the encoding.
inline std::string FromCp1251To(std::string_view text, OutputEncoding to) {
    return Recode(text, OutputEncoding::Cp1251, to);
}

} // namespace quorrel
