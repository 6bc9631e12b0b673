#include "text/CsvLayout.h"

#include "text/Cp1251.h"

namespace quorrel {

// The harvesters leave the city out of their rows and the city pass appends it to the line:
// both hold only while the city is the last column.
static_assert(static_cast<std::size_t>(FieldNumber(CommentKind::Album, Column::City)) == std::size(kAlbumColumns));
static_assert(static_cast<std::size_t>(FieldNumber(CommentKind::Topic, Column::City)) == std::size(kTopicColumns));

std::string HeaderLine(CommentKind kind, CityColumn city) {
    std::string line;
    for (const ColumnTitle &c : ColumnsOf(kind)) {
        if (c.column == Column::City && city == CityColumn::Without)
            continue;
        line += c.title;
        line += ';';
    }
    return Cp1251(line);
}

} // namespace quorrel
