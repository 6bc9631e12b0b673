// The window's own settings steps against a real keyring: what it saves before a run keeps the
// passwords out of tools.ini, and the next window gets them back. The test's process joins a
// private session before anything opens the session bus, so it is alone in this program.

#include "PrivateSession.h"
#include "support/Controls.h"
#include "support/HostedWindow.h"

#include "core/ProgramPaths.h"
#include "core/SettingsFile.h"
#include "store/RegistryStore.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace quorrel::test {
namespace {

QString keyringEntry(const PrivateSession &session, const QString &key) {
    QProcess tool;
    tool.setProcessEnvironment(session.environment());
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("Quorrel"), QStringLiteral("user"), key});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("<none>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(WindowKeyring, TheWindowKeepsItsPasswordsInTheKeyring) {
    if (PrivateSession::keyringDaemon().isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (scripts/install-deps.sh installs it)";
    PrivateSession session(PrivateSession::Keyring::Unlocked);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    const QProcessEnvironment env = session.environment();
    // Only this process's own environment changes here: the window, running in this process, and
    // Qt's default session bus read these variables, so they reach the private bus and folders.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, env.value(QLatin1String(name)).toLocal8Bit());
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
        qunsetenv(name);
    // First use of the default session bus, now with the private address; a failed connection
    // stops the test.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the session bus was opened before the test";

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    RegistryStore store(folder + QStringLiteral("registry.sqlite"));
    MessageBox::setTestMode(true);
    {
        test::HostedWindow hosted({QStringLiteral("quorrel")}, store, PortablePaths(folder));
        MainWindow &w = *hosted;
        control<LabeledEdit>(&w, "loginEdit")->setText(QStringLiteral("someone"));
        control<LabeledEdit>(&w, "passwordEdit")->setText(QStringLiteral("пароль"));
        control<LabeledEdit>(&w, "proxyPasswordEdit")->setText(QStringLiteral("secret"));
        w.saveSettings();
    }
    const std::optional<MainSettings> file = LoadSettingsFile(folder + QStringLiteral("tools.ini"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->login, "someone");
    // Both passwords are absent from tools.ini; the keyring holds them under the keys vk/password
    // and proxy/pass.
    EXPECT_EQ(file->password, "");
    EXPECT_EQ(file->proxyPassword, "");
    EXPECT_EQ(keyringEntry(session, QStringLiteral("vk/password")), QStringLiteral("пароль"));
    EXPECT_EQ(keyringEntry(session, QStringLiteral("proxy/pass")), QStringLiteral("secret"));

    // A new window on the same store and folder has to fill its edits from the keyring, since the
    // file holds no passwords.
    test::HostedWindow hostedAgain({QStringLiteral("quorrel")}, store, PortablePaths(folder));
    MainWindow &again = *hostedAgain;
    EXPECT_EQ(control<LabeledEdit>(&again, "passwordEdit")->text(), QStringLiteral("пароль"));
    EXPECT_EQ(control<LabeledEdit>(&again, "proxyPasswordEdit")->text(), QStringLiteral("secret"));
    // Any message box shown by either window would be recorded in test mode and fail this check.
    EXPECT_TRUE(MessageBox::takeShown().empty());
    MessageBox::setTestMode(false);
}

} // namespace
} // namespace quorrel::test
