/*
 * Names the two file encodings, parses such names and converts text between them, leaving the byte
 * work to the Windows-1251 routines.
 */
#include "text/FileEncoding.h"

#include "text/Cp1251.h"
#include "text/StringUtil.h"

namespace quorrel {

std::string EncodingName(OutputEncoding encoding) {
    return encoding == OutputEncoding::Utf8 ? "utf-8" : "windows-1251";
}

std::optional<OutputEncoding> EncodingFromName(std::string_view name) {
    for (const OutputEncoding encoding : {OutputEncoding::Cp1251, OutputEncoding::Utf8})
        if (UpperCp1251(name) == UpperCp1251(EncodingName(encoding)))
            return encoding;
    return std::nullopt;
}

std::string Recode(std::string_view text, OutputEncoding from, OutputEncoding to, bool *lossy) {
    if (from == to)
        return std::string(text);
    if (from == OutputEncoding::Cp1251)
        return Utf8FromCp1251(text); // every Windows-1251 character has one in UTF-8
    // Only UTF-8 into Windows-1251 remains; Cp1251 also turns bytes that are not valid UTF-8 into
    // '?' and sets lossy.
    return Cp1251(text, lossy);
}

} // namespace quorrel
