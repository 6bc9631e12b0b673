/*
 * Steps shared by both list builders: finding a community's block, filtering identifiers against
 * the output folder's file-name rules, and storing titles in the run protocol.
 */
#include "catalogue/CatalogueSteps.h"

#include "core/Reporter.h"
#include "site/Browser.h"
#include "store/RunProtocol.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"

namespace quorrel::catalogue {

std::string ReadCommunityBlock(Browser &browser, const std::string &publicName, const std::string &groupName) {
    std::string block;
    if (const auto element = browser.findElement(publicName))
        block = browser.elementHtml(*element);
    // Read after the public element, so the group's element wins when both exist.
    if (const auto element = browser.findElement(groupName))
        block = browser.elementHtml(*element);
    return block;
}

void RefuseUnsafeIdentifiers(std::vector<std::string> &identifiers, const std::string &prefix, Reporter &reporter) {
    std::vector<std::string> kept;
    kept.reserve(identifiers.size());
    for (auto &id : identifiers) {
        // The item becomes the file name item + ".csv" and the page address SiteBase + item.
        std::string why;
        // The whole item is checked, not the bare identifier, because the item is what becomes the
        // file name.
        if (IsSafeItemFileName(prefix + id, &why))
            kept.push_back(std::move(id));
        else
            reporter.showNotice(Cp1251("Недопустимый идентификатор пропущен!"), prefix + id + ": " + why);
    }
    // Kept identifiers keep their original order, which the API builder relies on to match titles.
    identifiers = std::move(kept);
}

void WriteTitle(RunProtocol &protocol, const std::string &item, const std::string &title) {
    protocol.setTitle(item, title);
}

} // namespace quorrel::catalogue
