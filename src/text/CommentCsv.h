#pragma once

// The comment files: one ";"-separated row per comment, Windows-1251 (or UTF-8), CR LF, a
// header line first. Every field is quoted and ends with ";", so the only semicolons of a row are field
// ends and rows can be split with GetField. The columns are those of CsvLayout.h.

#include "text/CsvLayout.h"
#include "text/OutputEncoding.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// A value as a field: ";" becomes ",", a double quote is doubled, a line break (CR LF, CR or
// LF) becomes a blank, and the result stands in double quotes followed by ";". A number is
// written in plain decimal digits. A row is thus one line whose only semicolons end fields.
std::string CsvField(std::string_view value);
std::string CsvField(long long value);

// The same field appended to row, for rows built field after field without a string each.
void AppendCsvField(std::string &row, std::string_view value);
void AppendCsvField(std::string &row, long long value);

// The values of one harvested row: its number, and the text of the other columns as views that
// must stay valid while the row is written.
class RowValues {
public:
    long long number = 0;

    std::string_view &operator[](Column column) { return texts_[static_cast<std::size_t>(column)]; }
    std::string_view operator[](Column column) const { return texts_[static_cast<std::size_t>(column)]; }

private:
    std::array<std::string_view, kColumnCount> texts_{}; // the Number's place unused
};

// A harvested row of the kind appended to row: each column of the kind but the city, in file
// order, as a field (AppendCsvField).
void AppendCsvRow(std::string &row, CommentKind kind, const RowValues &values);

// Short month name, January = 1 («янв», «фев», «март», «апр», «мая», ...), Windows-1251;
// "" outside 1..12.
const std::string &MonthAbbrev(int month);

// «5 янв 2013»: day without leading zero, month abbreviation, year. "" for an invalid date.
std::string FormatLongDate(const QDate &date);

// The site's relative day words made calendar dates in a date as the site gives it (UTF-8):
// «сегодня» becomes today's date and «вчера» yesterday's, without regard to case; the rest
// («в 21:05») stays. The days are Moscow's, as the site means them: on a machine in another
// zone, a late evening there can be tomorrow in Moscow. The first form reads the clock at every call.
std::string ResolveRelativeDates(std::string_view text);
std::string ResolveRelativeDates(std::string_view text, const QDateTime &now);

// Whether an item identifier can name its file (identifier + ".csv") inside the output folder:
// not empty, no path separator, no "..", no control character and none of the characters
// Windows refuses in file names (the files travel there). why, when given, receives the
// reason for a refusal (Windows-1251).
bool IsSafeItemFileName(std::string_view item, std::string *why = nullptr);

// destFolder + item + ".csv"; throws Error when the item cannot name a file.
QString ItemCsvPath(const QString &destFolder, std::string_view item);

// What a harvest does with an item's file from an earlier run.
enum class ExistingFile {
    Extend,  // the new rows join the file's rows
    Replace, // the file starts anew from the header
};

// The lines of one item's file while it is harvested, saved whole at the end. Album rows are
// added in page order at the end; topic rows are handed in page order and end up under the
// header in reverse (the post the page lists last first), before the rows of an earlier harvest.
class CommentFile {
public:
    // A missing file, or one to be replaced, starts with the header (the city's title only with
    // the city column); a file to be extended is read as lines (an empty one starts with the
    // header). Throws Error when the existing file cannot be read.
    // encoding: of the file (its header, and a byte-order mark for UTF-8); an earlier file of
    // the other encoding is recoded.
    CommentFile(QString path, CommentKind kind, CityColumn city, ExistingFile existing,
                OutputEncoding encoding = OutputEncoding::Cp1251);

    // A row already in the file's encoding.
    void addRow(std::string_view row);
    // A row of the site's text (UTF-8), as the page source builds it, in the file's encoding:
    // true when a character Windows-1251 lacks was written as "?".
    bool addUtf8Row(std::string_view row);
    std::size_t rowCount() const { return rowEnds_.size(); }
    const QString &path() const { return path_; }

    // All lines in file order, without the byte-order mark.
    std::vector<std::string> lines() const;

    // The whole file: the byte-order mark of a UTF-8 file, then every line in file order
    // followed by CR LF.
    std::string text() const;

    // Replaces the file with the lines at once; throws Error naming the file when it cannot be
    // written, and the old file then stays as it was.
    void save() const;

private:
    QString path_;
    CommentKind kind_;
    OutputEncoding encoding_;
    std::vector<std::string> start_; // the header, or the earlier file
    // Added rows, in the order handed in, one after another each with its CR LF: one buffer
    // instead of a string per row, which a harvest of many rows would otherwise allocate.
    std::string rowText_;
    std::vector<std::size_t> rowEnds_; // where each row ends in rowText_, its CR LF included
};

} // namespace quorrel
