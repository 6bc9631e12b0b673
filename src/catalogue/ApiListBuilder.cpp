/*
 * Builds a community's album or topic list from API answers instead of pages: the community is
 * resolved to its numeric id, its albums or topics are fetched and turned into
 * "<groupId>_<entryId>" identifiers with titles, unsafe identifiers are dropped, and each
 * remaining item is prefixed, given its title and written to the store. The fetched entries are
 * kept beside the item list so each kept item can find its title again.
 */
#include "catalogue/ApiListBuilder.h"

#include "api/SiteApi.h"
#include "catalogue/CatalogueSteps.h"
#include "text/Cp1251.h"
#include "text/OutputEncoding.h"

#include <utility>

namespace quorrel {
namespace {

// An entry of the list: the identifier the page's element carries after "album-" or "topic-" (the
// owner, -group, with its minus sign taken as the dash: "1_100001"), and its title.
struct Listed {
    std::string id;
    QString title;
};

template <typename Entries>
std::vector<Listed> listedOf(const Entries &entries, long long groupId) {
    std::vector<Listed> listed;
    listed.reserve(entries.size());
    for (const auto &entry : entries)
        listed.push_back({std::to_string(groupId) + "_" + std::to_string(entry.id), entry.title});
    return listed;
}

} // namespace

void BuildApiList(api::SiteApi &api, RunProtocol &protocol, Reporter &reporter, CommentKind kind,
                  const std::string &community, CatalogueList &list) {
    list = CatalogueList();
    const api::Community group = api.community(FromCp1251(community));
    const std::string owner = std::to_string(group.id);
    const bool albums = kind == CommentKind::Album;
    // The address is set before the albums or topics are fetched, so it survives an API failure
    // there.
    list.address = albums ? "albums-" + owner : "board" + owner;
    const std::vector<Listed> listed = albums ? listedOf(api.albums(group.id), group.id)
                                              : listedOf(api.topics(group.id), group.id);

    const std::string prefix = albums ? "album-" : "topic-";
    std::vector<std::string> ids;
    for (const Listed &entry : listed)
        ids.push_back(entry.id);
    catalogue::RefuseUnsafeIdentifiers(ids, prefix, reporter);
    list.items = std::move(ids);
    // Set before the first store write, so after an escaping error the first titles.size() items
    // are finished.
    list.listingBegun = true;

    std::size_t next = 0;
    for (std::string &item : list.items) {
        // The kept items are the listed entries in their order with some removed, so scanning
        // forward always finds each one; with listed "a", "b", "c" and "b" refused, "a" matches at
        // 0 and "c" skips "b" to reach 2.
        while (listed[next].id != item) // past the refused ones
            ++next;
        std::string title = EncodeOutput(listed[next++].title, OutputEncoding::Cp1251);
        item = prefix + item;
        // An untitled entry is titled by its prefixed item.
        if (title.empty())
            title = item;
        catalogue::WriteTitle(protocol, item, title);
        list.titles.push_back(std::move(title));
    }
}

CatalogueList BuildApiList(api::SiteApi &api, RunProtocol &protocol, Reporter &reporter, CommentKind kind,
                           const std::string &community) {
    CatalogueList list;
    BuildApiList(api, protocol, reporter, kind, community, list);
    return list;
}

} // namespace quorrel
