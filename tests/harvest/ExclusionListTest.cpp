// The exclusion rule alone: which commenters a list of excluded users names.

#include "harvest/ExclusionList.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

using harvest::ExclusionList;

TEST(ExclusionList, ALineNamesOnePersonWhole) {
    struct Case {
        std::string text;     // the exclusion as typed (UTF-8 here)
        std::string link;     // the commenter's link name
        std::string authorId; // their number, or their link name without one
        bool excluded;
    };
    const std::string base = SiteBase();
    const Case cases[] = {
        // A profile path names its number only, in either form.
        {"id123", "id123", "123", true},
        {"id123", "ivan", "123", true},
        {"id123", "id123", "id123", true},
        {"123", "id123", "id123", true},
        {"id123", "id12", "12", false},
        {"id123", "id23", "23", false},
        {"id123", "id1234", "1234", false},
        {"id10001", "id1000", "1000", false},
        {"12", "id123", "123", false},
        // Link names: whole, in any case, never a part.
        {"durov", "durov", "1", true},
        {"Durov", "durov", "1", true},
        {"durov", "durov2", "2", false},
        {"durov2", "durov", "1", false},
        {"durov", "pavel_durov", "pavel_durov", false},
        {"durov", "", "durov", true}, // no link seen, the name stands as the author
        // Pasted addresses, blank lines and blanks around names.
        {base + "id5", "petr", "5", true},
        {LegacySiteHost() + "/durov", "durov", "1", true},
        {"\r\n  anna  \r\n\r\nid7\r\n", "anna", "3", true},
        {"\r\n  anna  \r\n\r\nid7\r\n", "id7", "7", true},
        {"\r\n  anna  \r\n\r\nid7\r\n", "id77", "77", false},
        {"anna id7", "anna", "3", false}, // one line, one person
        // Nobody named, nobody to match.
        {"", "durov", "1", false},
        {"\r\n \r\n", "", "", false},
        {"id", "", "", false},
        {"Пётр", "пётр", "9", true},
    };
    for (const Case &c : cases) {
        const ExclusionList list(Cp1251(c.text));
        EXPECT_EQ(list.excludes(Cp1251(c.link), Cp1251(c.authorId)), c.excluded)
            << "«" << c.text << "» for link «" << c.link << "», author «" << c.authorId << "»";
    }
}

} // namespace
} // namespace quorrel::test
