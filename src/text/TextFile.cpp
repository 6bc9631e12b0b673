#include "text/TextFile.h"

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorrel {
namespace {

[[noreturn]] void fail(const char *what, const QString &path, const QString &reason) {
    throw Error(Cp1251(what) + toCp1251(QDir::toNativeSeparators(path)) + ": " + toCp1251(reason));
}

} // namespace

std::vector<std::string> ReadTextLines(const QString &path) {
    if (QFileInfo(path).isDir())
        fail("Не удалось прочитать файл ", path, QStringLiteral("это папка"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("Не удалось прочитать файл ", path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail("Не удалось прочитать файл ", path, file.errorString());
    return SplitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void SaveTextLines(const QString &path, const std::vector<std::string> &lines) {
    SaveTextBytes(path, JoinLines(lines));
}

void SaveTextBytes(const QString &path, const std::string &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("Не удалось записать файл ", path, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    // commit() alone is not enough: it has been seen to succeed when the flush of a small
    // buffered write failed on a full disk, leaving an empty file in place of the old one. So
    // every write and the flush are checked here, before the temporary file takes the old one's
    // place.
    if (file.write(bytes.data(), size) != size || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail("Не удалось записать файл ", path, reason);
    }
    if (!file.commit())
        fail("Не удалось записать файл ", path, file.errorString());
    // The last word is the file on disk: a short file here must not pass for a saved one.
    const qint64 onDisk = QFileInfo(path).size();
    if (onDisk != size)
        fail("Не удалось записать файл ", path, QStringLiteral("на диске %1 байт вместо %2").arg(onDisk).arg(size));
}

} // namespace quorrel
