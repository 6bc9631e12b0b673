#pragma once

// Signs that the site's markup has changed under a harvest: list entries whose identifier the
// harvest cannot find, listed entries it cannot read, and rows whose every field came out
// empty. Any of them means the file does not hold the whole list, though the page was the
// one expected.

#include "harvest/HarvestContext.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorrel::harvest {

struct MarkupDrift {
    int entries = 0;             // elements at the top level of the list container
    int entriesWithoutId = 0;    // ... of them without the identifier's marker
    int listed = 0;              // identifiers cut from the container
    int unreadable = 0;          // listed entries whose element could not be read
    std::string firstUnreadable; // the first one's element name
    int emptyRows = 0;           // entries read whose date, text and author all came out empty
    std::string firstEmpty;      // the first one's element name

    bool any() const { return entriesWithoutId > 0 || unreadable > 0 || emptyRows > 0; }
    void unreadableEntry(const std::string &element);
    void emptyRow(const std::string &element);

    // What drifted, in the words of the item's log line (Windows-1251): container and idMarker
    // name the list and the marker of its entries' identifiers.
    std::string reason(const std::string &container, const std::string &idMarker) const;
};

// The list container's entries counted, and those without the identifier's marker (checked on
// each entry's HTML with its quotes removed, as the identifiers are cut).
void CountEntries(std::string_view containerHtml, std::string_view idMarker, MarkupDrift &drift);

// The result of a harvest whose list container was found but could not be read: failed, with
// its reason (stopped when a stop was asked for: the closing window takes the page away).
HarvestResult UnreadableList(HarvestServices &services, const std::string &container);

// A harvest that met drift is not complete: cut, its rows kept, when it read any row, else
// failed. Its reason then says what drifted.
void ApplyDrift(const MarkupDrift &drift, const std::string &container, const std::string &idMarker,
                HarvestResult &result);

} // namespace quorrel::harvest
