#pragma once

// The folder in the temporary folder that holds the workers' private copy of a run's settings
// (run.ini and its lock) for a run from the terminal. Its copy holds a lock in it for its whole
// life, which the system lets go however the copy ends: a folder whose lock can be taken
// belongs to a copy that is gone (killed, crashed), and the next start removes it.

#include <QString>

namespace quorrel {

class RunSettingsFolder {
public:
    // Makes a folder "quorrel-run-XXXXXX", for its owner only, in tempFolder.
    explicit RunSettingsFolder(const QString &tempFolder);
    // Removes the folder with everything in it.
    ~RunSettingsFolder();
    RunSettingsFolder(const RunSettingsFolder &) = delete;
    RunSettingsFolder &operator=(const RunSettingsFolder &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    // Why the folder could not be made (UTF-8 text from the system).
    const QString &errorString() const { return error_; }
    const QString &path() const { return path_; }
    QString filePath(const QString &name) const;

private:
    QString path_;
    QString error_;
    int lockFd_ = -1;
};

// Removes the run settings folders in tempFolder whose copies are no longer alive; folders of
// live copies, of other users and anything else stay.
void RemoveStaleRunSettingsFolders(const QString &tempFolder);

} // namespace quorrel
