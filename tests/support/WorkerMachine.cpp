#include "support/WorkerMachine.h"

#include "core/SettingsFile.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace quorrel::test {

namespace {

// The folders a user's session gives a program, each the machine's own.
const char *const kXdgFolders[][2] = {
    {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
    {"TMPDIR", "tmp"}};

QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

WorkerMachine::WorkerMachine(WorkerMachineSetup setup) : setup_(std::move(setup)) {}

WorkerMachine::~WorkerMachine() { kill(); }

void WorkerMachine::useProxy(const QString &server, int port) {
    proxyServer_ = server;
    proxyPort_ = port;
}

bool WorkerMachine::writeSettings() {
    MainSettings settings;
    settings.login = ToCp1251(setup_.login);
    settings.delayMs = setup_.delayMs;
    settings.proxyActive = proxyPort_ > 0;
    settings.proxyServer = ToCp1251(proxyServer_);
    settings.proxyPort = std::to_string(proxyPort_);
    settings.proxyUser = ToCp1251(setup_.proxyUser);
    settings.hostName = ToCp1251(setup_.name);
    try {
        SaveSettingsFile(path(QStringLiteral("settings.ini")), settings);
    } catch (const Error &error) {
        problem_ = QStringLiteral("cannot write the settings: ") + FromCp1251(error.what());
        return false;
    }
    return true;
}

bool WorkerMachine::start() {
    if (!root_.isValid()) {
        problem_ = QStringLiteral("no temporary folder: ") + root_.errorString();
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[variable, folder] : kXdgFolders) {
        const QString made = path(QLatin1String(folder));
        // The runtime folder must be the user's alone, as a session's is.
        if (!QDir().mkpath(made) ||
            !QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            problem_ = QStringLiteral("cannot make ") + made;
            return false;
        }
        env.insert(QLatin1String(variable), made);
    }
    // A program folder without tools.ini beside the program: the host keeps its files in the
    // machine's XDG folders, as an installed program does.
    const QString program = path(QStringLiteral("bin/quorrel"));
    if (!QDir().mkpath(path(QStringLiteral("bin"))) || !QFile::copy(setup_.program, program)) {
        problem_ = QStringLiteral("cannot copy the program ") + setup_.program;
        return false;
    }
    if (!writeSettings())
        return false;
    if (setup_.savePasswords && !setup_.savePasswords(path(QStringLiteral("settings.ini")), problem_))
        return false;
    env.insert(QStringLiteral("QUORREL_SITE"), setup_.siteBase);
    if (setup_.password.isEmpty())
        env.remove(QStringLiteral("QUORREL_PASSWORD"));
    else
        env.insert(QStringLiteral("QUORREL_PASSWORD"), setup_.password);
    env.insert(QStringLiteral("QUORREL_STORE_PASSWORD"), setup_.storePassword);
    // The main copy's lease is the run's; a host never sets one.
    env.remove(QStringLiteral("QUORREL_LEASE_SECONDS"));
    for (const QString &name : environment_.keys())
        env.insert(name, environment_.value(name));
    for (const QString &name : unset_)
        env.remove(name);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(path(QStringLiteral("home")));
    process_.setStandardOutputFile(path(QStringLiteral("serve.out")));
    process_.setStandardErrorFile(path(QStringLiteral("serve.err")));
    // A group of its own: its workers and their engines are in it too, and one signal ends all.
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
    process_.start(program, {QStringLiteral("serve"), QStringLiteral("--store"), setup_.storeAddress,
                             QStringLiteral("--workers"), QString::number(setup_.workers), QStringLiteral("--settings"),
                             path(QStringLiteral("settings.ini"))});
    if (!process_.waitForStarted(30000)) {
        problem_ = QStringLiteral("the host did not start: ") + process_.errorString();
        return false;
    }
    group_ = process_.processId();
    return true;
}

int WorkerMachine::stop(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs))
            return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void WorkerMachine::kill() {
    // The group outlives its leader while a worker of it still runs.
    if (group_ > 0)
        ::killpg(static_cast<pid_t>(group_), SIGKILL);
    group_ = 0; // every member of it is gone at once
    if (process_.state() != QProcess::NotRunning)
        process_.waitForFinished(10000);
}

QString WorkerMachine::logText() const {
    // The log is in the files' encoding, the terminal's lines in UTF-8.
    const QByteArray log = ReadBytes(path(QStringLiteral("state/Quorrel/log.txt")));
    return FromCp1251(std::string_view(log.constData(), static_cast<std::size_t>(log.size()))) +
           QString::fromUtf8(ReadBytes(path(QStringLiteral("serve.err"))));
}

QStringList WorkerMachine::filesEndingWith(const QString &suffix) const {
    QStringList found;
    QDirIterator it(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(suffix, Qt::CaseInsensitive))
            found << file;
    }
    return found;
}

} // namespace quorrel::test
