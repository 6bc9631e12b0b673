#pragma once

// The work items of a run: from the identifier memos or from the community's lists.

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// Whether a memo names any item: anything besides blanks and line breaks.
bool MemoHasItems(std::string_view memoText);

// The items typed into a memo: its lines with the site's address prefixes removed, each
// without blanks at its ends; empty lines are left out. Windows-1251.
std::vector<std::string> MemoItems(std::string_view memoText);

struct WorkList {
    std::vector<std::string> albums;
    std::vector<std::string> topics;
    std::vector<std::string> items; // the album items, then the topic items
};

// The run's lists: blanks trimmed, empty entries left out, and an item that was listed before
// (in either list) left out again, so that no item is harvested twice into the same file.
WorkList BuildWorkList(const std::vector<std::string> &albums, const std::vector<std::string> &topics);

} // namespace quorrel
