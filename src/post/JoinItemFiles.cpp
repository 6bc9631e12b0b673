#include "post/JoinItemFiles.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/CommentCsv.h"
#include "text/FileEncoding.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorrel {
namespace {

QString inFolder(const QString &folder, const QString &name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The lines of the item files as the joined file takes them: each line but the empty ones (and
// the header of every file after the first) followed by CR LF. A line that already ends in CR LF
// goes out as the bytes it is read from, so the lines of such a run follow one another in the
// joined file as one piece, uncopied. The byte-order mark of a UTF-8 item file is left behind
// (the joined file has its own at the top), and an item file of the other encoding (from a run
// resumed with another setting) is recoded line by line.
class JoinedLines {
public:
    JoinedLines(TextFileSave &out, OutputEncoding encoding) : out_(out), encoding_(encoding) {
        out_.append(FileStart(encoding));
    }

    void startFile(bool dropHeader) {
        header_ = true;
        dropHeader_ = dropHeader;
        fileEncoding_ = encoding_;
    }

    // A stretch of whole lines with their breaks (see ForEachFileStretch).
    void take(std::string_view stretch) {
        const char *const end = stretch.data() + stretch.size();
        const char *runStart = nullptr;
        const char *runEnd = nullptr;
        ForEachLine(stretch, [&](std::string_view line) {
            const bool isHeader = header_;
            header_ = false;
            if (isHeader) {
                fileEncoding_ = EncodingOfText(line);
                line = WithoutBom(line);
            }
            if ((isHeader && dropHeader_) || line.empty())
                return;
            if (fileEncoding_ != encoding_) {
                write(runStart, runEnd);
                runStart = runEnd = nullptr;
                out_.append(Recode(line, fileEncoding_, encoding_));
                out_.append("\r\n");
                return;
            }
            const char *const after = line.data() + line.size();
            if (end - after >= 2 && after[0] == '\r' && after[1] == '\n') {
                if (line.data() != runEnd) {
                    write(runStart, runEnd);
                    runStart = line.data();
                }
                runEnd = after + 2;
                return;
            }
            write(runStart, runEnd);
            runStart = runEnd = nullptr;
            out_.append(line);
            out_.append("\r\n");
        });
        write(runStart, runEnd);
    }

private:
    void write(const char *from, const char *to) {
        if (from != to)
            out_.append(std::string_view(from, static_cast<std::size_t>(to - from)));
    }

    TextFileSave &out_;
    OutputEncoding encoding_;                              // of the joined file
    OutputEncoding fileEncoding_ = OutputEncoding::Cp1251; // of the item file being taken
    bool header_ = true;
    bool dropHeader_ = false;
};

// Deletes the files, several at a time: on a disk that is told of every freed block (mounted
// with discard, as many SSDs and virtual disks are) each deletion waits for the device, and a
// thousand of them one after another take seconds. Returns the files still on disk afterwards,
// in the order given.
std::vector<QString> removeFiles(const std::vector<QString> &paths) {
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
                         const QString &joinedFileName, OutputEncoding encoding) {
    const QString joinedPath = inFolder(destFolder, joinedFileName);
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
        JoinedLines lines(joined, encoding);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            lines.startFile(i > 0);
            if (i == sameName) {
                lines.take(ViewOf(sameNameBytes));
            } else {
                FileReader reader(taken[i]);
                ForEachFileStretch(reader, [&](std::string_view stretch) { lines.take(stretch); });
            }
        }
        joined.commit();
    });

    // An item file of the same name as the joined file now holds the joined text.
    std::vector<QString> toDelete;
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (i != sameName)
            toDelete.push_back(taken[i]);
    result.notDeleted = removeFiles(toDelete);
    return result;
}

} // namespace quorrel
