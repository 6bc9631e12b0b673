#pragma once

// What the album and topic list builders work with and what they hand back.

#include <string>
#include <vector>

namespace quorrel {

class Browser;
class LoadMore;
class RegistryStore;
class Reporter;
class MessagePump;

struct CatalogueServices {
    Browser &browser;
    LoadMore &loadMore;
    RegistryStore &store; // the titles found are stored for the harvesters
    Reporter &reporter;   // showNotice only: every notice of the builders is diagnostic
    MessagePump &pump;
    int delayMs; // the user's delay: the pause of each load-more pass
};

// The result of one builder call.
//
// The wizard's check list and its identifier list (WizardAlbumIds / WizardTopicIds) are the
// caller's: unless `abandoned`, it empties both and fills them with `titles` and `items`, line
// for line. The builder writes the registry titles itself.
struct CatalogueList {
    // A stop was requested while the list page loaded: nothing was listed or written, and the
    // wizard's lists keep what they held.
    bool abandoned = false;
    // The list page stopped growing before it hid its load-more element: what is listed is
    // finished, but may be short.
    bool cut = false;
    // Set once the listing step begins (the moment the wizard's lists are to be emptied). When an
    // error escapes after that, the first titles.size() entries of `items` are finished.
    bool listed = false;
    // Work items in page order, "album-" / "topic-" followed by the identifier; duplicates kept.
    // When an error escapes during the listing step, the entries after the finished ones are
    // still the bare identifiers cut from the page (the caller shows the list as it stands).
    std::vector<std::string> items;
    // Title of each finished item (the item itself when the page gave none), Windows-1251.
    std::vector<std::string> titles;
};

} // namespace quorrel
