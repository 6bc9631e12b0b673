#pragma once

// The columns of the comment files, kept here alone: the columns of each kind in file order
// with their titles in the header line. The harvesters write their rows by it, and the passes
// at the end of a run (cities, commenter lists) find their fields by it.

#include <cstddef>
#include <iterator>
#include <string>

namespace quorrel {

enum class CommentKind { Album, Topic };

// What a column holds; a kind has only some of them (posts have no photo).
enum class Column {
    Number,     // the row's number within its album or topic
    Place,      // address of the album or topic
    Title,      // title of the album or topic
    Photo,      // address of the commented photo's picture
    PhotoPage,  // address of the photo's page
    Date,       // of the comment, the relative days written out
    Text,       // of the comment
    AuthorId,   // the author's user number, else the path of the author's link
    AuthorName, // as the page shows it
    City,       // the author's city: see CityColumn
};
inline constexpr std::size_t kColumnCount = static_cast<std::size_t>(Column::City) + 1;

// Whether a file has the city column. It comes last, after every harvested column: a new file's
// header has its title when cities are collected, and the city pass at the end of the run
// appends the value to each row.
enum class CityColumn { Without, With };

struct ColumnTitle {
    Column column;
    const char *title; // UTF-8; the header holds it in Windows-1251
};

// The columns of each kind in file order.
inline constexpr ColumnTitle kAlbumColumns[] = {
    {Column::Number, "№"},
    {Column::Place, "Адрес альбома"},
    {Column::Title, "Название альбома"},
    {Column::Photo, "Фотография"},
    {Column::PhotoPage, "Страница фотографии"},
    {Column::Date, "Дата коментария"},
    {Column::Text, "Коментарий"},
    {Column::AuthorId, "ID автора коментария"},
    {Column::AuthorName, "Автор коментария"},
    {Column::City, "Город автора коментария"},
};
inline constexpr ColumnTitle kTopicColumns[] = {
    {Column::Number, "№"},
    {Column::Place, "Адрес обсуждения"},
    {Column::Title, "Название темы"},
    {Column::Date, "Дата коментария"},
    {Column::Text, "Коментарий"},
    {Column::AuthorId, "ID автора коментария"},
    {Column::AuthorName, "Автор коментария"},
    {Column::City, "Город автора коментария"},
};

// The columns a list of unique commenters keeps, in its order; a commenter is listed once per
// (Place, AuthorId).
inline constexpr Column kCommenterListColumns[] = {Column::Place, Column::Date, Column::AuthorId, Column::AuthorName,
                                                   Column::City};

// A kind's columns, for the code that handles both kinds alike.
struct KindColumns {
    const ColumnTitle *first;
    std::size_t count;
    constexpr const ColumnTitle *begin() const { return first; }
    constexpr const ColumnTitle *end() const { return first + count; }
};

constexpr KindColumns ColumnsOf(CommentKind kind) {
    return kind == CommentKind::Album ? KindColumns{kAlbumColumns, std::size(kAlbumColumns)}
                                      : KindColumns{kTopicColumns, std::size(kTopicColumns)};
}

// Field number (from 1, as GetField and SplitFields count) of the column in a line of the kind;
// 0 when the kind has no such column.
constexpr int FieldNumber(CommentKind kind, Column column) {
    int number = 0;
    for (const ColumnTitle &c : ColumnsOf(kind)) {
        ++number;
        if (c.column == column)
            return number;
    }
    return 0;
}

// The header line of a file of the kind (Windows-1251): every title followed by ";", the city's
// only with the city column.
std::string HeaderLine(CommentKind kind, CityColumn city);

} // namespace quorrel
