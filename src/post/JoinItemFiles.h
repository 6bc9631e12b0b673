#pragma once

// Joining the per-item comment files of a run into one file per kind at the end of the run.

#include "text/OutputEncoding.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

struct JoinResult {
    int filesTaken = 0;              // item files that went into the joined file
    std::vector<QString> notDeleted; // item files joined but still on disk afterwards
    QString setAside;                // where an earlier joined file went, or empty
};

// Joins, in the order of workItems, the files destFolder + item + ".csv" of the items that
// contain kind ("album" or "topic", case-sensitive) and exist: the first file taken keeps its
// first line (the header), every later one loses it; empty lines are left out. The result is
// saved as destFolder + joinedFileName (an earlier file of that name is set aside first, see
// SaveSettingEarlierAside), and only then are the
// joined item files deleted, so a failure to read an item file or to save the joined file
// throws Error naming the file and leaves every item file where it was. Entries that cannot
// name a file in the folder (empty, a path separator, "..") are never read or deleted. An item
// file that cannot be deleted is listed in the result; the joined file is complete regardless.
// The joined file is in the encoding (for UTF-8 one byte-order mark at its top, none from the
// item files), whichever encoding each item file is in.
JoinResult JoinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder, std::string_view kind,
                         const QString &joinedFileName, OutputEncoding encoding = OutputEncoding::Cp1251);

} // namespace quorrel
