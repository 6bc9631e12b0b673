// Joining the item files of a run. Input: a byte whose bits choose the kind joined, whether
// each of three item files exists and the joined file's encoding, then their contents,
// separated by zero bytes (the rest after the third is ignored). The names are fixed and safe: a
// fuzzed name must not make the join delete files outside its folder. Inputs over 4 KiB are
// skipped to keep the file work small.

#include "FuzzInput.h"
#include "post/JoinItemFiles.h"
#include "text/Error.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

void WriteFile(const QString &path, std::string_view bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    quorrel::fuzz::Check(static_cast<bool>(out), "an item file is written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    if (size > 4096)
        return 0;
    static QTemporaryDir folder;
    static const QString dest = folder.path() + QLatin1Char('/');
    static const std::vector<std::string> items = {"album-1_1", "topic-1_2", "album-1_3"};

    fuzz::FuzzInput in(data, size);
    const std::uint8_t choice = in.byte();
    std::string_view rest = in.rest();
    int written = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t zero = rest.find('\0');
        const std::string_view content = rest.substr(0, zero);
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
        const QString path = dest + QString::fromStdString(items[i]) + QStringLiteral(".csv");
        if (choice & (2u << i)) {
            WriteFile(path, content);
            ++written;
        } else {
            QFile::remove(path);
        }
    }

    const std::string_view kind = (choice & 1) ? "topic" : "album";
    const OutputEncoding encoding = (choice & 16) ? OutputEncoding::Utf8 : OutputEncoding::Cp1251;
    try {
        const JoinResult result = JoinItemFiles(items, dest, kind, QStringLiteral("joined.csv"), encoding);
        Check(result.filesTaken >= 0 && result.filesTaken <= written, "only existing files are taken");
        Check(result.notDeleted.empty(), "every joined file is deleted");
        if (encoding == OutputEncoding::Utf8) {
            QFile joined(dest + QStringLiteral("joined.csv"));
            Check(joined.open(QIODevice::ReadOnly), "the joined file is there");
            Check(joined.read(3) == QByteArray("\xEF\xBB\xBF"), "a UTF-8 joined file opens with the mark");
        }
    } catch (const Error &) {
        // A file that cannot be read or written is reported, never a crash.
    }
    return 0;
}
