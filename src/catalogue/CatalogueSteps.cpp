#include "catalogue/CatalogueSteps.h"

#include "app/Reporter.h"
#include "site/Browser.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <string_view>

namespace quorrel::catalogue {

namespace {
// An identifier becomes the file name item + ".csv" in the output folder and the page address
// SiteBase + item: it must not name another folder or carry bytes a file name cannot hold.
bool IsSafeIdentifier(std::string_view id) {
    if (id.find("..") != std::string_view::npos)
        return false;
    return std::none_of(id.begin(), id.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}
} // namespace

std::string ReadCommunityBlock(Browser &browser, const std::string &publicName,
                               const std::string &groupName) {
    std::string block;
    if (const auto element = browser.FindElement(publicName))
        block = browser.ElementHtml(*element);
    if (const auto element = browser.FindElement(groupName))
        block = browser.ElementHtml(*element);
    return block;
}

void RefuseUnsafeIdentifiers(std::vector<std::string> &identifiers, const std::string &prefix,
                             Reporter &reporter) {
    std::vector<std::string> kept;
    kept.reserve(identifiers.size());
    for (auto &id : identifiers) {
        if (IsSafeIdentifier(id))
            kept.push_back(std::move(id));
        else
            reporter.myShow(ansi("Недопустимый идентификатор пропущен!"), prefix + id);
    }
    identifiers = std::move(kept);
}

void WriteTitle(RegistryStore &store, const std::string &item, const std::string &title) {
    store.WriteRegValue(QString::fromLatin1(kVendor), QString::fromLatin1(kProgramKey),
                        QStringLiteral("title-") + fromCp1251(item), fromCp1251(title), KindText);
}

} // namespace quorrel::catalogue
