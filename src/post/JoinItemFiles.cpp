#include "post/JoinItemFiles.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/CommentCsv.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quorrel {
namespace {

QString InFolder(const QString &folder, const QString &name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

JoinResult JoinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder, std::string_view kind,
                         const QString &joinedFileName) {
    const QString joinedPath = InFolder(destFolder, joinedFileName);
    const QString joinedAbsolute = QFileInfo(joinedPath).absoluteFilePath();

    JoinResult result;
    std::vector<QString> taken;
    QSet<QString> seen;
    std::string joined;
    for (const std::string &item : workItems) {
        if (item.empty() || item.find(kind) == std::string::npos || !IsSafeItemFileName(item))
            continue;
        const QString path = ItemCsvPath(destFolder, item);
        // Files are deleted only after the save, so an item listed twice must not count twice.
        if (!QFileInfo(path).isFile() || seen.contains(path))
            continue;
        const QByteArray bytes = ReadFileBytes(path);
        bool first = true;
        const bool dropHeader = result.filesTaken > 0;
        ForEachLine(ViewOf(bytes), [&](std::string_view line) {
            const bool header = first;
            first = false;
            if ((header && dropHeader) || line.empty())
                return;
            joined.append(line);
            joined.append("\r\n");
        });
        ++result.filesTaken;
        taken.push_back(path);
        seen.insert(path);
    }

    // Saved before anything is deleted: a failed save must not cost the collected comments. An
    // earlier joined file is another run's result: it is set aside, not overwritten.
    result.setAside = SaveSettingEarlierAside(joinedPath, [&] { SaveTextBytes(joinedPath, joined); });

    for (const QString &path : taken) {
        // An item file of the same name as the joined file now holds the joined text.
        if (QFileInfo(path).absoluteFilePath() == joinedAbsolute)
            continue;
        if (!QFile::remove(path) && QFileInfo::exists(path))
            result.notDeleted.push_back(path);
    }
    return result;
}

} // namespace quorrel
