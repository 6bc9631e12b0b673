/*
 * Starts the demo-site server as a child process, reads its port from the first line it writes to
 * standard output, and stops it when the object goes. With --log, the server's standard error is
 * gathered line by line into timestamped requests. Without it, standard error is forwarded to the
 * test's own. catalogue runs a second instance of the server with --dump, using the same options
 * and port.
 */
#include "DemoSite.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QtGlobal>

namespace quorrel::test {
namespace {

QString serverPath() { return qEnvironmentVariable("QUORREL_DEMO_SITE"); }

} // namespace

DemoSite::DemoSite(const QStringList &options) : options_(options) {
    if (serverPath().isEmpty()) {
        error_ = "QUORREL_DEMO_SITE is not set";
        return;
    }
    // The signal is connected before start so that no standard-error output is lost, and
    // requests() stays empty unless --log was given.
    if (options_.contains(QStringLiteral("--log")))
        QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { readRequests(); });
    else
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The port is not chosen here: whatever port the server prints first is read back below.
    process_.start(serverPath(), options_ + QStringList{"--port", "0"});
    if (!process_.waitForStarted(10000)) {
        error_ = "cannot start " + serverPath() + ": " + process_.errorString();
        return;
    }
    // The first line is the port; a site that fails before it ends without one.
    const QDeadlineTimer deadline(30000);
    // Waits until a whole line is available, the server ends, or 30 s pass; qMax keeps each wait
    // at 1 ms or more, because a timeout of -1 would mean waiting forever.
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray line = process_.readLine().trimmed();
    bool ok = false;
    const uint port = line.toUInt(&ok);
    // A first line of "8080" is accepted, while an empty line, "0" or "70000" is rejected and the
    // server is stopped, which leaves port_ at 0 and isRunning false.
    if (!ok || port == 0 || port > 65535) {
        error_ = "the demo site gave no port (exit code " + QString::number(process_.exitCode()) + ", first line \"" +
                 QString::fromUtf8(line) + "\")";
        stop();
        return;
    }
    port_ = static_cast<quint16>(port);
}

DemoSite::~DemoSite() { stop(); }

bool DemoSite::isRunning() const { return port_ != 0 && process_.state() == QProcess::Running; }

QString DemoSite::base() const { return QString("http://127.0.0.1:%1/").arg(port_); }

QString DemoSite::url(const QString &path) const { return base() + path; }

QByteArray DemoSite::catalogue() const {
    QProcess dump;
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dump.start(serverPath(), options_ + QStringList{"--port", QString::number(port_), "--dump"});
    if (!dump.waitForFinished(60000) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return {};
    return dump.readAllStandardOutput();
}

void DemoSite::readRequests() {
    partial_ += process_.readAllStandardError();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Only complete lines are taken, and a trailing fragment waits in partial_ for the next call.
    // All lines taken in one call share the same timestamp.
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        requests_.push_back({now, QString::fromUtf8(partial_.left(end))});
        partial_.remove(0, end + 1);
    }
}

const std::vector<DemoSite::Request> &DemoSite::requests() {
    // Drains what has arrived since the last signal was handled, so the list also holds lines the
    // event loop has not yet delivered.
    readRequests();
    return requests_;
}

int DemoSite::stop() {
    // A server that has already ended just reports its recorded result again, so the destructor's
    // call after an earlier stop changes nothing.
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    process_.terminate();
    // Allows 10 s after SIGTERM, then kills the server and reports -1 even if the kill succeeds.
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

} // namespace quorrel::test
