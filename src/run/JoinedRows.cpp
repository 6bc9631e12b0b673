#include "run/JoinedRows.h"

#include "post/FileScan.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <memory>
#include <optional>

namespace quorrel {

std::vector<JoinedItem> JoinedLineCounts(const std::vector<std::string> &workItems, const QString &destFolder,
                                         CommentKind kind) {
    // The same choice of files as the join's: items naming the kind, safe as a file name, on disk,
    // each once.
    const char *const word = kind == CommentKind::Album ? "album" : "topic";
    std::vector<JoinedItem> counts;
    std::set<std::string> seen;
    for (const std::string &item : workItems) {
        if (item.empty() || item.find(word) == std::string::npos || !IsSafeItemFileName(item))
            continue;
        const QString path = ItemCsvPath(destFolder, item);
        if (!QFileInfo(path).isFile() || !seen.insert(item).second)
            continue;
        // Every line but the first (the header) and the empty ones, as the join takes them.
        int lines = 0;
        bool first = true;
        FileReader reader(path);
        ForEachFileStretch(reader, [&](std::string_view stretch) {
            ForEachLine(stretch, [&](std::string_view line) {
                if (!first && !line.empty())
                    ++lines;
                first = false;
            });
        });
        counts.push_back({item, lines});
    }
    return counts;
}

namespace {

// Where each field of a row ends: the ";" after it, outside quotes.
std::vector<std::size_t> fieldEnds(std::string_view row) {
    std::vector<std::size_t> ends;
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '"')
            quoted = !quoted;
        else if (row[i] == ';' && !quoted)
            ends.push_back(i);
    }
    return ends;
}

} // namespace

std::vector<std::string> RestoreItemFiles(const QString &joinedFile, const JoinRecord &joined,
                                          const std::set<std::string> &wanted, const QString &destFolder) {
    const std::vector<JoinedItem> &record = joined.items;
    std::size_t headerFields = 0;
    const auto mismatch = [&joinedFile] {
        return Error(
            ToCp1251(QStringLiteral("Файл %1 не совпадает с записью о собранных в него элементах").arg(joinedFile)));
    };
    // Counted through first: nothing is written from a file that is not the one recorded.
    long long expected = 1;
    for (const JoinedItem &entry : record)
        expected += entry.lines;
    long long found = 0;
    {
        FileReader counting(joinedFile);
        ForEachFileStretch(counting, [&](std::string_view stretch) {
            ForEachLine(stretch, [&](std::string_view line) { found += line.empty() ? 0 : 1; });
        });
    }
    if (found != expected)
        throw mismatch();

    std::vector<std::string> written;
    std::string header;
    bool headerRead = false;
    std::size_t entry = 0; // the item the next line belongs to
    int left = record.empty() ? 0 : record[0].lines;
    std::unique_ptr<TextFileSave> out;
    const auto nextEntry = [&] {
        // Empty items are passed over; a finished file is saved.
        while (entry < record.size() && left == 0) {
            if (out) {
                out->commit();
                out.reset();
                written.push_back(record[entry].item);
            }
            if (++entry < record.size()) {
                left = record[entry].lines;
                const std::string &item = record[entry].item;
                const QString path = ItemCsvPath(destFolder, item);
                if (wanted.count(item) && IsSafeItemFileName(item) && !QFileInfo::exists(path)) {
                    out = std::make_unique<TextFileSave>(path);
                    out->append(header);
                    out->append("\r\n");
                }
            }
        }
    };
    const auto openFirst = [&] {
        if (record.empty())
            return;
        const std::string &item = record[0].item;
        const QString path = ItemCsvPath(destFolder, item);
        if (wanted.count(item) && IsSafeItemFileName(item) && !QFileInfo::exists(path)) {
            out = std::make_unique<TextFileSave>(path);
            out->append(header);
            out->append("\r\n");
        }
        nextEntry();
    };
    FileReader reader(joinedFile);
    ForEachFileStretch(reader, [&](std::string_view stretch) {
        ForEachLine(stretch, [&](std::string_view line) {
            if (line.empty())
                return;
            if (!headerRead) {
                header.assign(line);
                headerFields = fieldEnds(line).size();
                headerRead = true;
                openFirst();
                return;
            }
            if (entry >= record.size())
                throw mismatch();
            if (out) {
                // The city pass adds the header's last field to a row; a row without a city lacks it.
                if (joined.citiesBegun) {
                    const std::vector<std::size_t> ends = fieldEnds(line);
                    if (ends.size() == headerFields && ends.size() >= 2)
                        line = line.substr(0, ends[ends.size() - 2] + 1);
                }
                out->append(line);
                out->append("\r\n");
            }
            --left;
            nextEntry();
        });
    });
    if (!headerRead && !record.empty())
        throw mismatch();
    nextEntry();
    if (entry < record.size())
        throw mismatch();
    return written;
}

} // namespace quorrel
