#pragma once

// The file work at the end of a run, done by the post-processing modules.

#include "text/CommentCsv.h"

#include <QString>

#include <string>
#include <vector>

namespace quorrel {

class ResultFiles {
public:
    virtual ~ResultFiles() = default;

    // The files destFolder + item + ".csv" of the work items of the kind, in order, into
    // destFolder + joinedFileName (one header); the item files are deleted once it is saved.
    // Returns the item files that could not be deleted: the next run into the same folder would
    // extend them, so the user must hear of them. Throws quorrel::Error.
    virtual std::vector<QString> joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder,
                                               CommentKind kind, const QString &joinedFileName) = 0;
    // The joined file rewritten with every commenter's city. Throws quorrel::Error.
    virtual void addCities(CommentKind kind, const QString &joinedFile) = 0;
    // The "small_" list of the joined file. Throws quorrel::Error.
    virtual void writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) = 0;
};

} // namespace quorrel
