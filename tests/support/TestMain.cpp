// main() of every test program: isolated configuration and state folders, no session bus, the
// Qt application object, then GoogleTest. Under CI a skipped test fails.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <string>

#ifdef QUORREL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// CI installs every tool the tests need and runs as root: a test that skips there has lost what
// it checks (a driver or a server missing, a condition the machine no longer meets), and a skip
// counts as passed. So under CI the skip becomes a failure that carries the skip's reason.
// Elsewhere a skip stays a skip: a developer may lack a tool or the rights a test needs.
class SkipFailsUnderCi : public ::testing::EmptyTestEventListener {
public:
    static bool wanted() {
        const QByteArray ci = qgetenv("CI").trimmed().toLower();
        return !ci.isEmpty() && ci != "0" && ci != "false";
    }

private:
    void OnTestEnd(const ::testing::TestInfo &test) override {
        const ::testing::TestResult &result = *test.result();
        if (!result.Skipped())
            return;
        std::string why;
        const char *file = test.file();
        int line = test.line();
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult &part = result.GetTestPartResult(i);
            if (!part.skipped())
                continue;
            why += part.message();
            if (part.file_name() != nullptr) {
                file = part.file_name();
                line = part.line_number();
            }
        }
        // A skip in the suite's set-up skips its tests with no message of their own.
        const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (why.empty() && suite != nullptr) {
            const ::testing::TestResult &shared = suite->ad_hoc_test_result();
            for (int i = 0; i < shared.total_part_count(); ++i)
                if (shared.GetTestPartResult(i).skipped())
                    why += shared.GetTestPartResult(i).message();
        }
        ADD_FAILURE_AT(file, line) << test.test_suite_name() << "." << test.name()
                                   << " skipped under CI, where every test must run: "
                                   << (why.empty() ? std::string("(no reason given)") : why);
    }
};

} // namespace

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
    // Appended after the result printer, so its end-of-test event comes first and the printer
    // already shows the test as failed.
    if (SkipFailsUnderCi::wanted())
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsUnderCi);
    return RUN_ALL_TESTS();
}
