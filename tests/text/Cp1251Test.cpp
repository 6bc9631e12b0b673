#include "text/Cp1251.h"

#include <gtest/gtest.h>

using namespace quorrel;

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Cp1251, ConvertsRussianTextAndMarksWhatTheCodePageLacks) {
    const QString text = QString::fromUtf8("Привет, Ёж № 5 — ✓ 😀");
    const std::string bytes = ToCp1251(text);
    EXPECT_EQ(bytes, std::string("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9 5 \x97 ? ?"));
    EXPECT_EQ(Cp1251("Это не ошибка!"), ToCp1251(QString::fromUtf8("Это не ошибка!")));
}
