/*
 * Table tests for the text helpers: picking fields, counting, stripping site prefixes, reading a
 * site address, removing quotes, trimming, case-folding replacement in Windows-1251 and UTF-8,
 * upper-casing, and splitting and joining lines. Each test loops over its cases and streams the
 * failing input in «» quotes. One test draws seeded random texts so that RemoveQuotes meets quotes
 * at every place of its blocks.
 */
#include "text/StringUtil.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorrel;

namespace {

TEST(GetField, CountsFromOneAndKeepsQuotes) {
    struct Case {
        std::string text;
        int n;
        std::string field;
    };
    // Fields count from 1; a number of 0, a negative number or one past the last field gives "",
    // the same as an empty field.
    const Case cases[] = {
        {"a;b;c", 2, "b"},
        {"a;b;c", 3, "c"},
        {"a", 1, "a"},
        {"a;;c;", 2, ""},
        {"a;;c;", 3, "c"},
        {"a;b;", 3, ""},
        {";a", 1, ""},
        {";a", 2, "a"},
        {"", 1, ""},
        {"a;b", 0, ""},
        {"a;b", -1, ""},
        {"a;b", 5, ""},
        {"\"1\";\"x;y\";\"z\";", 2, "\"x"}, // quotes do not protect a delimiter
        {"\"7\";\"" + Cp1251("Тема") + "\";", 2, "\"" + Cp1251("Тема") + "\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetField(";", c.text, c.n), c.field) << "«" << c.text << "» field " << c.n;
}

TEST(CountOccurrences, CountsPiecesAndLengthsWithoutRegardToCase) {
    struct Case {
        std::string sub;
        std::string text;
        int count;
    };
    // The count is 1 plus the length of sub for each occurrence, ignoring case: "ab" in "abAB"
    // gives 1 + 2 × 2 = 5, and ";" in ";;;" gives 1 + 3 = 4.
    const Case cases[] = {
        {";", "", 1},
        {";", "5", 1},
        {";", "5;6", 2},
        {";", "111;222;", 3},
        {";", ";;;", 4},
        {"a", "AbA", 3},
        {Cp1251("я"), Cp1251("ЯяЯ"), 4},
        {"ab", "abAB", 5}, // each occurrence counts its length
        {"aa", "aaa", 3},  // occurrences do not overlap
        {"", "abc", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountOccurrences(c.sub, c.text), c.count) << "«" << c.sub << "» in «" << c.text << "»";
}

TEST(StripSitePrefixes, StripsTheSitePrefixesWhereverTheyStand) {
    const std::string base = SiteBase();
    const std::string host = SiteHost();
    const std::string legacy = LegacySiteHost();
    struct Case {
        std::string text;
        std::string result;
    };
    const Case cases[] = {
        {"", ""},
        {"club5", "club5"},
        {base + "id123", "id123"},
        {legacy + "/id5", "id5"},
        {base + "album-1_2", "album-1_2"},
        {host + "/club5", "club5"},
        {"see " + base + "id7 now", "see id7 now"},
        {base + "id1\r\n" + legacy + "/id2", "id1\r\nid2"},
        {UpperCp1251(base) + "ID9", "ID9"},
        {base.substr(0, 4) + base + base.substr(4) + "x", "x"}, // joined by the first removal
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripSitePrefixes(c.text), c.result) << "«" << c.text << "»";
}

TEST(SiteBaseFrom, DefaultsAndAnotherServer) {
    struct Case {
        std::string value;
        std::string base;
        std::string host;
    };
    const Case cases[] = {
        {"", "https://vk.com/", "vk.com"},
        {"http://127.0.0.1:8123/", "http://127.0.0.1:8123/", "127.0.0.1:8123"},
        {" http://127.0.0.1:8123\n", "http://127.0.0.1:8123/", "127.0.0.1:8123"},
        {"localhost:9", "http://localhost:9/", "localhost:9"},
        {"http://site.test/vk/", "http://site.test/vk/", "site.test"},
    };
    for (const Case &c : cases) {
        const SiteBaseAddress address = SiteBaseFrom(c.value);
        EXPECT_EQ(address.base, c.base) << c.value;
        EXPECT_EQ(address.host, c.host) << c.value;
    }
}

TEST(RemoveQuotes, DeletesDoubleQuotesOnly) {
    EXPECT_EQ(RemoveQuotes("say \"hi\" now"), "say hi now");
    EXPECT_EQ(RemoveQuotes("<a href='x'>"), "<a href='x'>");
    EXPECT_EQ(RemoveQuotes(""), "");
}

// Long texts go by blocks: quotes at every place of a block, runs of them, blocks without any,
// zero bytes and a tail shorter than a block.
TEST(RemoveQuotes, LongTextsKeepEveryOtherByteInOrder) {
    std::mt19937 random(1251);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t length = random() % 120;
        // At quoteOdds 1 every byte is a quote, giving the longest runs; at 8 some blocks hold
        // none.
        const unsigned quoteOdds = 1 + random() % 8;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(random() % quoteOdds == 0 ? '"' : static_cast<char>(random() % 256));
        std::string expected;
        for (char c : text)
            if (c != '"')
                expected.push_back(c);
        ASSERT_EQ(RemoveQuotes(text), expected) << "round " << round;
    }
}

TEST(OccursIn, CaseSensitiveAndEmptyOccursNowhere) {
    const std::string exclusion = "id123\r\nclub5";
    EXPECT_TRUE(OccursIn("id123", exclusion));
    // Unlike ReplaceAllNoCase, this match keeps case, as the next line shows.
    EXPECT_TRUE(OccursIn("23", exclusion)); // any part of an excluded identifier
    EXPECT_FALSE(OccursIn("ID123", exclusion));
    EXPECT_FALSE(OccursIn("", exclusion));
    EXPECT_FALSE(OccursIn("id1", ""));
}

TEST(Trim, BlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f"), "a b");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // a no-break space is text
    EXPECT_EQ(Trim("   "), "");
}

// A replacement and what it must give.
struct ReplaceCase {
    std::string text;
    std::string what;
    std::string with;
    std::string result;
};

TEST(ReplaceAllNoCase, FoldsLatinAndCyrillicLetters) {
    const ReplaceCase cases[] = {
        {Cp1251("Сегодня и СЕГОДНЯ"), Cp1251("сегодня"), "1", Cp1251("1 и 1")},
        {Cp1251("ЁЖ, ёж и Ёж"), Cp1251("ёж"), "x", Cp1251("x, x и x")},
        {Cp1251("ЇЄЎІЃ"), Cp1251("їєўіѓ"), "u", "u"},
        {"id=post-5 CLASS=x", " class=", "", "id=post-5x"},
        {"aaa", "aa", "b", "ba"},        // left to right, no overlap
        {"ab", "a", "aa", "aab"},        // the replacement is not searched again
        {"@`", "`", "!", "@!"},          // only letters fold
        {"\xE0\xC0", "\xC0", "-", "--"}, // а and А
        {"abc", "", "x", "abc"},
    };
    for (const ReplaceCase &c : cases)
        EXPECT_EQ(ReplaceAllNoCase(c.text, c.what, c.with), c.result) << "«" << c.text << "»";
    EXPECT_EQ(RemoveAllNoCase("x CLASS=y class=", " class="), "xy");
}

// UTF-8 text folds as Windows-1251 does; a character the code page lacks matches nothing (not
// even the "?" it would become there).
TEST(ReplaceAllNoCaseUtf8, FoldsAsWindows1251Does) {
    // Each case's text is UTF-8, matched with the same folding as the Windows-1251 cases above.
    const ReplaceCase cases[] = {
        {"Сегодня и СЕГОДНЯ", "сегодня", "1", "1 и 1"},
        {"ЁЖ, ёж и Ёж 🦔", "ёж", "x", "x, x и x 🦔"},
        {"ЇЄЎІЃ", "їєўіѓ", "u", "u"},
        {"Hello hELLO", "hello", "-", "- -"},
        {"ǅ ? Ž", "?", "q", "ǅ q Ž"},
        {"Ш и", "и", "i", "Ш i"}, // letters sharing a byte of their UTF-8 form stay apart
        {"abc", "", "x", "abc"},
    };
    for (const ReplaceCase &c : cases)
        EXPECT_EQ(ReplaceAllNoCaseUtf8(c.text, c.what, c.with), c.result) << "«" << c.text << "»";
}

TEST(UpperCp1251, WholeRussianAlphabet) {
    // Covers ё and Ё as well as the run а-я, and leaves Latin letters and digits as they are.
    EXPECT_EQ(UpperCp1251(Cp1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя az09")),
              Cp1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ AZ09"));
}

TEST(SplitLines, AnyLineEndAndJoinWithCrLf) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF, a lone CR and a lone LF each end a line, and a final line end adds no empty line;
    // "\n\r" is LF followed by CR, two line ends rather than one pair, so it gives two empty
    // lines.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n\r", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << "«" << c.text << "»";
    // Every line is ended by CR LF, the last one included, and an empty list gives "".
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinLines({}), "");
}

} // namespace
