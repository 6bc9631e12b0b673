#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quorrel {

namespace {

const char kFolderName[] = "Quorrel";
const char kSettingsName[] = "tools.ini";
const char kLogName[] = "log.txt";

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// $name when it is an absolute path, else home + fallback, as the XDG base directories say.
QString baseFolder(const QProcessEnvironment &environment, const char *name, const char *fallback) {
    const QString value = environment.value(QLatin1String(name));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withSlash(value);
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath();
    return withSlash(home) + QLatin1String(fallback);
}

// Whether this user may create files in the folder: access() also knows of a read-only mount
// and of an immutable folder, which stop root as well.
bool canWriteIn(const QString &folder) { return ::access(QFile::encodeName(folder).constData(), W_OK) == 0; }

} // namespace

ProgramPaths PortablePaths(const QString &folder) {
    const QString base = withSlash(folder);
    return {base + QLatin1String(kSettingsName), base, true};
}

ProgramPaths ResolveProgramPaths(const QString &executableFolder, const QProcessEnvironment &environment) {
    const QString beside = withSlash(executableFolder) + QLatin1String(kSettingsName);
    if (QFileInfo::exists(beside) && canWriteIn(executableFolder))
        return PortablePaths(executableFolder);
    const QString config = baseFolder(environment, "XDG_CONFIG_HOME", ".config/");
    const QString state = baseFolder(environment, "XDG_STATE_HOME", ".local/state/");
    return {config + QLatin1String(kFolderName) + QLatin1Char('/') + QLatin1String(kSettingsName),
            state + QLatin1String(kFolderName) + QLatin1Char('/'), false};
}

QString ProgramPathsText(const ProgramPaths &paths) {
    return QStringLiteral("Файл настроек: ") + paths.settingsFile + QStringLiteral("\nЖурнал: ") +
           withSlash(paths.logFolder) + QLatin1String(kLogName) + QLatin1Char('\n');
}

QString FolderOf(const QString &filePath) { return withSlash(QFileInfo(filePath).absolutePath()); }

bool MakeFolder(const QString &folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Each missing folder from the top down, so every one made here gets the owner-only mode.
    for (int at = clean.indexOf(QLatin1Char('/'), 1); at >= 0; at = clean.indexOf(QLatin1Char('/'), at + 1))
        ::mkdir(QFile::encodeName(clean.left(at)).constData(), S_IRWXU);
    ::mkdir(QFile::encodeName(clean).constData(), S_IRWXU);
    return QFileInfo(clean).isDir();
}

} // namespace quorrel
