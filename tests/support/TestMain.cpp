// main() of every test program: isolated configuration and state folders, no session bus, the
// Qt application object, then GoogleTest.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#ifdef QUORREL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv) {
    // Child processes started by a test inherit the same folders, so they share its store; a
    // copy of the program without a tools.ini beside it keeps its settings and log there too.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QTemporaryDir stateHome;
    qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
    // Nor the user's keyring: the settings of a test would overwrite the passwords kept there. A
    // test that wants a keyring starts a session bus of its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + configHome.path() + QStringLiteral("/no-bus")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
