/*
 * Builds the shared-store test rig and keeps its first setup failure in problem_, which ready()
 * reports and which skips the remaining steps. The PostgreSQL server, the main copy's own proxy
 * and the site address are prepared in the constructor, and the main copy's environment and
 * settings are written before any start. Each addMachine call adds one proxy and one worker
 * machine to two vectors at the same index, and proxyOf relies on that pairing. Free helpers read
 * the run's report back and poll a host's log.
 */
#include "SharedStoreRig.h"

#include "support/CsvReadBack.h"
#include "text/Cp1251.h"

namespace quorrel::test {

namespace {

constexpr int kHostReadyMs = 60000;
constexpr int kHostColumn = 9; // "Узел", after "причина"

} // namespace

SharedStoreRun::SharedStoreRun(const QStringList &siteOptions) : run_(siteOptions) {
    // Each check returns at once, so problem_ names only the earliest missing part.
    if (!server_.ok()) {
        problem_ = "PostgreSQL: " + server_.problem().toStdString();
        return;
    }
    // run_.ready writes its reason straight into problem_.
    if (!run_.ready(problem_))
        return;
    if (!TinyProxy::installed()) {
        problem_ = "tinyproxy is not installed";
        return;
    }
    mainProxy_ = std::make_unique<TinyProxy>(run_.site().port());
    if (!mainProxy_->running()) {
        problem_ = "the main copy's proxy: " + mainProxy_->problem().toStdString();
        return;
    }
    siteBase_ = QStringLiteral("http://site.test:%1/").arg(run_.site().port());
    run_.setEnvironment(QStringLiteral("QUORREL_SITE"), siteBase_);
    run_.setEnvironment(QStringLiteral("QUORREL_STORE_PASSWORD"), server_.password());
    run_.writeSettings(mainSettings());
}

// Clearing here drops the machines, then their proxies, before the store server and the main proxy
// are destroyed.
SharedStoreRun::~SharedStoreRun() {
    machines_.clear();
    proxies_.clear();
}

bool SharedStoreRun::ready(std::string &why) const {
    why = problem_;
    return problem_.empty();
}

Expectation SharedStoreRun::expectation() const {
    Expectation how{siteBase(), {}, false};
    how.hostColumn = true;
    return how;
}

MainSettings SharedStoreRun::mainSettings() const {
    MainSettings settings = run_.defaultSettings();
    // mainProxy_ stays null when the constructor stopped early, and the settings then name no
    // proxy.
    if (mainProxy_) {
        settings.proxyActive = true;
        settings.proxyServer = ToCp1251(mainProxy_->address().toString());
        settings.proxyPort = std::to_string(mainProxy_->port());
    }
    return settings;
}

WorkerMachine *SharedStoreRun::addMachine(const QString &name, const QHostAddress &address, int workers,
                                          std::string &why, const MachinePasswords *passwords,
                                          const QString &signInPassword) {
    // The proxy asks for credentials only when passwords are given and proxyPassword is not empty;
    // otherwise it is an open proxy bound to the address.
    auto proxy = passwords && !passwords->proxyPassword.isEmpty()
                     ? std::make_unique<TinyProxy>(run_.site().port(), address, passwords->proxyUser,
                                                   passwords->proxyPassword)
                     : std::make_unique<TinyProxy>(run_.site().port(), address);
    if (!proxy->running()) {
        why = "the proxy of " + name.toStdString() + ": " + proxy->problem().toStdString();
        return nullptr;
    }
    const MainSettings main = run_.defaultSettings();
    WorkerMachineSetup setup;
    setup.name = name;
    setup.program = qEnvironmentVariable("QUORREL_EXE");
    setup.storeAddress = server_.address();
    setup.storePassword = server_.password();
    setup.siteBase = siteBase();
    setup.login = FromCp1251(main.login);
    // With passwords the setup carries an empty sign-in password. Otherwise an empty
    // signInPassword falls back to the demo's, so "not-the-password" reaches the host as given.
    setup.password = passwords ? QString() : signInPassword.isEmpty() ? FromCp1251(main.password) : signInPassword;
    setup.workers = workers;
    setup.delayMs = main.delayMs;
    if (passwords) {
        setup.proxyUser = passwords->proxyUser;
        setup.savePasswords = passwords->save;
    }
    auto machine = std::make_unique<WorkerMachine>(setup);
    machine->useProxy(proxy->address().toString(), proxy->port());
    if (passwords) {
        for (const auto &[variable, value] : passwords->environment)
            machine->setEnvironment(variable, value);
        for (const QString &variable : passwords->unset)
            machine->unsetEnvironment(variable);
    }
    // Both are stored before start, so a machine that fails to start is still owned and destroyed
    // by the rig. Pushing them together keeps the indexes that proxyOf compares equal.
    proxies_.push_back(std::move(proxy));
    machines_.push_back(std::move(machine));
    WorkerMachine *added = machines_.back().get();
    if (!added->start()) {
        why = name.toStdString() + ": " + added->problem().toStdString();
        return nullptr;
    }
    if (!WaitForHostLog(*added, QStringLiteral("ждет сборов"), kHostReadyMs)) {
        why = name.toStdString() + " is not waiting for runs:\n" + added->logText().toStdString();
        return nullptr;
    }
    return added;
}

TinyProxy &SharedStoreRun::proxyOf(const WorkerMachine &machine) {
    for (std::size_t i = 0; i < machines_.size(); ++i)
        if (machines_[i].get() == &machine)
            return *proxies_[i];
    throw std::logic_error("not a machine of this run");
}

bool SharedStoreRun::startMain(const QStringList &extra) {
    return run_.start(0, QStringList{QStringLiteral("--store"), server_.address()} + extra);
}

std::map<QString, QString> ReportHosts(WholeRun &run) {
    std::map<QString, QString> hosts;
    const ReadBack file = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    // Row 0 is the header. A row short of column 9 maps to an empty string, and a repeated first
    // value keeps its last row's host.
    for (qsizetype i = 1; i < file.rows.size(); ++i)
        hosts[file.rows[i].value(0)] = file.rows[i].value(kHostColumn);
    return hosts;
}

bool WaitForHostLog(const WorkerMachine &machine, const QString &text, int timeoutMs) {
    // A host that ended will write nothing more.
    WaitFor([&] { return machine.logText().contains(text) || !machine.running(); }, timeoutMs);
    // The text is checked again because the wait also ends when the host has exited or the time
    // runs out.
    return machine.logText().contains(text);
}

} // namespace quorrel::test
