/*
 * Checks conversion between Windows-1251 and QString or UTF-8. Bytes round-trip, characters
 * outside the code page become "?", and the UTF-8 route reports whether anything was lost.
 */
#include "text/Cp1251.h"

#include <gtest/gtest.h>

using namespace quorrel;

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The loop starts at 1, so the NUL byte is not part of the round trip.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Cp1251, ConvertsRussianTextAndMarksWhatTheCodePageLacks) {
    const QString text = QString::fromUtf8("Привет, Ёж № 5 — ✓ 😀");
    const std::string bytes = ToCp1251(text);
    // A missing character becomes a single "?" however many UTF-8 bytes it had, the four-byte
    // emoji included.
    EXPECT_EQ(bytes, std::string("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9 5 \x97 ? ?"));
    EXPECT_EQ(Cp1251("Это не ошибка!"), ToCp1251(QString::fromUtf8("Это не ошибка!")));
}

// Page text (UTF-8) made the program's Windows-1251 and back: what the code page holds survives,
// anything else (a character it lacks, a byte that is no UTF-8) is one "?" and said so.
TEST(Cp1251, Utf8TextCrossesToWindows1251AndBack) {
    const struct {
        std::string utf8;
        std::string cp1251;
        bool lossy;
    } cases[] = {
        {"plain ASCII <a href=\"/x\">", "plain ASCII <a href=\"/x\">", false},
        {"Привет, Ёж № 5 — «ы»", "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9 5 \x97 \xAB\xFB\xBB", false},
        {"Český 😀!", "?esk? ?!", true},
        {"bad \xD0 end \xE2\x82", "bad ? end ??", true},
        {"\xC0\xAF overlong", "?? overlong", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        bool lossy = false;
        EXPECT_EQ(Cp1251(c.utf8, &lossy), c.cp1251) << c.utf8;
        EXPECT_EQ(lossy, c.lossy) << c.utf8;
        // Only lossless cases convert back, since a "?" cannot restore what it replaced.
        if (!c.lossy) {
            EXPECT_EQ(Utf8FromCp1251(c.cp1251), c.utf8);
        }
    }
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(Cp1251(Utf8FromCp1251(all)), all);
    // The direct route to UTF-8 and the route through QString must agree for every byte.
    EXPECT_EQ(Utf8FromCp1251(all), FromCp1251(all).toStdString());
}
