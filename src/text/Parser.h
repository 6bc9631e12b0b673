#pragma once

// Cutting values out of page text by fixed start and end markers. Pages are never parsed:
// every value is the text between a start marker and the next end marker. Latin letters match
// in any case (the browser writes tag names in upper or lower case), every other byte, the
// Cyrillic letters included, matches only itself.

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// Appends to list, in order, every piece of text that lies between an occurrence of startMarker
// and the next occurrence of endMarker after it. Pieces never overlap: the search for the next
// start marker begins after the end marker just used, and a start marker met again before the
// end marker belongs to the piece. Pieces keep the letter case of text; empty pieces are
// appended as empty strings. An empty marker finds nothing. Text after a zero byte is ignored.
void ExtractAllBetween(std::string_view text, std::string_view startMarker,
                       std::string_view endMarker, std::vector<std::string> &list);

// The first piece ExtractAllBetween would append, or "" when there is none. When the end marker
// does not follow the first start marker the result is "": callers treat "" as "not found".
std::string ExtractBetween(std::string_view text, std::string_view startMarker,
                           std::string_view endMarker);

} // namespace quorrel
