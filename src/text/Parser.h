#pragma once

// Cutting values out of page text by fixed start and end markers. Pages are never parsed:
// every value is the text between a start marker and the next end marker. Latin letters match
// in any case (the browser writes tag names in upper or lower case), every other byte, the
// Cyrillic letters included, matches only itself.

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// A marker made ready for searching once, for markers used on many texts (one per row of a
// harvest). It matches exactly as the same marker passed as text does.
class Marker {
public:
    explicit Marker(std::string_view marker);

    bool empty() const { return upper_.empty(); }
    std::size_t size() const { return upper_.size(); }

    // First place at or after from where the marker stands in text (Latin letters in any
    // case), npos when there is none. Zero bytes are not treated specially here.
    std::size_t findIn(std::string_view text, std::size_t from) const;

private:
    bool matchesAt(const unsigned char *p) const;
    // The same where room bytes of text start at p (room >= size()).
    bool matchesAt(const unsigned char *p, std::size_t room) const;

    std::string upper_;     // Latin letters upper case
    std::string padded_;    // upper_ filled up to whole blocks of 16 bytes, for the block compare
    std::size_t rare1_ = 0; // the two positions whose bytes filter candidate places
    std::size_t rare2_ = 0;
};

// Appends to list, in order, every piece of text that lies between an occurrence of startMarker
// and the next occurrence of endMarker after it. Pieces never overlap: the search for the next
// start marker begins after the end marker just used, and a start marker met again before the
// end marker belongs to the piece. Pieces keep the letter case of text; empty pieces are
// appended as empty strings. An empty marker finds nothing. Text after a zero byte is ignored.
void ExtractAllBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                       std::vector<std::string> &list);

// The first piece ExtractAllBetween would append, or "" when there is none. When the end marker
// does not follow the first start marker the result is "": callers treat "" as "not found".
std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

// The same with markers made ready beforehand.
void ExtractAllBetween(std::string_view text, const Marker &startMarker, const Marker &endMarker,
                       std::vector<std::string> &list);
std::string ExtractBetween(std::string_view text, const Marker &startMarker, const Marker &endMarker);

// The piece ExtractBetween returns, as a view into text: nothing is copied.
std::string_view ViewBetween(std::string_view text, const Marker &startMarker, const Marker &endMarker);

// The part of text before its first zero byte, all that a search reads: it gives the same pieces
// as text. Found once for a text searched many times, it spares every search that check.
std::string_view BeforeZeroByte(std::string_view text);

// ViewBetween for a text without zero bytes (BeforeZeroByte's result or a piece of it).
std::string_view ViewBetweenInClean(std::string_view cleanText, const Marker &startMarker, const Marker &endMarker);

} // namespace quorrel
