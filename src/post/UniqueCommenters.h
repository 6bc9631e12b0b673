#pragma once

// The "small_" lists: every commenter once per album or topic, with the date of the first
// comment there and the city, taken from a joined comment file.

#include "text/CsvLayout.h"

#include <QString>

#include <string>
#include <string_view>

namespace quorrel {

// The list for the text of a joined file of the kind: each line projected to the columns of
// kCommenterListColumns (place, date, author id, author name, city), copied exactly, quotes
// included, joined by ";" without a closing one; only the first line of each (place, author id)
// pair, compared exactly, is kept, in file order. The header goes through the same projection.
// Every line ends with CR LF.
std::string UniqueCommenterText(CommentKind kind, std::string_view joinedText);

// The list for the file source, saved as destination. An earlier list of that name is set aside
// (renamed with the date and time) first and gets its name back when the save fails. Returns the
// set-aside path, empty when there was none. A missing source writes nothing. Throws Error naming
// the file when the source cannot be read or the destination cannot be written.
QString WriteUniqueCommenters(CommentKind kind, const QString &source, const QString &destination);

} // namespace quorrel
