// One worker host against two: whole runs of one demo community over a shared PostgreSQL store,
// the main copy with no workers of its own ("quorrel collect ... --workers 0 --store ...") and
// one, then two worker hosts ("quorrel serve") with the same workers each. The demo site serves
// few page requests a second to one client address (--address-limit), and each host reaches it
// through a tinyproxy bound to its own loopback address (127.0.0.2, 127.0.0.3), so that what one
// address may ask bounds a host: a second host should about halve the run. Printed: each run's
// wall time (from the main copy's start to its end), the page requests the site was asked in it
// (those the limit counts), how many of them it refused with 429 and the run's exit code, then
// the ratio of the two-host run to the one-host run (the aim: 0.55 at most) with the 429s of
// both. The limit must bind: a lone host that asked fewer page requests a second than the
// limit allows, or met no 429, was hardly held back by it, and the ratio would measure the added
// workers instead, so the program then fails.
// A run whose exit code is not 0 also prints its log, its report and its hosts' logs.
//
//   QUORREL_EXE=build/src/app/quorrel QUORREL_DEMO_SITE=build/demo/quorrel-demo-site build/bench/bench_hosts [HOSTS...]
//
// HOSTS: the runs to make, 1 or 2 hosts each (1 2).
//
// Environment: QUORREL_BENCH_ITEMS albums and topics each (9, of 30 comments or posts; the last
// of each kind is empty, so 16 items of some 24 s each fill whole rounds of two workers and of
// four, and the last round weighs on neither run more than on the other), QUORREL_BENCH_LIMIT
// page requests a second per address (3), QUORREL_BENCH_PORTION rows per portion of a long list
// (3: every few rows is a request), QUORREL_BENCH_WORKERS workers per host (2),
// QUORREL_BENCH_VERBOSE prints every run's logs.
// The copies wait out a 429 for a second (QUORREL_SITE_PAUSE_MS=1000, as the site's Retry-After
// asks) rather than the minute a real site's push-back gets, and retry a failed page after 2 s
// (QUORREL_RETRY_PAUSE_MS) rather than 30. A worker asks for a further portion at most every two
// seconds (the load-more pulse), so two workers stay under 1 request a second at their steadiest;
// the limit binds on their bursts (an album page and its comments page, a new item's first pages
// after a pause). At 2 a second a lone host meets so many 429s that albums run out of attempts.
// Each run has a PostgreSQL server, an output folder and machines of its own (home, XDG folders,
// settings and log each); the main copy reaches the site through a proxy of its own on
// 127.0.0.1. Needs PostgreSQL and tinyproxy (scripts/install-deps.sh); the machine's two cores
// are why the hosts have few workers.

#include "core/SettingsFile.h"
#include "support/DemoSite.h"
#include "support/PostgresServer.h"
#include "support/TinyProxy.h"
#include "support/WorkerMachine.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using quorrel::test::DemoSite;
using quorrel::test::PostgresServer;
using quorrel::test::TinyProxy;
using quorrel::test::WorkerMachine;
using quorrel::test::WorkerMachineSetup;

constexpr int kDelayMs = 200;
constexpr int kRunTimeoutMs = 30 * 60 * 1000;
const char kSitePauseMs[] = "1000";
const char kRetryPauseMs[] = "2000";
const char *const kHostAddresses[] = {"127.0.0.2", "127.0.0.3"};

struct Outcome {
    int hosts = 0;
    double seconds = 0;
    int pages = 0;   // page requests asked, served or not
    int tooMany = 0; // of them refused with 429
    int exitCode = -1;
    QString problem;
};

int EnvironmentNumber(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Handles messages (the site's request lines among them) while waiting.
void Pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

// A request the site's address limit counts (demo/README.md): every GET but the API's, the
// captcha picture, the catalogue and static files.
bool CountsAsPage(const QString &line) {
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 3 || parts[1] != QLatin1String("GET"))
        return false;
    const QString path = parts[2].section(QLatin1Char('?'), 0, 0);
    static const char *const kNotCounted[] = {"/method/", "/captcha.php", "/_demo/catalogue"};
    for (const char *prefix : kNotCounted)
        if (path.startsWith(QLatin1String(prefix)))
            return false;
    static const char *const kStatic[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".svg", ".ico", ".js", ".css"};
    for (const char *suffix : kStatic)
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return false;
    return true;
}

// Page requests in the site's log from the first-th on: asked, and refused with 429.
std::pair<int, int> PageRequests(DemoSite &site, std::size_t first) {
    const std::vector<DemoSite::Request> &requests = site.requests();
    int asked = 0, refused = 0;
    for (std::size_t i = first; i < requests.size(); ++i) {
        if (!CountsAsPage(requests[i].line))
            continue;
        ++asked;
        if (requests[i].line.startsWith(QLatin1String("429 ")))
            ++refused;
    }
    return {asked, refused};
}

// The file's last lines, for a run that did not end well.
QString Tail(const QString &path, bool cp1251) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll().right(4000);
    return QFileInfo(path).fileName() + QStringLiteral(":\n") +
           (cp1251 ? quorrel::FromCp1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                   : QString::fromUtf8(bytes)) +
           QLatin1Char('\n');
}

bool WaitingForRuns(const WorkerMachine &machine) {
    for (int i = 0; i < 600; ++i) {
        if (machine.logText().contains(QStringLiteral("ждет сборов")))
            return true;
        if (!machine.running())
            return false;
        Pause(100);
    }
    return false;
}

Outcome RunWith(int hostCount, int workers, DemoSite &site, const QString &exe) {
    Outcome outcome;
    outcome.hosts = hostCount;
    PostgresServer server;
    if (!server.ok()) {
        outcome.problem = QStringLiteral("PostgreSQL: ") + server.problem();
        return outcome;
    }
    const QString base = QStringLiteral("http://site.test:%1/").arg(site.port());
    std::vector<std::unique_ptr<TinyProxy>> proxies;
    std::vector<std::unique_ptr<WorkerMachine>> machines;
    for (int i = 0; i < hostCount; ++i) {
        proxies.push_back(std::make_unique<TinyProxy>(site.port(), QHostAddress(QLatin1String(kHostAddresses[i]))));
        if (!proxies.back()->running()) {
            outcome.problem = QStringLiteral("proxy: ") + proxies.back()->problem();
            return outcome;
        }
        WorkerMachineSetup setup;
        setup.name = QStringLiteral("host-%1").arg(i + 1);
        setup.program = exe;
        setup.storeAddress = server.address();
        setup.storePassword = server.password();
        setup.siteBase = base;
        setup.login = QStringLiteral("demo@example.com");
        setup.password = QStringLiteral("demo");
        setup.workers = workers;
        setup.delayMs = kDelayMs;
        machines.push_back(std::make_unique<WorkerMachine>(setup));
        machines.back()->useProxy(proxies.back()->address().toString(), proxies.back()->port());
        machines.back()->setEnvironment(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QLatin1String(kSitePauseMs));
        machines.back()->setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QLatin1String(kRetryPauseMs));
        if (!machines.back()->start() || !WaitingForRuns(*machines.back())) {
            outcome.problem = setup.name + QStringLiteral(": ") + machines.back()->problem() +
                              machines.back()->logText();
            return outcome;
        }
    }

    TinyProxy mainProxy(site.port());
    QTemporaryDir config, state, out;
    quorrel::MainSettings settings;
    settings.delayMs = kDelayMs;
    settings.proxyActive = true;
    settings.proxyServer = "127.0.0.1";
    settings.proxyPort = std::to_string(mainProxy.port());
    const QString settingsFile = config.filePath(QStringLiteral("main.ini"));
    quorrel::SaveSettingsFile(settingsFile, settings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("QUORREL_SITE"), base);
    env.insert(QStringLiteral("QUORREL_PASSWORD"), QStringLiteral("demo"));
    env.insert(QStringLiteral("QUORREL_STORE_PASSWORD"), server.password());
    env.insert(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QLatin1String(kSitePauseMs));
    env.insert(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QLatin1String(kRetryPauseMs));
    QProcess main;
    main.setProcessEnvironment(env);
    main.setStandardOutputFile(QProcess::nullDevice());
    main.setStandardErrorFile(state.filePath(QStringLiteral("main.err")));

    // The hosts' sign-ins are theirs, not the run's.
    const std::size_t firstRequest = site.requests().size();
    QElapsedTimer clock;
    clock.start();
    main.start(exe, {QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"), out.path(),
                     QStringLiteral("--workers"), QStringLiteral("0"), QStringLiteral("--store"), server.address(),
                     QStringLiteral("--delay"), QString::number(kDelayMs), QStringLiteral("--login"),
                     QStringLiteral("demo@example.com"), QStringLiteral("--settings"), settingsFile,
                     QStringLiteral("--fresh")});
    if (!main.waitForStarted(30000)) {
        outcome.problem = QStringLiteral("the main copy did not start");
        return outcome;
    }
    while (main.state() != QProcess::NotRunning && clock.elapsed() < kRunTimeoutMs)
        Pause(200);
    outcome.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    if (main.state() != QProcess::NotRunning) {
        main.kill();
        main.waitForFinished(10000);
        outcome.problem = QStringLiteral("the run took longer than %1 minutes").arg(kRunTimeoutMs / 60000);
    }
    outcome.exitCode = main.exitStatus() == QProcess::NormalExit ? main.exitCode() : -1;
    std::tie(outcome.pages, outcome.tooMany) = PageRequests(site, firstRequest);
    if (outcome.exitCode != 0 || qEnvironmentVariableIsSet("QUORREL_BENCH_VERBOSE")) {
        // The folders go with the run: what it said is kept here.
        outcome.problem += Tail(state.filePath(QStringLiteral("Quorrel/log.txt")), true) +
                           Tail(state.filePath(QStringLiteral("main.err")), false) +
                           Tail(out.filePath(QStringLiteral("club1-report.csv")), true);
        for (const auto &machine : machines)
            outcome.problem += machine->name() + QStringLiteral(":\n") + machine->logText().right(3000);
    }
    for (const auto &machine : machines)
        machine->stop(60000);
    return outcome;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString exe = qEnvironmentVariable("QUORREL_EXE", QStringLiteral("build/src/app/quorrel"));
    if (qEnvironmentVariableIsEmpty("QUORREL_DEMO_SITE"))
        qputenv("QUORREL_DEMO_SITE", "build/demo/quorrel-demo-site");
    if (!TinyProxy::installed()) {
        std::fprintf(stderr, "tinyproxy is not installed\n");
        return 1;
    }
    const QString items = QString::number(EnvironmentNumber("QUORREL_BENCH_ITEMS", 9));
    const QString limit = QString::number(EnvironmentNumber("QUORREL_BENCH_LIMIT", 3));
    const QString portion = QString::number(EnvironmentNumber("QUORREL_BENCH_PORTION", 3));
    const int workers = EnvironmentNumber("QUORREL_BENCH_WORKERS", 2);
    DemoSite site({"--albums", items, "--topics", items, "--comments", "30", "--posts", "30", "--portion", portion,
                   "--portion-delay-ms", "100", "--address-limit", limit, "--log"});
    if (!site.isRunning()) {
        std::fprintf(stderr, "the demo site did not start: %s\n", qPrintable(site.error()));
        return 1;
    }
    std::printf("%s albums and %s topics of 30 comments; %s page requests a second per address; %d workers a "
                "host; delay %d ms\n\n",
                qPrintable(items), qPrintable(items), qPrintable(limit), workers, kDelayMs);
    std::printf("%6s %10s %8s %8s %8s %6s\n", "hosts", "wall, s", "pages", "pages/s", "429s", "exit");
    std::fflush(stdout);
    std::vector<int> hostCounts;
    for (int i = 1; i < argc; ++i)
        hostCounts.push_back(std::max(1, std::min(2, QString::fromLocal8Bit(argv[i]).toInt())));
    if (hostCounts.empty())
        hostCounts = {1, 2};
    std::vector<Outcome> outcomes;
    for (int hosts : hostCounts) {
        outcomes.push_back(RunWith(hosts, workers, site, exe));
        const Outcome &o = outcomes.back();
        if (!o.problem.isEmpty())
            std::fprintf(stderr, "%d host(s): %s\n", hosts, qPrintable(o.problem));
        std::printf("%6d %10.1f %8d %8.2f %8d %6d\n", o.hosts, o.seconds, o.pages,
                    o.seconds > 0 ? static_cast<double>(o.pages) / o.seconds : 0.0, o.tooMany, o.exitCode);
        std::fflush(stdout);
    }
    const Outcome *one = nullptr;
    const Outcome *two = nullptr;
    bool clean = true;
    for (const Outcome &o : outcomes) {
        (o.hosts == 1 ? one : two) = &o;
        clean = clean && o.exitCode == 0;
    }
    if (one != nullptr && two != nullptr && one->seconds > 0 && two->seconds > 0)
        std::printf("\nratio two hosts / one host: %.2f (aim: at most 0.55); 429s: one host %d of %d page "
                    "requests, two hosts %d of %d\n",
                    two->seconds / one->seconds, one->tooMany, one->pages, two->tooMany, two->pages);
    const int limitPerSecond = limit.toInt();
    if (one != nullptr && one->exitCode == 0 &&
        (one->tooMany == 0 || static_cast<double>(one->pages) < limitPerSecond * one->seconds)) {
        std::printf("the limit did not bind: the lone host asked %.2f page requests a second of the %d allowed and "
                    "met %d 429s, so the ratio does not measure what one address may ask (lower "
                    "QUORREL_BENCH_LIMIT or raise QUORREL_BENCH_WORKERS)\n",
                    static_cast<double>(one->pages) / one->seconds, limitPerSecond, one->tooMany);
        clean = false;
    }
    return clean ? 0 : 1;
}
