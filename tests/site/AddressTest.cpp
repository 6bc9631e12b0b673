// Building and masking the login address, and reading the proxy port.

#include "site/Proxy.h"
#include "site/SignIn.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel {
namespace {

TEST(LoginAddress, LoginAndPasswordArePercentEncoded) {
    struct Case {
        const char *login, *password, *expected;
    };
    const Case cases[] = {
        {"user@mail.ru", "plain", "B/login.php?email=user%40mail.ru&pass=plain"},
        {"", "", "B/login.php?email=&pass="},
        {"a b", "p&ss#1 =?+%", "B/login.php?email=a%20b&pass=p%26ss%231%20%3D%3F%2B%25"},
        {"вася", "ё", "B/login.php?email=%D0%B2%D0%B0%D1%81%D1%8F&pass=%D1%91"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoginAddress("B/", Cp1251(c.login), Cp1251(c.password)), c.expected) << c.password;
}

TEST(MaskPassword, OnlyThePasswordValueIsHidden) {
    struct Case {
        const char *address, *shown;
    };
    const Case cases[] = {
        {"http://s/login.php?email=a%40b&pass=p%26ss", "http://s/login.php?email=a%40b&pass=***"},
        {"http://s/login.php?email=a&pass=", "http://s/login.php?email=a&pass="},
        {"http://s/x?pass=one&bypass=two&pass=three#pass=frag", "http://s/x?pass=***&bypass=two&pass=***#pass=frag"},
        {"http://s/album-1_2?act=comments#photos_load_more", "http://s/album-1_2?act=comments#photos_load_more"},
        {"http://s/pass=path", "http://s/pass=path"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaskPassword(c.address), c.shown);
}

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
