// A page in place of the list page that shows nothing.

#include "harvest/PageCheck.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

TEST(PageCheck, APageWithoutAVisibleCharacterIsBlank) {
    struct Case {
        const char *text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {"\r\n", true},
        {"<head></head><body></body>\r\n", true},
        {"<head><title></title></head>\n<body> \t<div id=\"x\"></div></body>", true},
        {"<body><p>.</p></body>", false},
        {"<head><title>Ошибка</title></head><body></body>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(harvest::IsBlankPage(Cp1251(c.text)), c.blank) << c.text;
}

} // namespace
} // namespace quorrel::test
