/*
 * Builds a throwaway PostgreSQL cluster for one test and runs it until the object goes. The
 * constructor goes step by step: find the tools, pick a user to run as when root, make the
 * temporary folder, write the password file, hand the folder over, run initdb, start the server,
 * create the database. The first step that fails sets problem_ and returns, so later steps never
 * run and ok() is false. Every PostgreSQL tool goes through runTool, which wraps it in runuser
 * when root. halt() and resume() reuse stopServer() and start(true) and keep the data folder.
 */
#include "support/PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUuid>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel::test {

namespace {

// Two minutes for each tool run, initdb and pg_ctl alike.
constexpr int kToolTimeoutMs = 120000;
// Each attempt takes a fresh port unless the caller asked for the same one.
constexpr int kStartAttempts = 3;

// initdb on PATH, else the newest /usr/lib/postgresql/<version>/bin (Debian keeps the server's
// tools off PATH); the folder that holds it, where pg_ctl and postgres are too.
QString FindBinDir() {
    // findExecutable searches PATH only.
    QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty()) {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        // Version folders are sorted by name, descending: with 15 and 16 present, 16 is tried
        // first.
        const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &version : found) {
            const QString candidate = versions.filePath(version + QStringLiteral("/bin/initdb"));
            if (QFileInfo(candidate).isExecutable()) {
                initdb = candidate;
                break;
            }
        }
    }
    if (initdb.isEmpty())
        return {};
    // canonicalFilePath resolves links, so the folder returned is the one that holds the real
    // initdb, where its sibling tools live.
    return QFileInfo(QFileInfo(initdb).canonicalFilePath()).absolutePath();
}

// A port nothing listens on right now; another program may take it before the server does, so
// the start tries again with another.
int FreePort() {
    QTcpServer probe;
    // Port 0 lets the kernel choose; the probe closes as it goes out of scope, which frees the
    // port again. 0 means no port was found.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool GiveTo(const QString &path, const QString &user) {
    // False when the user is unknown or chown fails; the folder takes both the user's uid and gid.
    const passwd *entry = getpwnam(user.toLocal8Bit().constData());
    return entry != nullptr && chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) == 0;
}

} // namespace

// A new random password for each server: the UUID's 32 hex digits, read by initdb through the
// password file.
PostgresServer::PostgresServer() : password_(QUuid::createUuid().toString(QUuid::Id128)) {
    binDir_ = FindBinDir();
    if (binDir_.isEmpty()) {
        problem_ = QStringLiteral("PostgreSQL is not installed (no initdb on PATH or in /usr/lib/postgresql)");
        return;
    }
    // Takes the first of the two users that exists on this machine.
    if (geteuid() == 0) {
        for (const char *user : {"nobody", "postgres"}) {
            if (getpwnam(user) != nullptr) {
                runAs_ = QString::fromLatin1(user);
                break;
            }
        }
        if (runAs_.isEmpty()) {
            problem_ = QStringLiteral("running as root and no unprivileged user to run PostgreSQL as");
            return;
        }
    }
    // Short: the server's socket path must fit in a sockaddr_un.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qpg-XXXXXX"));
    if (!dir_->isValid()) {
        problem_ = QStringLiteral("cannot make a temporary folder: ") + dir_->errorString();
        return;
    }
    const QString passwordFile = dir_->filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(password_.toUtf8()) < 0) {
        problem_ = QStringLiteral("cannot write the password file");
        return;
    }
    file.close();
    // Both the folder and the password file go to the server user, so initdb can create data there
    // and read the password.
    if (!runAs_.isEmpty() && (!GiveTo(dir_->path(), runAs_) || !GiveTo(passwordFile, runAs_))) {
        problem_ = QStringLiteral("cannot give the temporary folder to ") + runAs_;
        return;
    }
    // -U names the superuser role that address() logs in as; scram-sha-256 makes it log in by
    // password; --no-sync skips initdb's flush to disk. On failure runTool has already set
    // problem_.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-U"), user(),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth=scram-sha-256"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                  QStringLiteral("--no-sync")},
                 kToolTimeoutMs))
        return;
    // Once initdb has read it, the file is no longer needed; the result of the removal is not
    // checked.
    QFile::remove(passwordFile);
    // When start() fails, problem_ already holds the pg_ctl output and the server log, so no
    // database is created.
    if (start())
        createDatabase();
}

PostgresServer::~PostgresServer() { stop(); }

QString PostgresServer::address() const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?sslmode=disable").arg(user()).arg(port_).arg(database());
}

QString PostgresServer::log() const {
    // dir_ is null when the constructor returned before making the folder, or after stop().
    if (!dir_)
        return {};
    QFile file(dir_->filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Only the server process stops; dir_ and its data stay, so resume() can start the same cluster
// again.
void PostgresServer::halt() { stopServer(); }

// Keeps port_, so an address() taken before halt() still works; all three attempts use that same
// port.
bool PostgresServer::resume() { return start(true); }

bool PostgresServer::start(bool samePort) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (!samePort)
            port_ = FreePort();
        // Cleared on each attempt, so a success after a failed attempt leaves ok() true.
        problem_.clear();
        // fsync off: the cluster is thrown away after the test, speed is all that counts.
        const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -k %1 -p %2 -c fsync=off"
                                               " -c synchronous_commit=off -c full_page_writes=off")
                                    .arg(dir_->path())
                                    .arg(port_);
        // -w waits up to 60 seconds for the server to accept connections; -k puts its Unix socket
        // in the temporary folder; -l writes its log to server.log. A port taken meanwhile makes
        // pg_ctl fail, and the loop tries again.
        if (runTool(QStringLiteral("pg_ctl"),
                    {QStringLiteral("start"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
                     QStringLiteral("-l"), dir_->filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                     QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options},
                    kToolTimeoutMs)) {
            // Tells stopServer() that there is a server to stop.
            started_ = true;
            return true;
        }
    }
    // After the last attempt, the server log is appended to the last pg_ctl message.
    problem_ += QStringLiteral("\n") + log();
    return false;
}

bool PostgresServer::createDatabase() {
    // The connection name is registered process-wide in Qt, so it carries the port to keep servers
    // apart.
    const QString connection = QStringLiteral("postgres-server-setup-%1").arg(port_);
    bool created = false;
    {
        // The database object lives in this inner scope, so no handle to the connection remains
        // when removeDatabase() is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(user());
        db.setPassword(password_);
        db.setConnectOptions(QStringLiteral("sslmode=disable;connect_timeout=10"));
        if (!db.open()) {
            problem_ = QStringLiteral("cannot connect to the test server: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            created = query.exec(QStringLiteral("CREATE DATABASE quorrel_test ENCODING 'UTF8'"));
            if (!created)
                problem_ = QStringLiteral("cannot create the test database: ") + query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return created;
}

bool PostgresServer::runTool(const QString &tool, const QStringList &arguments, int timeoutMs) {
    QProcess process;
    QString program = QDir(binDir_).filePath(tool);
    QStringList all = arguments;
    if (!runAs_.isEmpty()) {
        // runuser -u runs the tool as that user; -- ends runuser's own options, so the tool's
        // arguments go to the tool.
        all = QStringList{QStringLiteral("-u"), runAs_, QStringLiteral("--"), program} + arguments;
        // runuser is looked for only in these four folders, not on PATH.
        program = QStandardPaths::findExecutable(
            QStringLiteral("runuser"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (program.isEmpty()) {
            problem_ = QStringLiteral("running as root and runuser is not installed");
            return false;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools run in the C locale, whatever the machine's own locale is.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    // The unprivileged user cannot enter the test's own working folder.
    process.setWorkingDirectory(dir_->path());
    // Merged channels let readAll() collect stdout and stderr together for the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, all);
    // A timeout, a crash or a nonzero exit all count as failure; kill and wait make sure no tool
    // is left running, and the output goes into problem_.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        problem_ = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PostgresServer::stopServer() {
    // With nothing started there is nothing to stop, and that counts as success.
    if (!started_)
        return true;
    // Immediate, as a machine that goes down: the cluster recovers at its next start.
    const bool stopped = runTool(QStringLiteral("pg_ctl"),
                                 {QStringLiteral("stop"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
                                  QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w")},
                                 kToolTimeoutMs);
    // Cleared even when pg_ctl stop failed, so a second call does not try again.
    started_ = false;
    return stopped;
}

void PostgresServer::stop() {
    stopServer();
    // Resetting dir_ deletes the temporary folder, and with it the cluster's data.
    dir_.reset();
}

} // namespace quorrel::test
