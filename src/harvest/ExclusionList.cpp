/*
 * Builds a set of canonical names from the exclusion text and tests a commenter's number and link
 * against it. Stored lines and looked-up values pass through the same canonical form, so «123»,
 * «id123» and «ID123» match alike, and other names compare without regard to case.
 */
#include "harvest/ExclusionList.h"

#include "text/StringUtil.h"

namespace quorrel::harvest {
namespace {

bool allDigits(std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == text.npos; }

// The one form every way of naming a person takes here, "" for nobody.
std::string canonicalName(std::string_view name) {
    std::string form = Trim(name);
    const std::string_view view = form;
    // Only «id» followed by at least one digit and nothing else: «id123» becomes «123», while «id»
    // alone or «idx1» falls through to upper case.
    if (view.size() > 2 && (view[0] == 'i' || view[0] == 'I') && (view[1] == 'd' || view[1] == 'D') &&
        allDigits(view.substr(2)))
        return std::string(view.substr(2));
    return UpperCp1251(form);
}

} // namespace

ExclusionList::ExclusionList(std::string_view text) {
    for (const std::string &line : SplitLines(StripSitePrefixes(text))) {
        std::string name = canonicalName(line);
        if (!name.empty())
            names_.insert(std::move(name));
    }
}

bool ExclusionList::excludes(std::string_view link, std::string_view authorId) const {
    if (names_.empty())
        return false;
    // The link is looked up only when it differs from the number, which spares a second lookup of
    // the same value.
    return names(authorId) || (link != authorId && names(link));
}

bool ExclusionList::names(std::string_view value) const {
    if (value.empty())
        return false;
    return names_.count(canonicalName(value)) != 0;
}

} // namespace quorrel::harvest
