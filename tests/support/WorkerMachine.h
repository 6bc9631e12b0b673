#pragma once

// A worker host of a shared store standing in for a machine of its own, on this one machine: a
// real "quorrel serve" run from its own copy of the program, with its own home and XDG folders,
// its own settings file (sign-in name, delay, proxy, host name) and its own log, in a process
// group of its own so that the whole machine (the host, its worker copies and their engines)
// can be killed at once. Its output goes to files in its own folder, which goes with the object.
//
//     WorkerMachine host({"host-a", exe, store.address(), store.password(), site, "demo@example.com", "demo"});
//     host.useProxy(proxy.address().toString(), proxy.port());
//     ASSERT_TRUE(host.start()) << host.problem().toStdString();

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace quorrel::test {

struct WorkerMachineSetup {
    QString name;          // the host's name in the store and the report ([store] host)
    QString program;       // the executable, copied into the machine's folder
    QString storeAddress;  // postgresql://USER@HOST:PORT/DB
    QString storePassword; // QUORREL_STORE_PASSWORD, never on a command line
    QString siteBase;      // QUORREL_SITE of the host and so of its workers
    QString login;         // the site's sign-in name, in the settings file
    QString password;      // QUORREL_PASSWORD; empty: none in the host's environment
    QString proxyUser;     // the proxy's sign-in name, in the settings file
    int workers = 2;
    int delayMs = 200;
    // When set, called once the settings file is written and before the host starts: puts the
    // passwords where a user's copy keeps them (the keyring, or the file). False, with the
    // problem said, when it could not.
    std::function<bool(const QString &settingsFile, QString &problem)> savePasswords;
};

class WorkerMachine {
public:
    explicit WorkerMachine(WorkerMachineSetup setup);
    // Nothing of the machine outlives it: SIGKILL to its process group, then its folder goes.
    ~WorkerMachine();
    WorkerMachine(const WorkerMachine &) = delete;
    WorkerMachine &operator=(const WorkerMachine &) = delete;

    // Before start(): the machine's pages go through this proxy.
    void useProxy(const QString &server, int port);
    // Before start(): one more variable of the host's environment (and so of its workers').
    void setEnvironment(const QString &name, const QString &value) { environment_.insert(name, value); }
    // Before start(): a variable of this machine's environment the host does not get.
    void unsetEnvironment(const QString &name) { unset_ << name; }
    // Writes the settings and starts the host; false with problem() set when it did not start.
    bool start();
    QString problem() const { return problem_; }

    const QString &name() const { return setup_.name; }
    QString folder() const { return root_.path(); }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // SIGTERM to the host alone, then waits: its exit code, -1 on a crash or when it did not end.
    int stop(int timeoutMs = 90000);
    // SIGKILL to the whole process group, as when the machine goes down; waits for the host.
    void kill();

    // Its log.txt and what it wrote on standard error (the workers' lines among them).
    QString logText() const;
    // Files anywhere under the machine's folder whose names end with the suffix.
    QStringList filesEndingWith(const QString &suffix) const;

private:
    QString path(const QString &relative) const { return root_.filePath(relative); }
    bool writeSettings();

    WorkerMachineSetup setup_;
    QTemporaryDir root_;
    QProcess process_;
    QProcessEnvironment environment_;
    QStringList unset_;
    QString proxyServer_;
    int proxyPort_ = 0;
    qint64 group_ = 0;
    QString problem_;
};

} // namespace quorrel::test
