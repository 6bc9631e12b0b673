// The entries of a list container, counted from its HTML in either form the browser gives.

#include "text/TopLevelElements.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

// Each expected entry is the exact source text of one top-level element, in the case it was
// written; text between entries gives nothing.
TEST(TopLevelElements, EachEntryOnceWithWhatItHolds) {
    struct Case {
        const char *what;
        std::string html;
        std::vector<std::string> elements;
    };
    // Void elements, HTML comments and scripts between entries are skipped, a quoted '>' does not
    // end a tag, and an entry that is cut short runs to the end of the text.
    const Case cases[] = {
        {"empty", "", {}},
        {"text only", "\n  Нет комментариев  \n", {}},
        {"nested entries",
         "<div id=\"a\"><div><span>1</span></div></div>\n<div id=\"b\">2</div>",
         {"<div id=\"a\"><div><span>1</span></div></div>", "<div id=\"b\">2</div>"}},
        {"older form",
         "<DIV id=a><IMG src=x>1</DIV><DIV id=b>2</DIV>",
         {"<DIV id=a><IMG src=x>1</DIV>", "<DIV id=b>2</DIV>"}},
        {"void elements, comments and scripts between entries",
         "<br><!-- <div> --><div>1</div><img src=\"x\"><script>if (a<b) x = '</div>';</script><hr/><div>2</div>",
         {"<div>1</div>", "<div>2</div>"}},
        {"a script in the older form", "<SCRIPT>a='<DIV>'</SCRIPT><DIV>1</DIV>", {"<DIV>1</DIV>"}},
        {"a script inside an entry", "<div><script>a='<p>'</script>x</div>", {"<div><script>a='<p>'</script>x</div>"}},
        {"'>' in a quoted value",
         "<div title=\"a>b\">1</div><div>2</div>",
         {"<div title=\"a>b\">1</div>", "<div>2</div>"}},
        {"a self-closed element",
         "<svg><path d=\"m\"/></svg><div>2</div>",
         {"<svg><path d=\"m\"/></svg>", "<div>2</div>"}},
        {"cut short", "<div>1</div><div><span>2", {"<div>1</div>", "<div><span>2"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> found;
        // The elements come as string_views into c.html and are copied here, so the whole list can
        // be compared at once.
        for (const std::string_view e : TopLevelElements(c.html))
            found.emplace_back(e);
        EXPECT_EQ(found, c.elements) << c.what;
    }
}

} // namespace
} // namespace quorrel::test
