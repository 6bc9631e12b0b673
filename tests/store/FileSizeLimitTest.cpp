// A file-size limit (ulimit -f) names itself wherever it strikes first: an item file, the store,
// the web engine's working files. Each case runs in a child process under setrlimit
// RLIMIT_FSIZE with SIGXFSZ ignored, as the program runs, and reports the message it got.

#include "core/FileSizeLimit.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/TextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorrel::test {
namespace {

constexpr rlim_t kLimitBytes = 64 * 1024;

// What work says (its message, UTF-8) when run in a child under the limit; "exit N" or "signal N"
// when the child did not get to say anything.
std::string UnderLimit(const std::function<std::string()> &work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimitBytes, kLimitBytes};
        std::string said = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? work() : "no limit set";
        const char *at = said.data();
        for (std::size_t left = said.size(); left > 0;) {
            const ssize_t n = ::write(pipeEnds[1], at, left);
            if (n <= 0)
                break;
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return said;
}

std::string Utf8(const std::string &cp1251) { return FromCp1251(cp1251).toStdString(); }

struct LimitCase {
    const char *name;
    // Runs in the folder; the message it met, UTF-8, or "" when nothing failed.
    std::function<std::string(const QString &folder)> work;
    const char *file; // the file the message must name, in the folder ("" for none)
    const char *says; // what else it must say
};

const std::string kBig(3 * kLimitBytes, 'x');

const LimitCase kCases[] = {
    {"ItemFile",
     [](const QString &folder) -> std::string {
         try {
             SaveTextBytes(folder + QStringLiteral("/album-1_1.csv"), kBig);
         } catch (const Error &e) {
             return Utf8(e.what());
         }
         return {};
     },
     "album-1_1.csv", "File too large"},
    {"Store",
     [](const QString &folder) -> std::string {
         try {
             RegistryStore store(folder + QStringLiteral("/registry.sqlite"));
             for (int i = 0; i < 10; ++i)
                 store.writeRegValue(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"),
                                     QStringLiteral("value%1").arg(i), QString::fromStdString(kBig), 0,
                                     StoreWait::Brief);
         } catch (const Error &e) {
             return Utf8(e.what());
         }
         return {};
     },
     "registry.sqlite", "ulimit -f"},
    {"Engine", [](const QString &folder) { return Utf8(EngineFileSizeProblem(folder)); }, "", "ulimit -f: 64 КБ"},
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, NamesItselfWithTheFileAndWhatToDo) {
    const LimitCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string said = UnderLimit([&] { return c.work(dir.path()); });
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (*c.file) {
        EXPECT_NE(said.find(dir.filePath(QLatin1String(c.file)).toStdString()), std::string::npos) << said;
    }
    // Without the limit the same work goes through.
    EXPECT_EQ(c.work(dir.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Limit, FileSizeLimit, ::testing::ValuesIn(kCases),
                         [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace quorrel::test
