// The worker curve: whole runs of one demo community from the command line ("quorrel collect")
// with 1, 2, 4, 8 and 16 workers, the same community and the same delay, each printed with its
// wall time, its ratio to the 2-worker run and the peak memory of all its copies together (PSS
// summed over the main copy, its workers and their engine processes, sampled twice a second).
//
//   QUORREL_EXE=build/src/app/quorrel QUORREL_DEMO_SITE=build/demo/quorrel-demo-site
//   build/bench/bench_workers [WORKERS...]
//
// The community has 16 albums and 16 topics of 10 comments each (two items for each of 16
// workers; QUORREL_BENCH_ITEMS sets another count per kind); the delay is 1000 ms. The harvest keeps the delay between
// the rows it reads, so an item takes a little over ten seconds whatever the machine: the pace a polite run has. Every
// run starts afresh in a folder and a store of its own; the program is copied to a folder of its own so that its
// processes are told apart from any other copy on the machine.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const char kDelayMs[] = "1000";

QString executableOf(const QString &pid) {
    return QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
}

// PSS in kB of every process whose executable is the program, and of every process below one.
long long pssOfCopies(const QString &program) {
    std::map<qint64, qint64> parentOf;
    std::vector<qint64> roots;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf[pid] = fields[1].toLongLong();
        if (executableOf(entry) == program)
            roots.push_back(pid);
    }
    const auto belongs = [&](qint64 pid) {
        for (int depth = 0; depth < 8 && pid > 1; ++depth) {
            if (std::find(roots.begin(), roots.end(), pid) != roots.end())
                return true;
            const auto parent = parentOf.find(pid);
            if (parent == parentOf.end())
                return false;
            pid = parent->second;
        }
        return false;
    };
    long long total = 0;
    for (const auto &[pid, parent] : parentOf) {
        if (!belongs(pid))
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

struct Outcome {
    int workers = 0;
    double seconds = 0;
    long long peakPssKb = 0;
    int exitCode = -1;
};

Outcome runWith(int workers, const QString &program, const QString &site) {
    Outcome outcome{workers, 0, 0, -1};
    QTemporaryDir config, state, out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("QUORREL_SITE"), site);
    QProcess main;
    main.setProcessEnvironment(env);
    main.setStandardOutputFile(QProcess::nullDevice());
    main.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    main.start(program, {QStringLiteral("collect"), QStringLiteral("club1"), QStringLiteral("--out"), out.path(),
                         QStringLiteral("--workers"), QString::number(workers), QStringLiteral("--delay"),
                         QLatin1String(kDelayMs), QStringLiteral("--fresh")});
    if (!main.waitForStarted(30000))
        return outcome;
    while (!main.waitForFinished(500))
        outcome.peakPssKb = std::max(outcome.peakPssKb, pssOfCopies(program));
    outcome.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    outcome.exitCode = main.exitStatus() == QProcess::NormalExit ? main.exitCode() : -1;
    return outcome;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString exe = qEnvironmentVariable("QUORREL_EXE", QStringLiteral("build/src/app/quorrel"));
    const QString siteProgram = qEnvironmentVariable("QUORREL_DEMO_SITE",
                                                     QStringLiteral("build/demo/quorrel-demo-site"));
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.empty())
        counts = {1, 2, 4, 8, 16};

    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("quorrel"));
    if (!QFile::copy(exe, program)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(exe));
        return 1;
    }
    QProcess site;
    const QString perKind = qEnvironmentVariable("QUORREL_BENCH_ITEMS", QStringLiteral("16"));
    site.start(siteProgram, {"--albums", perKind, "--topics", perKind, "--comments", "10", "--posts", "10"});
    if (!site.waitForStarted(10000) || !site.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the demo site did not start: %s\n", qPrintable(siteProgram));
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(site.readLine().trimmed().toInt());

    std::printf("%8s %10s %10s %14s %6s\n", "workers", "wall, s", "vs 2", "peak PSS, MB", "exit");
    std::vector<Outcome> outcomes;
    for (int workers : counts) {
        outcomes.push_back(runWith(workers, QFileInfo(program).canonicalFilePath(), base));
        const Outcome &o = outcomes.back();
        double two = 0;
        for (const Outcome &other : outcomes)
            if (other.workers == 2)
                two = other.seconds;
        std::printf("%8d %10.1f %10s %14.0f %6d\n", o.workers, o.seconds,
                    two > 0 ? qPrintable(QString::number(o.seconds / two, 'f', 2)) : "-",
                    static_cast<double>(o.peakPssKb) / 1024.0, o.exitCode);
        std::fflush(stdout);
    }
    // Ratios against the 2-worker run once every run is in.
    double two = 0;
    for (const Outcome &o : outcomes)
        if (o.workers == 2)
            two = o.seconds;
    if (two > 0) {
        std::printf("\nratio of wall time to the 2-worker run:");
        for (const Outcome &o : outcomes)
            std::printf("  %d: %.2f", o.workers, o.seconds / two);
        std::printf("\n");
    }
    site.terminate();
    site.waitForFinished(5000);
    return 0;
}
