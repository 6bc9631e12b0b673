// The real program started as a user starts it, in a home of its own (settings, log, store and
// temporary folder in a test folder, no keyring, no display unless the case gives one): how it
// refuses a wrong command line, starts under a file-size limit, reports a settings file that is
// not one, ends on SIGTERM while a message box waits, and leaves no run settings behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Ran {
    bool finished = false; // ended by itself, not by a signal, in time
    int code = -1;
    QString errors; // standard error
};

class ProgramHome {
public:
    ProgramHome() {
        for (const char *folder : {"program", "config", "state", "tmp", "runtime", "out"})
            QDir(home_.path()).mkpath(QString::fromLatin1(folder));
        // A folder of its own with no tools.ini beside the program: the XDG layout below.
        exe_ = at(QStringLiteral("program/quorrel"));
        copied_ = QFile::copy(qEnvironmentVariable("QUORREL_EXE"), exe_);
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env_.remove(QString::fromLatin1(name));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), at(QStringLiteral("config")));
        env_.insert(QStringLiteral("XDG_STATE_HOME"), at(QStringLiteral("state")));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), at(QStringLiteral("runtime")));
        env_.insert(QStringLiteral("TMPDIR"), at(QStringLiteral("tmp")));
        env_.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env_.insert(QStringLiteral("QUORREL_SITE"), QStringLiteral("http://127.0.0.1:9/"));
    }
    ~ProgramHome() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool ready() const { return home_.isValid() && copied_; }
    QString at(const QString &relative) const { return home_.path() + QLatin1Char('/') + relative; }
    QProcessEnvironment &environment() { return env_; }
    // Runs in the child before the program: a resource limit, a signal's disposition.
    void setChildSetUp(std::function<void()> setUp) { setUp_ = std::move(setUp); }

    void start(const QStringList &arguments) {
        process_.setProcessEnvironment(env_);
        process_.setStandardOutputFile(QProcess::nullDevice());
        if (setUp_)
            process_.setChildProcessModifier(setUp_);
        process_.start(exe_, arguments);
        process_.waitForStarted();
    }
    Ran finish(int timeoutMs) {
        Ran ran;
        ran.finished = process_.waitForFinished(timeoutMs) && process_.exitStatus() == QProcess::NormalExit;
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        ran.code = process_.exitCode();
        ran.errors = QString::fromUtf8(process_.readAllStandardError());
        return ran;
    }
    Ran run(const QStringList &arguments, int timeoutMs = 60000) {
        start(arguments);
        return finish(timeoutMs);
    }
    qint64 pid() const { return process_.processId(); }

    QString log() const {
        QFile file(at(QStringLiteral("state/Quorrel/log.txt")));
        // Windows-1251 in the file; the tests look only for its ASCII parts and for names.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    QStringList runFolders() const {
        return QDir(at(QStringLiteral("tmp"))).entryList({QStringLiteral("quorrel-run-*")}, QDir::Dirs | QDir::Hidden);
    }

private:
    QTemporaryDir home_;
    QString exe_;
    bool copied_ = false;
    QProcessEnvironment env_;
    std::function<void()> setUp_;
    QProcess process_;
};

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QThread::msleep(100);
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A mistyped first argument opens no window (which could share the store with a run under way)
// and needs no display to be refused.
TEST(ProgramStart, AnUnknownFirstArgumentIsAUsageErrorWithoutADisplay) {
    ProgramHome home;
    ASSERT_TRUE(home.ready());
    const QStringList cases[] = {
        {QStringLiteral("-x")},
        {QStringLiteral("x")},
        {QStringLiteral("--bogus")},
        {QStringLiteral("-platform"), QStringLiteral("offscreen")},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Ran ran = home.run(arguments);
        EXPECT_TRUE(ran.finished);
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.errors.startsWith(QStringLiteral("quorrel: неизвестный аргумент \"%1\"").arg(arguments[0])))
            << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QStringLiteral("quorrel collect COMMUNITY"))) << ran.errors.toStdString();
    }
    // Nothing was made: no store, no log.
    EXPECT_TRUE(QDir(home.at(QStringLiteral("config"))).isEmpty());
    EXPECT_TRUE(QDir(home.at(QStringLiteral("state"))).isEmpty());
}

// Under "ulimit -f" the first write past the limit fails with EFBIG: the start is refused with
// one line naming the file, not ended by SIGXFSZ with no word.
TEST(ProgramStart, AFileSizeLimitIsReportedInsteadOfKillingTheProgram) {
    ProgramHome home;
    ASSERT_TRUE(home.ready());
    home.setChildSetUp([] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    const Ran ran = home.run(
        {QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"), home.at(QStringLiteral("out"))});
    EXPECT_TRUE(ran.finished) << "ended by a signal or hung";
    EXPECT_EQ(ran.code, 3);
    EXPECT_TRUE(ran.errors.startsWith(QStringLiteral("quorrel: "))) << ran.errors.toStdString();
    EXPECT_TRUE(ran.errors.contains(home.at(QStringLiteral("config/Ostrand/registry.sqlite"))))
        << ran.errors.toStdString();
}

// A run from the terminal tells what is amiss in its settings file on standard error, as the log
// does (the run is then refused early by a missing exclusion file, which is not the point here).
TEST(ProgramStart, WhatIsAmissInTheSettingsFileReachesTheTerminal) {
    ProgramHome home;
    ASSERT_TRUE(home.ready());
    QByteArray noise(3000, '\0');
    quint32 x = 7;
    for (char &c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 16);
    const struct {
        const char *what;
        QByteArray file;
        QString said;
    } cases[] = {
        {"a delay that is no number", "[param]\r\nsleep=fast\r\n",
         QStringLiteral("quorrel: Недопустимое значение ключа param/sleep в файле настроек")},
        {"random bytes", noise,
         QStringLiteral("quorrel: Файл настроек %1 не является файлом настроек программы (в нем двоичные данные, а "
                        "не текст): используются настройки по умолчанию.\n")
             .arg(home.at(QStringLiteral("settings.ini")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(home.at(QStringLiteral("settings.ini")), c.file);
        const Ran ran = home.run({QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"),
                                  home.at(QStringLiteral("out")), QStringLiteral("--settings"),
                                  home.at(QStringLiteral("settings.ini")), QStringLiteral("--exclude"),
                                  home.at(QStringLiteral("missing.txt"))});
        EXPECT_TRUE(ran.finished);
        EXPECT_EQ(ran.code, 3);
        EXPECT_TRUE(ran.errors.contains(c.said)) << ran.errors.toStdString();
    }
}

// A window copy whose settings file cannot be read shows a box at its start; SIGTERM closes it
// and ends the copy as its close box does, instead of waiting for somebody to press OK.
TEST(ProgramStart, SigtermEndsAWindowCopyWhileAMessageBoxWaits) {
    ProgramHome home;
    ASSERT_TRUE(home.ready());
    ASSERT_TRUE(QDir().mkpath(home.at(QStringLiteral("config/Quorrel/tools.ini")))); // a folder: unreadable
    home.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    home.start({});
    ASSERT_TRUE(waitUntil([&] { return home.log().contains(QStringLiteral("Quorrel/tools.ini")); }, 60000))
        << "the box never came";
    QThread::msleep(500); // the box is open now, waiting
    ::kill(static_cast<pid_t>(home.pid()), SIGTERM);
    const Ran ran = home.finish(30000);
    EXPECT_TRUE(ran.finished) << "still waiting after SIGTERM";
    EXPECT_EQ(ran.code, 0);
}

// A run's private settings (run.ini and its lock, in the temporary folder) go with the run: when
// it ends, or, when its copy was killed, at the next start; those of a live copy stay.
TEST(ProgramStart, RunSettingsGoWithTheRunOrAtTheNextStartAfterAKill) {
    ProgramHome home;
    ASSERT_TRUE(home.ready());
    // A site that takes the connection and never answers: the run stays in its first page.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    home.environment().insert(QStringLiteral("QUORREL_SITE"),
                              QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    const QStringList collect{QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"),
                              home.at(QStringLiteral("out")), QStringLiteral("--fresh")};

    // Killed while it runs: its folder stays behind.
    home.start(collect);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList folders = home.runFolders();
            return folders.size() == 1 &&
                   QFile::exists(home.at(QStringLiteral("tmp/") + folders[0] + QStringLiteral("/run.ini")));
        },
        60000))
        << "the run settings never came";
    const QString killed = home.runFolders().value(0);
    ::kill(static_cast<pid_t>(home.pid()), SIGKILL);
    home.finish(30000);
    ASSERT_EQ(home.runFolders(), QStringList{killed});

    // A live copy's folder: its lock is held (here by the test).
    const QString live = QStringLiteral("quorrel-run-live00");
    ASSERT_TRUE(QDir().mkpath(home.at(QStringLiteral("tmp/") + live)));
    const QByteArray liveLock = QFile::encodeName(
        home.at(QStringLiteral("tmp/") + live + QStringLiteral("/copy.lock")));
    const int held = ::open(liveLock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::write(held, "1\n", 2), 2);

    // The next start removes the killed copy's folder; a run that ends takes its own along.
    home.environment().insert(QStringLiteral("QUORREL_SITE"), QStringLiteral("http://127.0.0.1:9/"));
    // The lists of a site out of reach fail and are tried again: without the pauses between.
    home.environment().insert(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("10"));
    const Ran ended = home.run(collect);
    EXPECT_TRUE(ended.finished) << ended.errors.toStdString();
    EXPECT_EQ(home.runFolders(), QStringList{live});
    ::close(held);
}

} // namespace
