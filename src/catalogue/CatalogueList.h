#pragma once

// What the album and topic list builders work with and what they hand back.

#include <string>
#include <vector>

namespace quorrel {

class Browser;
class LoadMore;
class RunProtocol;
class Reporter;
class MessagePump;

struct CatalogueServices {
    Browser &browser;
    LoadMore &loadMore;
    RunProtocol &protocol; // the titles found are stored for the harvesters
    Reporter &reporter;    // showNotice only: every notice of the builders is diagnostic
    MessagePump &pump;
    int delayMs; // the user's delay: the pause of each load-more pass
};

// A community's list as far as its building got: the run's work items and, line for line, their
// titles. The builder writes the store's titles itself; the wizard shows what was listed.
struct CatalogueList {
    // A stop was requested while the list page loaded: nothing was listed or written, and the
    // wizard's lists keep what they held.
    bool abandoned = false;
    // The list page stopped growing before it hid its load-more element: what is listed is
    // finished, but may be short.
    bool cut = false;
    // Set once the listing step begins (the moment the wizard's lists are to be replaced). When an
    // error escapes after that, the first titles.size() entries of `items` are finished.
    bool listingBegun = false;
    // Work items in page order, "album-" / "topic-" followed by the identifier; duplicates kept.
    // When an error escapes during the listing step, the entries after the finished ones are
    // still the bare identifiers cut from the page (the caller shows the list as it stands).
    std::vector<std::string> items;
    // Title of each finished item (the item itself when the page gave none), Windows-1251.
    std::vector<std::string> titles;
    // The list page as the site addresses it ("albums-<owner>", "board<owner>"); empty when the
    // building did not get there.
    std::string address;
};

} // namespace quorrel
