#pragma once

// The commenters a run leaves out, as the user listed them: one person a line, by number
// («123»), by profile path («id123») or by link name («durov»), pasted addresses allowed.

#include <string>
#include <string_view>
#include <unordered_set>

namespace quorrel::harvest {

class ExclusionList {
public:
    // The exclusion text (Windows-1251) as typed: the site's prefixes go, then every line that
    // is not blank names one person; blanks around a name do not count.
    explicit ExclusionList(std::string_view text);

    bool empty() const { return names_.empty(); }

    // Whether a line names the commenter with this link name (the path of their address) or
    // this author identifier (their number, or their link name when the page showed none).
    // Only whole names match: «id123» leaves out user 123, not users 12, 23 or 1234. An empty
    // value names nobody.
    bool excludes(std::string_view link, std::string_view authorId) const;

private:
    bool names(std::string_view value) const;

    // Each name in one form: a profile path «idN» as its number N, any other name in upper case
    // (link names are the same in any case).
    std::unordered_set<std::string> names_;
};

} // namespace quorrel::harvest
