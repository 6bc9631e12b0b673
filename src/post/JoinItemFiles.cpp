#include "post/JoinItemFiles.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/CommentCsv.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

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
    for (const std::string &item : workItems) {
        if (item.empty() || item.find(kind) == std::string::npos || !IsSafeItemFileName(item))
            continue;
        const QString path = ItemCsvPath(destFolder, item);
        // Files are deleted only after the save, so an item listed twice must not count twice.
        if (!QFileInfo(path).isFile() || seen.contains(path))
            continue;
        taken.push_back(path);
        seen.insert(path);
    }
    result.filesTaken = static_cast<int>(taken.size());

    // An item file of the joined file's name is set aside with the earlier joined file: its text
    // is read beforehand.
    std::optional<QByteArray> sameName;
    for (const QString &path : taken)
        if (QFileInfo(path).absoluteFilePath() == joinedAbsolute)
            sameName = ReadFileBytes(path);

    // Saved before anything is deleted: a failed save, or an item file that cannot be read,
    // must not cost the collected comments. An earlier joined file is another run's result: it
    // is set aside, not overwritten. The text goes from the item files to the joined one block
    // by block, one item file open at a time.
    result.setAside = SaveSettingEarlierAside(joinedPath, [&] {
        TextFileSave joined(joinedPath);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            bool header = true;
            const bool dropHeader = i > 0;
            const auto take = [&](std::string_view line) {
                const bool isHeader = header;
                header = false;
                if ((isHeader && dropHeader) || line.empty())
                    return;
                joined.append(line);
                joined.append("\r\n");
            };
            if (sameName && QFileInfo(taken[i]).absoluteFilePath() == joinedAbsolute)
                ForEachLine(ViewOf(*sameName), take);
            else
                ForEachFileLine(taken[i], take);
        }
        joined.commit();
    });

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
