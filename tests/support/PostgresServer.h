#pragma once

// A PostgreSQL server of one test's own: a fresh cluster in a temporary folder, listening on
// 127.0.0.1 and a free port, with a role that logs in by password and one empty database. Stopped
// and removed when the object goes.
//
//     PostgresServer server;
//     if (!server.ok())
//         GTEST_SKIP() << server.problem().toStdString();
//     PostgresStore store(ParseStoreAddress(server.address()), server.password());
//
// PostgreSQL refuses to run as root; as root, the server runs as the user "nobody" (or
// "postgres") and owns its folder. When initdb is not installed, ok() is false and problem()
// says so, and the test skips.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quorrel::test {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    bool ok() const { return problem_.isEmpty(); }
    QString problem() const { return problem_; }

    // "postgresql://quorrel@127.0.0.1:PORT/quorrel_test?sslmode=disable"
    QString address() const;
    QString user() const { return QStringLiteral("quorrel"); }
    QString password() const { return password_; }
    QString database() const { return QStringLiteral("quorrel_test"); }
    int port() const { return port_; }
    // The server's log so far, for a test that failed.
    QString log() const;

    // Stops the server and keeps its data, as when its machine goes down; resume() starts it again
    // on the same port (false with problem() set when it does not start).
    void halt();
    bool resume();

private:
    // On a free port, or on the port it had.
    bool start(bool samePort = false);
    bool stopServer();
    // Runs a PostgreSQL tool (as the unprivileged user when this process is root); false with
    // problem_ set when it fails.
    bool runTool(const QString &tool, const QStringList &arguments, int timeoutMs);
    bool createDatabase();
    void stop();

    std::unique_ptr<QTemporaryDir> dir_;
    QString binDir_;
    QString runAs_; // empty: this process's own user
    QString password_;
    int port_ = 0;
    bool started_ = false;
    QString problem_;
};

} // namespace quorrel::test
