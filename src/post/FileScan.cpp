/*
 * Opens result files for reading and turns every failure into an Error. The error text is in
 * Windows-1251, names the file with native separators and gives the reason. ReadFileBytes takes a
 * whole file in one call, while FileReader keeps one unbuffered QFile open and hands it out in
 * blocks the caller sizes.
 */
#include "post/FileScan.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorrel {

QByteArray ReadFileBytes(const QString &path) {
    const auto fail = [&path](const QString &reason) {
        throw Error(Cp1251("Не удалось прочитать файл ") + ToCp1251(QDir::toNativeSeparators(path)) + ": " +
                    ToCp1251(reason));
    };
    // Checked before opening, so a folder gets its own reason.
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("это папка"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll signals no failure itself, so the device's error state is what tells a partial read
    // from the whole file.
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    return bytes;
}

FileReader::FileReader(const QString &path) : path_(path), file_(path) {
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("это папка"));
    // Unbuffered: the blocks are large, and a buffer in between would only copy them once more.
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(file_.errorString());
}

FileReader::~FileReader() = default;

std::size_t FileReader::read(char *to, std::size_t size) {
    // A negative count means the read failed. Zero is the end of the file and is returned as it
    // is, which ForEachFileStretch takes as its cue to stop.
    const qint64 got = file_.read(to, static_cast<qint64>(size));
    if (got < 0 || file_.error() != QFileDevice::NoError)
        fail(file_.errorString());
    return static_cast<std::size_t>(got);
}

void FileReader::fail(const QString &reason) const {
    throw Error(Cp1251("Не удалось прочитать файл ") + ToCp1251(QDir::toNativeSeparators(path_)) + ": " +
                ToCp1251(reason));
}

} // namespace quorrel
