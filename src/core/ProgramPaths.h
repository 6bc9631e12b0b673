#pragma once

// Where a copy keeps its settings (tools.ini) and its event log (log.txt). A tools.ini beside
// the executable, in a folder this user can write, keeps both files there (a copy carried
// around in a folder of its own); otherwise, as with an installed program whose folder is not
// the user's, they follow the XDG base directories: $XDG_CONFIG_HOME/Quorrel/tools.ini and
// $XDG_STATE_HOME/Quorrel/log.txt. Worker copies are the same executable with the same
// environment, so they find the same files.

#include <QProcessEnvironment>
#include <QString>

namespace quorrel {

struct ProgramPaths {
    QString settingsFile; // tools.ini
    QString logFolder;    // holds log.txt; ends with "/"
    bool portable = false;
};

// Both files in this one folder.
ProgramPaths PortablePaths(const QString &folder);

// The layout for an executable in executableFolder, with the XDG variables (and HOME) of
// environment. An XDG variable that is empty or not an absolute path counts as unset.
ProgramPaths ResolveProgramPaths(const QString &executableFolder,
                                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// "Файл настроек: <tools.ini>\nЖурнал: <log.txt>\n", for the user to learn where the files are.
QString ProgramPathsText(const ProgramPaths &paths);

// The folder that holds the file, ending with "/".
QString FolderOf(const QString &filePath);

// Creates the folder and whatever of its path is missing, each new folder open to its owner only
// (the settings hold the sign-in name and password). False when it is still no folder; the write
// that follows then names the file it could not write.
bool MakeFolder(const QString &folder);

} // namespace quorrel
