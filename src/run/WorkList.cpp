#include "run/WorkList.h"

#include "text/StringUtil.h"

#include <set>

namespace quorrel {

bool MemoHasItems(std::string_view memoText) { return !Trim(memoText).empty(); }

std::vector<std::string> MemoItems(std::string_view memoText) {
    std::vector<std::string> items;
    for (const std::string &line : SplitLines(StripSitePrefixes(memoText))) {
        std::string item = Trim(line);
        if (!item.empty())
            items.push_back(std::move(item));
    }
    return items;
}

WorkList BuildWorkList(const std::vector<std::string> &albums, const std::vector<std::string> &topics) {
    WorkList list;
    std::set<std::string> seen;
    const auto take = [&](const std::vector<std::string> &from, std::vector<std::string> &to) {
        for (const std::string &entry : from) {
            std::string item = Trim(entry);
            if (item.empty() || !seen.insert(item).second)
                continue;
            to.push_back(item);
            list.items.push_back(std::move(item));
        }
    };
    take(albums, list.albums);
    take(topics, list.topics);
    return list;
}

} // namespace quorrel
