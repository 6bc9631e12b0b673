#pragma once

// The file work at the end of a run, done by the post-processing modules.

#include "post/CommenterCities.h"
#include "text/CommentCsv.h"

#include <QString>

#include <string>
#include <vector>

namespace quorrel {

struct JoinedFile {
    std::vector<QString> notDeleted; // item files joined but still on disk
    QString setAside;                // where an earlier joined file of the name went, or empty
};

class ResultFiles {
public:
    virtual ~ResultFiles() = default;

    // The files destFolder + item + ".csv" of the work items of the kind, in order, into
    // destFolder + joinedFileName (one header); an earlier file of that name is set aside
    // (renamed with the date and time) first, and the item files are deleted once it is saved.
    // Returns, besides the set-aside file, the item files that could not be deleted: the next run
    // into the same folder would extend them, so the user must hear of them. Throws quorrel::Error.
    virtual JoinedFile joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder,
                                     CommentKind kind, const QString &joinedFileName) = 0;
    // The joined file rewritten with every commenter's city; how many were found. Throws
    // quorrel::Error.
    virtual CityPass addCities(CommentKind kind, const QString &joinedFile) = 0;
    // The "small_" list of the joined file; an earlier list is set aside first. Returns where it
    // went, or an empty string. Throws quorrel::Error.
    virtual QString writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) = 0;
    // The run's report (its whole text, Windows-1251) into the file in the run's encoding; an
    // earlier file of the name is set aside first. Returns where it went, or an empty string. Throws quorrel::Error.
    virtual QString writeReport(const QString &file, const std::string &text) = 0;
    // The report written again over the one this run wrote. When it cannot be, the earlier one
    // is not left to stand for the run: it is removed. Throws quorrel::Error.
    virtual void replaceReport(const QString &file, const std::string &text) = 0;
};

} // namespace quorrel
