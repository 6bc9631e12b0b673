// The entries of a list container, from its inner HTML. Input: the HTML. Besides not crashing,
// the elements must be pieces of the text in order, without overlapping, each one a tag's start.

#include "FuzzInput.h"
#include "text/TopLevelElements.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using quorrel::fuzz::Check;
    quorrel::fuzz::FuzzInput in(data, size);
    const std::string_view html = in.rest();
    const char *next = html.data();
    for (const std::string_view element : quorrel::TopLevelElements(html)) {
        Check(!element.empty() && element.front() == '<', "an element begins with its tag");
        Check(element.data() >= next && element.data() + element.size() <= html.data() + html.size(),
              "elements lie in the text in order without overlapping");
        next = element.data() + element.size();
    }
    return 0;
}
