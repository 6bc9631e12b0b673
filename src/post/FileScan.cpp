#include "post/FileScan.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorrel {

QByteArray ReadFileBytes(const QString &path) {
    const auto fail = [&path](const QString &reason) {
        throw Error(Cp1251("Не удалось прочитать файл ") + toCp1251(QDir::toNativeSeparators(path)) + ": " +
                    toCp1251(reason));
    };
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("это папка"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    return bytes;
}

} // namespace quorrel
