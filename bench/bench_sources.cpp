// The two sources side by side: one demo community collected from the command line with cities, through the site's
// pages with each worker count given (delay 200 ms) and through the site's API with its one reader. Printed: each
// run's wall time and requests for cities, and the API run's ratios to the fastest page run.
//
//   QUORREL_EXE=build/src/app/quorrel QUORREL_DEMO_SITE=build/demo/quorrel-demo-site
//   build/bench/bench_sources [--small] [WORKERS...]    (page runs' worker counts; default 2 4)
//
// The community: 6 albums and 6 topics of 100 comments or posts each, the last of each kind empty (1,000 comments
// by some 250 of 400 users); with --small, 2 albums and 2 topics of 50 each (100 comments by 40 users), where the
// fixed costs of a run (starting, signing in, listing) weigh most.
//
// Requests for cities are read from the demo site's request log: a page run asks for profile
// pages (/idN or a commenter's short name); an API run for users.get, which brings the
// commenters' names and cities together (counted whole, though the names would be asked anyway).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QStringList kLargeCommunity{"--albums", "6",       "--topics", "6",       "--comments",
                                  "100",      "--posts", "100",      "--users", "400"};
const QStringList kSmallCommunity{"--albums", "2",       "--topics", "2",       "--comments",
                                  "50",       "--posts", "50",       "--users", "40"};
const char kDelayMs[] = "200";

struct Site {
    QStringList community = kLargeCommunity;
    QProcess process;
    QString base;
    QSet<QString> profilePaths; // "/id1000", "/shortname"
    QStringList requests;       // "200 GET /id1000", in order

    bool start(const QString &program) {
        // The port comes first on standard output, the request log on standard error.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, community + QStringList{"--log"});
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
            return false;
        base = QStringLiteral("http://127.0.0.1:%1/").arg(process.readLine().trimmed().toInt());
        QProcess dump;
        dump.start(program, community + QStringList{"--dump"});
        dump.waitForFinished(30000);
        const QJsonObject catalogue = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
        for (const QString &kind : {QStringLiteral("albums"), QStringLiteral("topics")})
            for (const QJsonValue item : catalogue.value(kind).toArray())
                for (const QString &list : {QStringLiteral("comments"), QStringLiteral("posts")})
                    for (const QJsonValue entry : item.toObject().value(list).toArray()) {
                        const QJsonObject e = entry.toObject();
                        profilePaths.insert(QStringLiteral("/id") +
                                            e.value(QStringLiteral("userNumber")).toVariant().toString());
                        const QString link = e.value(QStringLiteral("authorLink")).toString();
                        if (!link.isEmpty())
                            profilePaths.insert(QLatin1Char('/') + link);
                    }
        return true;
    }
    // The log lines that came since the last call.
    QStringList take() {
        process.waitForReadyRead(200);
        while (process.canReadLine())
            requests << QString::fromUtf8(process.readLine()).trimmed();
        QStringList taken = requests;
        requests.clear();
        return taken;
    }
};

struct Outcome {
    QString source;
    int workers = 0;
    double seconds = 0;
    int cityRequests = 0;
    int requests = 0;
    int exitCode = -1;
};

QString pathOf(const QString &line) { return line.section(QLatin1Char(' '), 2, 2).section(QLatin1Char('?'), 0, 0); }

Outcome collect(Site &site, const QString &program, bool api, int workers, bool withCity = true) {
    Outcome outcome{api ? QStringLiteral("api") : QStringLiteral("pages"), workers, 0, 0, 0, -1};
    QTemporaryDir config, state, out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("QUORREL_SITE"), site.base);
    env.insert(QStringLiteral("QUORREL_TOKEN"), QStringLiteral("demo-token"));
    QStringList arguments{
        QStringLiteral("collect"),   QStringLiteral("club1"),  QStringLiteral("--out"),   out.path(),
        QStringLiteral("--workers"), QString::number(workers), QStringLiteral("--delay"), QLatin1String(kDelayMs),
        QStringLiteral("--fresh")};
    if (withCity)
        arguments << QStringLiteral("--city");
    if (api)
        arguments << QStringLiteral("--source") << QStringLiteral("api");
    site.take();
    QProcess main;
    main.setProcessEnvironment(env);
    main.setStandardOutputFile(QProcess::nullDevice());
    main.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    main.start(program, arguments);
    if (!main.waitForStarted(30000))
        return outcome;
    QStringList lines;
    while (!main.waitForFinished(200))
        lines << site.take();
    outcome.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    lines << site.take();
    outcome.exitCode = main.exitStatus() == QProcess::NormalExit ? main.exitCode() : -1;
    outcome.requests = static_cast<int>(lines.size());
    for (const QString &line : lines)
        if (site.profilePaths.contains(pathOf(line)) || pathOf(line) == QLatin1String("/method/users.get"))
            ++outcome.cityRequests;
    return outcome;
}

void print(const Outcome &o) {
    std::printf("%6s %8d %10.1f %10d %14d %6d\n", qPrintable(o.source), o.workers, o.seconds, o.requests,
                o.cityRequests, o.exitCode);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString exe = qEnvironmentVariable("QUORREL_EXE", QStringLiteral("build/src/app/quorrel"));
    const QString siteProgram = qEnvironmentVariable("QUORREL_DEMO_SITE",
                                                     QStringLiteral("build/demo/quorrel-demo-site"));
    Site site;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--small"))
            site.community = kSmallCommunity;
        else
            counts.push_back(argument.toInt());
    }
    if (counts.empty())
        counts = {2, 4};
    const QString program = QFileInfo(exe).canonicalFilePath();
    if (!site.start(siteProgram)) {
        std::fprintf(stderr, "the demo site did not start: %s\n", qPrintable(siteProgram));
        return 1;
    }

    std::printf("%6s %8s %10s %10s %14s %6s\n", "source", "workers", "wall, s", "requests", "city requests", "exit");
    std::vector<Outcome> pages;
    for (int workers : counts) {
        pages.push_back(collect(site, program, false, workers, true));
        print(pages.back());
    }
    const Outcome api = collect(site, program, true, 1, true);
    print(api);
    const auto best = std::min_element(pages.begin(), pages.end(),
                                       [](const Outcome &a, const Outcome &b) { return a.seconds < b.seconds; });
    if (best != pages.end() && best->seconds > 0 && best->cityRequests > 0)
        std::printf("\nAPI run / fastest page run (%d workers): wall time %.4f (1/%.0f), city requests %.4f (1/%.0f)\n",
                    best->workers, api.seconds / best->seconds, best->seconds / std::max(api.seconds, 0.001),
                    static_cast<double>(api.cityRequests) / best->cityRequests,
                    static_cast<double>(best->cityRequests) / std::max(api.cityRequests, 1));
    site.process.terminate();
    site.process.waitForFinished(5000);
    return 0;
}
