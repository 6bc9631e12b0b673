// Titles cut out of markup are text: their character references resolved, in Windows-1251 or in
// UTF-8 as the page's text.

#include "text/CharacterReferences.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

TEST(CharacterReferences, ResolvedAsTextInWindows1251AndInUtf8) {
    const struct {
        const char *markup;         // UTF-8
        const char *text;           // UTF-8
        const char *utf8 = nullptr; // what UTF-8 text gets, when it is not text
    } cases[] = {
        {"Лето &amp; &quot;море&quot;", "Лето & \"море\""},
        {"Tom &lt;b&gt; &#39;2&#39; &#x27;3&#X27; &apos;", "Tom <b> '2' '3' '"},
        {"a&nbsp;b", "a b"},
        {"&#1051;ето", "Лето"},
        // The damaged forms an earlier program's CSV left: ";" turned into ",".
        {"Лето &amp, &quot,море&quot,", "Лето & \"море\""},
        {"&#39,x", "'x"},
        // Not references: left as they are.
        {"AT&T", "AT&T"},
        {"&amp", "&amp"},
        {"&unknown; & &#; &#x; &#12a;", "&unknown; & &#; &#x; &#12a;"},
        {"&", "&"},
        {"", ""},
        // A character the code page lacks becomes "?"; a number beyond Unicode too.
        {"&#x1F600; &#99999999;", "? ?", "😀 ?"},
        {"Český &#268;esk&#xFD; 🌅", "?esk? ?esk? ?", "Český Český 🌅"},
        // Resolved once: a reference written as text stays a reference.
        {"&amp;lt;", "&lt;"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ResolveCharacterReferences(Cp1251(c.markup)), Cp1251(c.text)) << c.markup;
        EXPECT_EQ(ResolveCharacterReferences(c.markup, OutputEncoding::Utf8), c.utf8 ? c.utf8 : c.text) << c.markup;
    }
}

} // namespace
