#pragma once

// Which rows of a joined file belong to which item. The join deletes the item files it took once
// the joined file is saved; a run interrupted after that (killed, or stopped during the join)
// keeps those items' rows only in the joined file. Recorded in the store before the join, the
// lines of each item let a resumed run write the item files back instead of fetching them again,
// and its own join then makes the same joined file.

#include "store/RunProtocol.h"
#include "text/CsvLayout.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace quorrel {

// The items of the kind that a join of workItems in destFolder takes (see JoinItemFiles), in its
// order, each with the lines it adds to the joined file. Throws Error when an item file cannot be
// read.
std::vector<JoinedItem> JoinedLineCounts(const std::vector<std::string> &workItems, const QString &destFolder,
                                         CommentKind kind);

// Writes the files of the wanted items of the record back into destFolder from the joined file,
// each with the joined file's header, and returns the items written. When the city pass had begun
// on the joined file, a row it gave a city loses it again: the resumed run's pass adds it anew. Throws Error when the
// joined file does not hold the lines the record says (another file took its name meanwhile) or a file cannot be read
// or saved; an item file already in the folder is left as it is.
std::vector<std::string> RestoreItemFiles(const QString &joinedFile, const JoinRecord &record,
                                          const std::set<std::string> &wanted, const QString &destFolder);

} // namespace quorrel
