// The line and field scanner of the end-of-run passes over comment files, and the unique
// commenter list built with it. Input: a byte choosing the kind and a field count, then the
// text of a joined file.

#include "FuzzInput.h"
#include "post/FileScan.h"
#include "post/UniqueCommenters.h"
#include "text/CsvLayout.h"
#include "text/StringUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    const std::uint8_t choice = in.byte();
    const CommentKind kind = (choice & 1) ? CommentKind::Topic : CommentKind::Album;
    const int count = 1 + (choice >> 1) % 12;
    const std::string_view text = in.rest();

    // Both line readers follow the same rule.
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) {
        Check(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size(),
              "a line lies inside the text");
        lines.emplace_back(line);
    });
    Check(lines == SplitLines(text), "ForEachLine reads the lines SplitLines reads");

    std::string_view fields[12];
    for (const std::string &line : lines) {
        SplitFields(line, count, fields);
        for (int i = 0; i < count; ++i)
            Check(std::string(fields[i]) == GetField(";", line, i + 1), "SplitFields agrees with GetField");
    }

    const std::string list = UniqueCommenterText(kind, text);
    Check(list.empty() || list.compare(list.size() - 2, 2, "\r\n") == 0, "every line of the list ends with CR LF");
    Check(SplitLines(list).size() <= lines.size(), "the list has no more lines than its source");
    return 0;
}
