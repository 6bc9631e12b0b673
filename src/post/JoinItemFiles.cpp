#include "post/JoinItemFiles.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/CommentCsv.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorrel {
namespace {

QString InFolder(const QString &folder, const QString &name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Deletes the files, several at a time: on a disk that is told of every freed block (mounted
// with discard, as many SSDs and virtual disks are) each deletion waits for the device, and a
// thousand of them one after another take seconds. Returns the files still on disk afterwards,
// in the order given.
std::vector<QString> RemoveFiles(const std::vector<QString> &paths) {
    std::vector<char> kept(paths.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++)
            kept[i] = !QFile::remove(paths[i]) && QFileInfo::exists(paths[i]);
    };
    constexpr std::size_t kFilesPerThread = 32;
    constexpr std::size_t kMaxThreads = 8;
    const std::size_t helpers = std::min(paths.size() / kFilesPerThread, kMaxThreads - 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();

    std::vector<QString> notDeleted;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (kept[i])
            notDeleted.push_back(paths[i]);
    return notDeleted;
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
    std::size_t sameName = taken.size();
    QByteArray sameNameBytes;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (QFileInfo(taken[i]).absoluteFilePath() == joinedAbsolute) {
            sameName = i;
            sameNameBytes = ReadFileBytes(taken[i]);
        }
    }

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
            if (i == sameName)
                ForEachLine(ViewOf(sameNameBytes), take);
            else
                ForEachFileLine(taken[i], take);
        }
        joined.commit();
    });

    // An item file of the same name as the joined file now holds the joined text.
    std::vector<QString> toDelete;
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (i != sameName)
            toDelete.push_back(taken[i]);
    result.notDeleted = RemoveFiles(toDelete);
    return result;
}

} // namespace quorrel
