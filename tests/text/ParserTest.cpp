/*
 * Tests the case-folding extractors ExtractAllBetween and ExtractBetween in two ways: first
 * against a table of named cases, then against referencePieces, a plain search over upper-cased
 * copies, on seeded random texts. The table checks that ExtractAllBetween appends after what the
 * list already holds, and that ExtractBetween gives its first piece. The second random test also
 * runs the overloads that take prepared Marker objects, which must cut the same pieces.
 */
#include "text/Parser.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorrel;

namespace {

using Pieces = std::vector<std::string>;

// One table row. name becomes the test's name through the generator lambda at the end of
// INSTANTIATE_TEST_SUITE_P, and pieces lists, in order, what the extraction must append; it is
// empty when nothing is found.
struct ExtractCase {
    const char *name;
    std::string text;
    std::string start;
    std::string end;
    Pieces pieces;
};

// Prints only the row's name, so a failure names the row instead of dumping its Cp1251 bytes.
std::ostream &operator<<(std::ostream &os, const ExtractCase &c) { return os << c.name; }

class Extract : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extract, AppendsEveryPieceAndTheFirstIsExtractBetween) {
    const ExtractCase &c = GetParam();
    // The list starts with one entry so the check proves the call appends after it rather than
    // replacing the list.
    Pieces list = {"earlier"};
    ExtractAllBetween(c.text, c.start, c.end, list);
    Pieces expected = {"earlier"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(list, expected);
    // ExtractBetween must give the first piece or "" when there is none, so here an empty first
    // piece and no piece at all look the same.
    EXPECT_EQ(ExtractBetween(c.text, c.start, c.end), c.pieces.empty() ? "" : c.pieces.front());
}

// 40 bytes is more than two 16-byte blocks, so in MarkersAtBothEndsOfALongText the markers and the
// pieces fall in different blocks.
const std::string longRun(40, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, Extract,
    testing::Values(
        ExtractCase{"LatinLettersMatchInAnyCaseAndPiecesKeepTheirs", "<b>x</b><b>Y</b>", "<B>", "</B>", {"x", "Y"}},
        ExtractCase{"UpperCaseTextLowerCaseMarkers",
                    "<DIV class=pv_commtext>Hi</DIV>",
                    "<div CLASS=pv_commtext>",
                    "</div>",
                    {"Hi"}},
        ExtractCase{"CyrillicMarkerNeedsItsExactCase", Cp1251("в теме 5 сообщений"), Cp1251("В теме "), " ", {}},
        ExtractCase{"CyrillicMarkerInItsCase", Cp1251("В теме 5 сообщений"), Cp1251("В теме "), " ", {"5"}},
        ExtractCase{"CyrillicNotFolded", Cp1251("<Б>я</Б><б>Я</б>"), Cp1251("<б>"), Cp1251("</б>"), {Cp1251("Я")}},
        ExtractCase{"OnlyLettersFold", "{x}[y]`z`@w@", "[", "]", {"y"}},
        ExtractCase{"OnlyLettersFoldAtSign", "`z`@w@", "@", "@", {"w"}},
        ExtractCase{"EveryPieceInOrder", "a[1]b[2]", "[", "]", {"1", "2"}},
        ExtractCase{"EndMarkerMissing", "a[1]b[2]", "[", "}", {}},
        ExtractCase{"SecondStartBelongsToThePiece", "[[x]", "[", "]", {"[x"}},
        ExtractCase{"EmptyPieceIsAppended", "[]", "[", "]", {""}},
        ExtractCase{"EndMarkerIsNotReusedAsStart", "<i>1<i>2<i>3<i>", "<i>", "<i>", {"1", "3"}},
        ExtractCase{"EndSearchBeginsAfterTheStartMarker", "aaab", "aa", "b", {"a"}},
        ExtractCase{"EmptyStartMarker", "a[1]", "", "]", {}}, ExtractCase{"EmptyEndMarker", "a[1]", "[", "", {}},
        ExtractCase{"EmptyText", "", "[", "]", {}},
        ExtractCase{"TextEndsAtZeroByte", std::string("[a]\0[b]", 7), "[", "]", {"a"}},
        ExtractCase{"PieceCrossingZeroByteIsNotFound", std::string("[a\0]", 4), "[", "]", {}},
        ExtractCase{"MarkersAtBothEndsOfALongText",
                    "<TaG>" + longRun + "</tag>" + longRun + "<tag>v</TAG>",
                    "<tag>",
                    "</tag>",
                    {longRun, "v"}},
        ExtractCase{"MarkerLongerThanText", "<a>", "<abc>", ">", {}},
        ExtractCase{"MarkerIsTheWholeText", "<tag></tag>", "<TAG>", "</TAG>", {""}}),
    [](const testing::TestParamInfo<ExtractCase> &paramInfo) { return std::string(paramInfo.param.name); });

// The extractors as plainly written: upper-case copies and std::string::find.
Pieces referencePieces(const std::string &text, const std::string &start, const std::string &end) {
    // Folds only a-z, by subtracting 32 ('a' 97 becomes 'A' 65), and leaves bytes such as \xE0 and
    // \xC0 alone, matching the rule the Cyrillic table rows set.
    const auto up = [](std::string s) {
        for (char &c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return s;
    };
    // Only the part before the first zero byte is searched, as TextEndsAtZeroByte expects; with no
    // zero byte find gives npos and substr keeps the whole text.
    const std::string u = up(text.substr(0, text.find('\0')));
    const std::string s = up(start), e = up(end);
    Pieces out;
    // With an empty marker every find would match at p with a zero-length step, so the loop below
    // would never advance; no pieces is also what the EmptyStartMarker and EmptyEndMarker rows
    // expect.
    if (s.empty() || e.empty())
        return out;
    for (std::size_t p = 0;;) {
        const std::size_t at = u.find(s, p);
        if (at == std::string::npos)
            break;
        // The end is sought only past the start marker: in "aaab" with start "aa" the start ends
        // at 2, the end "b" is at 3, and the piece is "a".
        const std::size_t a = at + s.size();
        const std::size_t b = u.find(e, a);
        if (b == std::string::npos)
            break;
        // The piece is cut from the original text, so it keeps its case; the offsets agree because
        // up never changes the length.
        out.push_back(text.substr(a, b - a));
        // The next start is sought after the end marker, so an end is never reused as a start:
        // "<i>1<i>2<i>3<i>" gives "1" and "3".
        p = b + e.size();
    }
    return out;
}

// Random texts over a small alphabet make many near-matches at every offset of the vector
// loop, including the last bytes of the text.
TEST(ExtractAllBetween, AgreesWithAPlainSearchOnRandomTexts) {
    const std::string alphabet = "aAbB<>/ \xE0\xC0=";
    // A fixed seed makes every failing text come back on the next run.
    std::mt19937 random(20130105);
    const auto pick = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(alphabet[random() % alphabet.size()]);
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        // Texts run from 0 to 89 bytes, and the markers are never empty, because 1 is added to
        // their lengths.
        const std::string text = pick(random() % 90);
        const std::string start = pick(1 + random() % 6);
        const std::string end = pick(1 + random() % 4);
        Pieces list;
        ExtractAllBetween(text, start, end, list);
        // ASSERT stops the loop at the first disagreement, so the streamed texts name the single
        // case to rerun.
        ASSERT_EQ(list, referencePieces(text, start, end))
            << "text «" << text << "» start «" << start << "» end «" << end << "»";
    }
}

// Long markers, compared in blocks of 16, over the bytes next to the Latin letters: only the
// letters themselves may fold. The prepared form must cut the same pieces.
TEST(ExtractAllBetween, LongMarkersFoldOnlyLatinLetters) {
    // '@', '[', '`' and '{' sit just before or after the Latin letters and differ from a letter's
    // case partner by 0x20, so any fold that flips that bit on them would make false matches.
    const std::string alphabet = "aAzZ@[`{\xE0\xC0";
    std::mt19937 random(20121212);
    const auto pick = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(alphabet[random() % 3 == 0 ? random() % alphabet.size() : random() % 2]);
        return s;
    };
    for (int round = 0; round < 5000; ++round) {
        // Start markers of up to 40 bytes and end markers of up to 20 span more than one 16-byte
        // block.
        const std::string start = pick(1 + random() % 40);
        const std::string end = pick(1 + random() % 20);
        // The markers themselves, in another case, inside noise: every piece boundary is met.
        std::string text = pick(random() % 30);
        for (int k = 0; k < 3; ++k) {
            std::string copy = random() % 2 ? start : end;
            for (char &c : copy)
                if (random() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    c = static_cast<char>(c ^ 0x20);
            text += copy + pick(random() % 20);
        }
        const Pieces expected = referencePieces(text, start, end);
        Pieces list, prepared;
        ExtractAllBetween(text, start, end, list);
        ExtractAllBetween(text, Marker(start), Marker(end), prepared);
        ASSERT_EQ(list, expected) << "text «" << text << "» start «" << start << "» end «" << end << "»";
        ASSERT_EQ(prepared, expected);
        // The prepared-marker ExtractBetween must give the first expected piece, or "" when the
        // reference finds none.
        EXPECT_EQ(ExtractBetween(text, Marker(start), Marker(end)), expected.empty() ? "" : expected.front());
    }
}

} // namespace
