#pragma once

// A whole run spread over worker hosts through a shared PostgreSQL store, every part of it on
// this machine: a PostgreSQL server of the test's own, the demo site, the main copy as
// WholeRun starts it (with no workers of its own) and worker hosts as machines of their own.
//
// Every copy addresses the site as site.test, a name that resolves nowhere: only a proxy's
// upstream rule reaches the site, and the web engine proxies no loopback address. The main copy
// and every host go through a proxy of their own, a host's bound to its own loopback address so
// the site sees each machine come from its own address. The written files name the site (the
// item's and the photo's addresses), and so do the authors' pictures the harvest reads the
// author from, so the main copy and the hosts must address it the same way.

#include "WholeRunRig.h"

#include "support/PostgresServer.h"
#include "support/TinyProxy.h"
#include "support/WorkerMachine.h"

#include <QHostAddress>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorrel::test {

// Where a machine keeps its sign-in and proxy passwords, and what its environment needs for it.
struct MachinePasswords {
    QString proxyUser;     // in the machine's settings
    QString proxyPassword; // required by its proxy when not empty
    // As WorkerMachineSetup::savePasswords; the sign-in password is the main copy's.
    std::function<bool(const QString &settingsFile, QString &problem)> save;
    std::map<QString, QString> environment; // set in the host's
    QStringList unset;                      // taken out of the host's
};

class SharedStoreRun {
public:
    explicit SharedStoreRun(const QStringList &siteOptions);
    // The machines go first, while the store they hold connections to is still there.
    ~SharedStoreRun();
    SharedStoreRun(const SharedStoreRun &) = delete;
    SharedStoreRun &operator=(const SharedStoreRun &) = delete;

    // False with why set when a part is missing (PostgreSQL or tinyproxy not installed, ...).
    bool ready(std::string &why) const;
    WholeRun &run() { return run_; }
    const PostgresServer &store() const { return server_; }
    PostgresServer &server() { return server_; }
    // "http://site.test:PORT/"
    const QString &siteBase() const { return siteBase_; }
    // What the page-run tests expect, with the site addressed by that name and the report's
    // column of hosts.
    Expectation expectation() const;
    // The main copy's settings: the demo's sign-in and community, through its own proxy.
    MainSettings mainSettings() const;

    // A worker host named name, with that many workers, behind a proxy of its own that listens on
    // and connects from address; started, and waiting for runs. Null with why set on failure.
    // With passwords: the host gets no QUORREL_PASSWORD; its settings keep the passwords as
    // passwords->save puts them. Else signInPassword: the site's password on that machine (empty:
    // the demo's).
    WorkerMachine *addMachine(const QString &name, const QHostAddress &address, int workers, std::string &why,
                              const MachinePasswords *passwords = nullptr, const QString &signInPassword = QString());
    TinyProxy &proxyOf(const WorkerMachine &machine);
    const std::vector<std::unique_ptr<WorkerMachine>> &machines() const { return machines_; }

    // Starts the main copy over the store, with no workers of its own (settings written first),
    // and the further arguments.
    bool startMain(const QStringList &extra = {});

private:
    PostgresServer server_;
    WholeRun run_;
    std::unique_ptr<TinyProxy> mainProxy_;
    // A machine's proxy outlives it: declared before, so destroyed after.
    std::vector<std::unique_ptr<TinyProxy>> proxies_;
    std::vector<std::unique_ptr<WorkerMachine>> machines_;
    QString siteBase_;
    std::string problem_;
};

// The report's host column: the first column's value (item or list) to its host name.
std::map<QString, QString> ReportHosts(WholeRun &run);

// Waits for the text (UTF-8 literal) to show in a host's log.
bool WaitForHostLog(const WorkerMachine &machine, const QString &text, int timeoutMs);

} // namespace quorrel::test
