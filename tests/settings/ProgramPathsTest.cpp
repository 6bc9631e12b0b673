// Where tools.ini and log.txt go: beside the executable when a tools.ini is there in a folder the
// user can write, in the user's XDG folders otherwise.

#include "core/ProgramPaths.h"
#include "core/EventLog.h"
#include "support/ReadOnlyPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace quorrel;

namespace {

class ProgramPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(exe()));
    }
    QString exe() const { return root.filePath(QStringLiteral("exe")); }
    // "~" stands for the root, where HOME points.
    QString at(const char *path) const {
        QString text = QString::fromUtf8(path);
        return text.replace(QLatin1Char('~'), root.path());
    }
    void putSettingsBeside() {
        QFile ini(exe() + QStringLiteral("/tools.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    // HOME is the root; a null value leaves the variable unset.
    QProcessEnvironment environment(const char *config, const char *state) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), root.path());
        if (config)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), at(config));
        if (state)
            env.insert(QStringLiteral("XDG_STATE_HOME"), at(state));
        return env;
    }

    QTemporaryDir root;
};

TEST_F(ProgramPathsTest, TheLayoutFollowsTheFileBesideTheExecutableAndTheXdgFolders) {
    struct Case {
        const char *label;
        bool settingsBeside;
        const char *config, *state; // XDG_CONFIG_HOME, XDG_STATE_HOME; nullptr: unset
        bool portable;
        const char *settingsFile, *logFolder; // "<exe>" for the executable's folder
    };
    const Case cases[] = {
        {"tools.ini beside, XDG set", true, "~/cfg", "~/st", true, "<exe>/tools.ini", "<exe>/"},
        {"none beside, XDG unset", false, nullptr, nullptr, false, "~/.config/Quorrel/tools.ini",
         "~/.local/state/Quorrel/"},
        {"none beside, XDG set", false, "~/cfg", "~/st/", false, "~/cfg/Quorrel/tools.ini", "~/st/Quorrel/"},
        {"none beside, XDG empty", false, "", "", false, "~/.config/Quorrel/tools.ini", "~/.local/state/Quorrel/"},
        {"none beside, XDG relative", false, "cfg", "./st", false, "~/.config/Quorrel/tools.ini",
         "~/.local/state/Quorrel/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(exe() + QStringLiteral("/tools.ini"));
        if (c.settingsBeside)
            putSettingsBeside();
        const ProgramPaths paths = ResolveProgramPaths(exe(), environment(c.config, c.state));
        const auto expected = [&](const char *path) { return at(path).replace(QStringLiteral("<exe>"), exe()); };
        EXPECT_EQ(paths.portable, c.portable);
        EXPECT_EQ(paths.settingsFile, expected(c.settingsFile));
        EXPECT_EQ(paths.logFolder, expected(c.logFolder));
        EXPECT_EQ(ProgramPathsText(paths), QStringLiteral("Файл настроек: ") + expected(c.settingsFile) +
                                               QStringLiteral("\nЖурнал: ") + expected(c.logFolder) +
                                               QStringLiteral("log.txt\n"));
    }
}

// An installed program whose folder somebody placed a tools.ini in: the user cannot write there,
// so the settings could never be saved nor the log written; the user's own folders are used.
TEST_F(ProgramPathsTest, ASettingsFileBesideAnExecutableInAFolderNobodyMayWriteIsPassedOver) {
    putSettingsBeside();
    test::ReadOnlyPath readOnly(exe(), true);
    if (readOnly.writable())
        GTEST_SKIP() << "cannot make a folder read-only here";
    const ProgramPaths paths = ResolveProgramPaths(exe(), environment("~/cfg", "~/st"));
    EXPECT_FALSE(paths.portable);
    EXPECT_EQ(paths.settingsFile, at("~/cfg/Quorrel/tools.ini"));
    EXPECT_EQ(paths.logFolder, at("~/st/Quorrel/"));
}

// The first line of the log makes the user's state folders, open to the owner only.
TEST_F(ProgramPathsTest, TheFirstLogLineMakesTheMissingFoldersForTheOwnerOnly) {
    const ProgramPaths paths = ResolveProgramPaths(exe(), environment("~/cfg", "~/new/st"));
    EventLog(paths.logFolder).write("first");
    const QFileInfo log(paths.logFolder + QStringLiteral("log.txt"));
    ASSERT_TRUE(log.isFile());
    EXPECT_TRUE(QFile(log.filePath()).open(QIODevice::ReadOnly));
    for (const QString &made : {at("~/new"), at("~/new/st"), at("~/new/st/Quorrel")})
        EXPECT_EQ(QFileInfo(made).permissions() &
                      ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::Permissions())
            << made.toStdString();
}

TEST_F(ProgramPathsTest, AFolderThatCannotBeMadeIsToldAndTheLogNamesItsFile) {
    QFile plain(root.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString under = plain.fileName() + QStringLiteral("/Quorrel/");
    EXPECT_FALSE(MakeFolder(under));
    const EventLog log(under);
    EXPECT_FALSE(log.tryWrite("x"));
    try {
        log.write("x");
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find(QFile::encodeName(under + QStringLiteral("log.txt")).toStdString()),
                  std::string::npos)
            << e.what();
    }
}

} // namespace
