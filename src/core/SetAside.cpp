/*
 * Renames earlier files aside under a time-stamped name in the same folder, and restores them when
 * a following save fails. SetAsideName builds the name, SetAsideFile renames the file to it, and
 * SaveSettingEarlierAside runs a save callback after that rename; SetAsideNote formats the moves
 * for the event log.
 */
#include "core/SetAside.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorrel {

QString SetAsideName(const QString &path, const QDateTime &moment) {
    const QFileInfo info(path);
    const QString stamp = moment.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // The folder is taken as the path's own prefix, keeping its separators and relative form as
    // given.
    const QString folder = path.left(path.size() - info.fileName().size());
    QString name = folder + base + QLatin1Char('.') + stamp + suffix;
    // Dangling symbolic links count as taken too, since exists() follows links and would report
    // them free.
    for (int copy = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++copy)
        name = folder + base + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(copy) + suffix;
    return name;
}

QString SetAsideFile(const QString &path, const QDateTime &moment, const QString &tag) {
    // Only a file: a folder in the way is left for the save to fail on.
    if (!QFileInfo(path).isFile())
        return QString();
    // With a tag, the tag becomes the suffix, so the stamp lands between the full file name and
    // the tag.
    const QString target = SetAsideName(tag.isEmpty() ? path : path + QLatin1Char('.') + tag, moment);
    // QFile::rename never replaces an existing file, so a copy set aside earlier is safe too.
    QFile file(path);
    if (!file.rename(target))
        throw Error(Cp1251("Не удалось переименовать файл ") + ToCp1251(QDir::toNativeSeparators(path)) +
                    Cp1251(" в ") + ToCp1251(QDir::toNativeSeparators(target)) + ": " + ToCp1251(file.errorString()));
    return target;
}

QString SaveSettingEarlierAside(const QString &path, const std::function<void()> &save) {
    const QString aside = SetAsideFile(path);
    try {
        save();
    } catch (...) {
        if (!aside.isEmpty()) {
            // The remove clears what the failed save left, since rename will not replace an
            // existing file.
            QFile::remove(path);
            QFile::rename(aside, path);
        }
        throw;
    }
    return aside;
}

std::string SetAsideNote(const std::vector<std::pair<QString, QString>> &moved) {
    std::string note = Cp1251("Прежние файлы отложены: ");
    for (std::size_t i = 0; i < moved.size(); ++i) {
        if (i > 0)
            note += ", ";
        note += ToCp1251(QDir::toNativeSeparators(moved[i].first)) + " -> " +
                ToCp1251(QDir::toNativeSeparators(moved[i].second));
    }
    return note;
}

} // namespace quorrel
