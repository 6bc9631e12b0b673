/*
 * Checks IniFile: reading a value by section and key from raw bytes, parsing integers and booleans
 * with fallbacks, and writing that keeps a file's own lines while replacing or adding keys.
 * Written bytes are read back with fromBytes to check what a value turns into.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quorrel;
using namespace std::string_literals;

namespace {

// One lookup: the file's bytes, the section and key asked for, and the value expected,
// std::nullopt meaning not found.
struct ReadCase {
    const char *name;
    std::string file;
    const char *section;
    const char *key;
    std::optional<std::string> expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsTheValueAsTheWindowExpectsIt) {
    const auto &c = GetParam();
    EXPECT_EQ(IniFile::fromBytes(c.file).value(c.section, c.key), c.expected);
}

// Section and key names match ignoring ASCII case and surrounding blanks. The value is trimmed,
// then one pair of matching quotes is removed, so unpaired or lone quotes stay. The first matching
// key wins, and "[b" without a closing bracket is no section. NUL bytes and long values pass
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"Plain", "[vk]\r\nusername=abc\r\n", "vk", "username", "abc"},
        ReadCase{"NamesIgnoreAsciiCase", "[VK]\r\nUserName=abc\r\n", "vk", "USERNAME", "abc"},
        ReadCase{"BlanksAroundNamesAndValue", " [ proxy ] \r\n\t pass \t=  secret  \r\n", "proxy", "pass", "secret"},
        ReadCase{"DoubleQuotesAfterBlanks", "[p]\r\nk=  \" a b \"  \r\n", "p", "k", " a b "},
        ReadCase{"SingleQuotes", "[p]\r\nk='x'\r\n", "p", "k", "x"},
        ReadCase{"QuotesThatDoNotPairStay", "[p]\r\nk=\"x'\r\n", "p", "k", "\"x'"},
        ReadCase{"ALoneQuoteStays", "[p]\r\nk=\"\r\n", "p", "k", "\""},
        ReadCase{"EmptyValue", "[p]\r\nk=\r\n", "p", "k", ""},
        ReadCase{"EqualsInsideTheValue", "[p]\r\nk=a=b==\r\n", "p", "k", "a=b=="},
        ReadCase{"LfAndLoneCrEndLinesToo", "[a]\rk=1\n[b]\nk=2", "b", "k", "2"},
        ReadCase{"FirstOfTwoKeys", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
        ReadCase{"KeyOfAnotherSection", "[a]\r\nk=1\r\n[b]\r\n", "b", "k", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "k=1\r\n[a]\r\n", "a", "k", std::nullopt},
        ReadCase{"LineWithoutEquals", "[a]\r\nk\r\n", "a", "k", std::nullopt},
        ReadCase{"MissingSection", "[a]\r\nk=1\r\n", "b", "k", std::nullopt},
        ReadCase{"BracketWithoutEndIsNoSection", "[a]\r\n[b\r\nk=1\r\n", "a", "k", "1"},
        ReadCase{"NulBytes", "[a]\0\r\nk=x\0y\r\n"s, "a", "k", "x\0y"s},
        ReadCase{"NoLengthCut", "[a]\r\nk=" + std::string(5000, 'Q') + "\r\n", "a", "k", std::string(5000, 'Q')}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

struct IntegerCase {
    const char *text;
    std::optional<int> expected;
};

class IniInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniInteger, DecimalOrHexOrNothing) {
    EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

// Decimal text must fit a signed 32-bit int, while hex is read as 32 bits, so 0xFFFFFFFF gives -1
// and 0x100000000 fails. Trailing or inner characters, a bare sign or a bare 0x also fail.
INSTANTIATE_TEST_SUITE_P(Cases, IniInteger,
                         testing::Values(IntegerCase{"100", 100}, IntegerCase{"0", 0}, IntegerCase{"0x3E8", 1000},
                                         IntegerCase{"0X3e8", 1000}, IntegerCase{"-5", -5}, IntegerCase{"+7", 7},
                                         IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
                                         IntegerCase{"0xFFFFFFFF", -1}, IntegerCase{"2147483648", std::nullopt},
                                         IntegerCase{"99999999999999999999", std::nullopt},
                                         IntegerCase{"0x100000000", std::nullopt}, IntegerCase{"abc", std::nullopt},
                                         IntegerCase{"12abc", std::nullopt}, IntegerCase{"0x", std::nullopt},
                                         IntegerCase{"0xG1", std::nullopt}, IntegerCase{"", std::nullopt},
                                         IntegerCase{"-", std::nullopt}, IntegerCase{"1 2", std::nullopt}));

// readInteger strips blanks and quotes as value does, so q gives 17. readBool treats a parsed
// nonzero integer as true. On unparsable or missing values, both return the default.
TEST(IniFile, IntegersAndBooleansFallBackOnAnythingElse) {
    const auto ini = IniFile::fromBytes("[p]\r\nn= 42 \r\nq=\"17\"\r\nbad=x1\r\nb2=2\r\nb0=0\r\n");
    EXPECT_EQ(ini.readInteger("p", "n", 500), 42);
    EXPECT_EQ(ini.readInteger("p", "q", 500), 17);
    EXPECT_EQ(ini.readInteger("p", "bad", 500), 500);
    EXPECT_EQ(ini.readInteger("p", "none", 500), 500);
    EXPECT_TRUE(ini.readBool("p", "b2", false));
    EXPECT_FALSE(ini.readBool("p", "b0", true));
    EXPECT_TRUE(ini.readBool("p", "bad", true));
    EXPECT_FALSE(ini.readBool("p", "none", false));
}

// Sections appear in the order of their first write and keys in the order written within each
// section. Booleans are written as 1 and 0, and every line ends in CRLF.
TEST(IniFile, WritesFromNothingInCallOrder) {
    IniFile ini;
    ini.writeString("vk", "username", "u");
    ini.writeInteger("param", "sleep", 500);
    ini.writeBool("param", "withalbums", true);
    ini.writeString("copy-param", "albums", "");
    ini.writeBool("param", "withtopics", false);
    EXPECT_EQ(ini.toBytes(), "[vk]\r\nusername=u\r\n[param]\r\nsleep=500\r\nwithalbums=1\r\nwithtopics=0\r\n"
                             "[copy-param]\r\nalbums=\r\n");
}

// The matched key line is rewritten as key=value in the caller's case and without blanks, while
// the [VK] header, the comment and the stray line stay. A new key goes after its section's last
// nonblank line, and a new section goes at the end.
TEST(IniFile, ReplacesKeysInPlaceAndKeepsEverythingElse) {
    auto ini = IniFile::fromBytes("; mine\r\n[VK]\r\nUserName = old\r\nnote line\r\n\r\n"
                                  "[extra]\r\nfoo=bar\r\n");
    ini.writeString("vk", "username", "new");
    ini.writeString("vk", "password", "p");
    ini.writeString("proxy", "port", "8080");
    EXPECT_EQ(ini.toBytes(), "; mine\r\n[VK]\r\nusername=new\r\nnote line\r\npassword=p\r\n\r\n"
                             "[extra]\r\nfoo=bar\r\n[proxy]\r\nport=8080\r\n");
}

// Each CR and each LF in a written value becomes a space, so the value cannot start a section or
// key of its own.
TEST(IniFile, AValueWithLineBreaksStaysOneKey) {
    IniFile ini;
    ini.writeString("proxy", "user", "x\r\n[vk]\r\nusername=evil");
    const auto back = IniFile::fromBytes(ini.toBytes());
    EXPECT_EQ(back.value("vk", "username"), std::nullopt);
    EXPECT_EQ(back.value("proxy", "user"), "x  [vk]  username=evil");
}

} // namespace
