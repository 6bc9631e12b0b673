#pragma once

// The work items of a run: from the identifier memos or from the community's lists.

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// Whether a memo names any item: anything besides blanks and line breaks.
bool MemoHasItems(std::string_view memoText);

// The items typed into a memo: its lines with the site's address prefixes removed, each
// without blanks at its ends; empty lines are left out. Windows-1251.
std::vector<std::string> MemoItems(std::string_view memoText);

// The names of the item files a run leaves in its output folder, as QDir's name filters.
QStringList ItemFilePatterns();

// Whether item names an album ("album-" + owner + "_" + number) or a topic ("topic-" + ...):
// the owner digits with an optional "-", the number digits, nothing else; or a person's album,
// "album" + the person's number + "_" + number, as its address reads. Only such items open
// a page the harvester can read, have their file joined into the result of their kind, and can
// never meet the values the copies of a run exchange beside the items ("run", "killall", ...)
// or the ";" that separates the items handed to a worker.
bool IsWorkItem(std::string_view item, bool album);

// An entry of a memo that names no item of its list's kind, with why (Windows-1251).
struct RefusedEntry {
    bool albums = true; // given in the album list
    std::string entry;
    std::string reason;
};

// Why the entry of the list (albums or topics) is no item of it (Windows-1251).
std::string RefusalReason(std::string_view entry, bool albums);

struct WorkList {
    std::vector<std::string> albums;
    std::vector<std::string> topics;
    std::vector<std::string> items;    // the album items, then the topic items
    std::vector<RefusedEntry> refused; // entries that are no item of their list's kind, in order
};

// The run's lists: blanks trimmed, empty entries left out, an entry that is no item of its
// list's kind (IsWorkItem) refused, and an item that was listed before (in either list) left
// out again, so that no item is harvested twice into the same file.
WorkList BuildWorkList(const std::vector<std::string> &albums, const std::vector<std::string> &topics);

} // namespace quorrel
