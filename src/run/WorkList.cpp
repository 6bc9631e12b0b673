/*
 * Turns the text of identifier memos into checked, deduplicated run lists. MemoItems splits and
 * trims the lines, IsWorkItem accepts only the album or topic identifier shapes, RefusalReason
 * explains a rejection, and BuildWorkList combines these with one seen-set shared by both lists.
 */
#include "run/WorkList.h"

#include "text/Cp1251.h"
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

bool IsWorkItem(std::string_view item, bool album) {
    // A community's album or topic: "album-1_2", "topic-1_3" (the dash is the owner's minus). A
    // person's album, as its address reads: "album1000_2".
    const std::string_view kind = album ? "album" : "topic-";
    if (item.substr(0, kind.size()) != kind)
        return false;
    item.remove_prefix(kind.size());
    if (album && !item.empty() && item.front() == '-')
        item.remove_prefix(1);
    if (!item.empty() && item.front() == '-')
        item.remove_prefix(1);
    // Consumes the leading digits of item and reports whether there was at least one.
    const auto digits = [&item] {
        std::size_t n = 0;
        while (n < item.size() && item[n] >= '0' && item[n] <= '9')
            ++n;
        item.remove_prefix(n);
        return n > 0;
    };
    // Example: "album-1_2" loses "album" and the dash, leaving "1_2"; the digits "1", the
    // underscore and the digits "2" leave nothing, so it is true. "album-1_2x" fails the final
    // empty check.
    if (!digits() || item.empty() || item.front() != '_')
        return false;
    item.remove_prefix(1);
    return digits() && item.empty();
}

QStringList ItemFilePatterns() {
    return {QStringLiteral("album-*.csv"), QStringLiteral("album[0-9]*.csv"), QStringLiteral("topic-*.csv")};
}

std::string RefusalReason(std::string_view entry, bool albums) {
    // An entry that fits the other list's shape gets the wrong-list reason; anything else gets the
    // format reason.
    if (IsWorkItem(entry, !albums))
        return Cp1251(albums ? "это обсуждение, а не альбом: его место в списке обсуждений"
                             : "это альбом, а не обсуждение: его место в списке альбомов");
    return Cp1251(albums ? "это не идентификатор альбома (album-<владелец>_<номер>)"
                         : "это не идентификатор обсуждения (topic-<владелец>_<номер>)");
}

WorkList BuildWorkList(const std::vector<std::string> &albums, const std::vector<std::string> &topics) {
    WorkList list;
    // Refused entries never enter the set, so each bad copy is reported, while a repeated valid
    // item is dropped silently. Example: {"album-1_2", " album-1_2"} yields one item.
    std::set<std::string> seen;
    const auto take = [&](const std::vector<std::string> &from, std::vector<std::string> &to, bool album) {
        for (const std::string &entry : from) {
            std::string item = Trim(entry);
            if (item.empty())
                continue;
            if (!IsWorkItem(item, album)) {
                std::string reason = RefusalReason(item, album);
                list.refused.push_back({album, std::move(item), std::move(reason)});
                continue;
            }
            if (!seen.insert(item).second)
                continue;
            to.push_back(item);
            list.items.push_back(std::move(item));
        }
    };
    // Albums are taken first, so items holds the albums followed by the topics.
    take(albums, list.albums, true);
    take(topics, list.topics, false);
    return list;
}

} // namespace quorrel
