// Marker extraction over page text. Input: start marker and end marker (length byte each, see
// FuzzInput.h), then the page text. Besides not crashing, the overloads must agree with each
// other as Parser.h promises, and Marker::findIn with a plain search.

#include "FuzzInput.h"
#include "text/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

char UpperLatin(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t PlainFind(std::string_view text, std::string_view marker, std::size_t from) {
    if (marker.empty() || from > text.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < marker.size() && UpperLatin(text[i + k]) == UpperLatin(marker[k]))
            ++k;
        if (k == marker.size())
            return i;
    }
    return std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    const std::string_view start = in.piece();
    const std::string_view end = in.piece();
    const std::string_view text = in.rest();

    std::vector<std::string> pieces;
    ExtractAllBetween(text, start, end, pieces);
    const std::string first = ExtractBetween(text, start, end);
    Check(first == (pieces.empty() ? std::string() : pieces.front()), "ExtractBetween is the first piece");

    const Marker startMarker(start);
    const Marker endMarker(end);
    std::vector<std::string> markerPieces;
    ExtractAllBetween(text, startMarker, endMarker, markerPieces);
    Check(markerPieces == pieces, "prepared markers give the same pieces");
    Check(ExtractBetween(text, startMarker, endMarker) == first, "prepared markers give the same first piece");
    Check(ViewBetween(text, startMarker, endMarker) == first, "ViewBetween is ExtractBetween");

    const std::string_view clean = BeforeZeroByte(text);
    Check(clean.size() <= text.size() && clean.find('\0') == std::string_view::npos, "BeforeZeroByte has no zero");
    Check(ViewBetweenInClean(clean, startMarker, endMarker) == first, "ViewBetweenInClean is ViewBetween");
    std::vector<std::string> cleanPieces;
    ExtractAllBetween(clean, start, end, cleanPieces);
    Check(cleanPieces == pieces, "text after a zero byte is ignored");

    // Every place the start marker stands, from a few starting points.
    for (std::size_t from : {std::size_t{0}, text.size() / 3, text.size() / 2, text.size()})
        Check(startMarker.findIn(text, from) == PlainFind(text, start, from), "Marker::findIn is a plain search");
    return 0;
}
