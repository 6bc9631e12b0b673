// Building the sign-in form, and reading the proxy port.

#include "site/Proxy.h"
#include "site/SignIn.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel {
namespace {

// The cases show that reserved characters, the blank and "%" are all percent-encoded in upper-case
// hex, a blank as %20 rather than "+", empty fields still keep their keys, and Cyrillic text goes
// out as UTF-8 bytes.
TEST(LoginForm, LoginAndPasswordArePercentEncoded) {
    struct Case {
        const char *login, *password, *expected;
    };
    const Case cases[] = {
        {"user@mail.ru", "plain", "email=user%40mail.ru&pass=plain"},
        {"", "", "email=&pass="},
        {"a b", "p&ss#1 =?+%", "email=a%20b&pass=p%26ss%231%20%3D%3F%2B%25"},
        {"вася", "ё", "email=%D0%B2%D0%B0%D1%81%D1%8F&pass=%D1%91"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoginForm(Cp1251(c.login), Cp1251(c.password)), c.expected) << c.password;
}

// Only digits alone with a value from 1 to 65535 are valid, and leading zeros are allowed ("00080"
// gives 80); digits followed by anything still give their number ("80a" and "80 " give 80), while
// a leading blank, sign or letter, or a value past the range, gives 0.
TEST(ProxyPort, WholeNumbersFromOneAreValidOtherwiseTheLeadingDigitsServe) {
    struct Case {
        const char *text;
        bool valid;
        int number;
    };
    const Case cases[] = {
        {"3128", true, 3128}, {"1", true, 1},
        {"0", false, 0}, // reaches nothing
        {"00080", true, 80},  {"65535", true, 65535},
        {"80a", false, 80},   {"", false, 0},
        {"a80", false, 0},    {" 80", false, 0},
        {"80 ", false, 80},   {"-1", false, 0},
        {"65536", false, 0},  {"99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        const ProxyPort port = ParseProxyPort(c.text);
        EXPECT_EQ(port.valid, c.valid) << c.text;
        EXPECT_EQ(port.number, c.number) << c.text;
    }
}

} // namespace
} // namespace quorrel
