// The folder of a run's private settings: gone with its object, and, left by a copy that ended
// without removing it, gone at the next look; folders of live copies and anything else stay.

#include "core/RunSettingsFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorrel;

namespace {

QStringList runFolders(const QString &temp) {
    return QDir(temp).entryList({QStringLiteral("quorrel-run-*")}, QDir::Dirs, QDir::Name);
}

bool touch(const QString &path, const QByteArray &bytes = {}) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(RunSettingsFolder, GoesWithItsObjectOrWithTheNextLookOnceItsCopyHasEnded) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    {
        RunSettingsFolder folder(temp.path());
        ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
        ASSERT_TRUE(touch(folder.filePath(QStringLiteral("run.ini"))));
        ASSERT_TRUE(touch(folder.filePath(QStringLiteral("run.ini.lock"))));
        // Its own copy is alive: a look leaves it.
        RemoveStaleRunSettingsFolders(temp.path());
        EXPECT_EQ(runFolders(temp.path()).size(), 1);
    }
    EXPECT_TRUE(runFolders(temp.path()).isEmpty());

    // A copy that ends without its destructors (killed): a child makes a folder and leaves.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto *left = new RunSettingsFolder(temp.path());
        ::_exit(left->isValid() && touch(left->filePath(QStringLiteral("run.ini"))) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList killed = runFolders(temp.path());
    ASSERT_EQ(killed.size(), 1);

    // Beside it: a live copy's (its lock held here), one in its first moment (an empty lock),
    // one with no lock at all, and a plain file of that name.
    const QDir dir(temp.path());
    for (const char *name : {"quorrel-run-live00", "quorrel-run-new000", "quorrel-run-other0"})
        ASSERT_TRUE(dir.mkdir(QString::fromLatin1(name)));
    const QByteArray liveLock = QFile::encodeName(dir.filePath(QStringLiteral("quorrel-run-live00/copy.lock")));
    const int held = ::open(liveLock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::write(held, "1\n", 2), 2);
    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("quorrel-run-new000/copy.lock"))));
    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("quorrel-run-file00")), "x"));

    RemoveStaleRunSettingsFolders(temp.path());
    EXPECT_EQ(runFolders(temp.path()), (QStringList{"quorrel-run-live00", "quorrel-run-new000", "quorrel-run-other0"}));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("quorrel-run-file00"))));
    ::close(held);
}

} // namespace
