#include "TinyProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace quorrel::test {
namespace {

// installed() checks only that this fixed path is executable.
const char kProgram[] = "/usr/bin/tinyproxy";

// tinyproxy has no "any free port": take one that is free now.
int freePort(const QHostAddress &address) {
    QTcpServer probe;
    // No port is given, so the kernel chooses one; it is free again once the probe is destroyed.
    // -1 means none was found.
    if (!probe.listen(address))
        return -1;
    return probe.serverPort();
}

bool accepts(const QHostAddress &address, int port) {
    QTcpSocket socket;
    socket.connectToHost(address, static_cast<quint16>(port));
    // Each poll waits at most 200 ms for the connection.
    return socket.waitForConnected(200);
}

} // namespace

bool TinyProxy::installed() { return QFileInfo(QString::fromLatin1(kProgram)).isExecutable(); }

// Listens on localhost only, with no Bind for outgoing connections.
TinyProxy::TinyProxy(int localPort, const QString &user, const QString &password) : address_(QHostAddress::LocalHost) {
    start(localPort, false, user, password);
}

TinyProxy::TinyProxy(int localPort, const QHostAddress &clientAddress, const QString &user, const QString &password)
    : address_(clientAddress) {
    // Listens on clientAddress, and with bindOutgoing true the proxy's own outgoing connections
    // come from there too.
    start(localPort, true, user, password);
}

void TinyProxy::start(int localPort, bool bindOutgoing, const QString &user, const QString &password) {
    if (!installed()) {
        problem_ = "tinyproxy is not installed (scripts/install-deps.sh installs it)";
        return;
    }
    const int port = freePort(address_);
    if (port <= 0) {
        problem_ = "cannot listen on " + address_.toString();
        return;
    }
    // %4 appears twice, and arg() fills every occurrence, so both Upstream lines get localPort.
    // One line covers names under site.test and the other covers site.test itself.
    QString config = QString("Port %1\n"
                             "Listen %2\n"
                             "Timeout 30\n"
                             "MaxClients 20\n"
                             "LogFile \"%3\"\n"
                             "LogLevel Info\n"
                             "Upstream http 127.0.0.1:%4 \".site.test\"\n"
                             "Upstream http 127.0.0.1:%4 \"site.test\"\n")
                         .arg(port)
                         .arg(address_.toString(), dir_.filePath("proxy.log"))
                         .arg(localPort);
    // Bind covers the connections to an upstream server as well as to web servers.
    if (bindOutgoing)
        config += QString("Bind %1\n").arg(address_.toString());
    // With an empty user, no BasicAuth line is written and the proxy asks for no credentials.
    if (!user.isEmpty())
        config += QString("BasicAuth %1 %2\n").arg(user, password);
    QFile file(dir_.filePath("proxy.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        problem_ = "cannot write the configuration";
        return;
    }
    file.close();

    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps tinyproxy in the foreground so process_ tracks it; -c points to the configuration.
    process_.start(QString::fromLatin1(kProgram), {"-d", "-c", file.fileName()});
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for up to 10 seconds; if the process has exited, its output becomes the
    // problem.
    while (clock.elapsed() < 10000) {
        if (process_.state() == QProcess::NotRunning) {
            problem_ = "tinyproxy ended: " + QString::fromLocal8Bit(process_.readAll());
            return;
        }
        if (accepts(address_, port)) {
            // port_ is set only once the proxy accepts connections.
            port_ = port;
            return;
        }
        QThread::msleep(50);
    }
    problem_ = "tinyproxy did not listen";
}

TinyProxy::~TinyProxy() {
    if (process_.state() != QProcess::NotRunning) {
        // First a polite terminate with 5 seconds to end, then kill and 2 seconds more.
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
}

int TinyProxy::logLinesWith(const QString &text) const { return static_cast<int>(logLines(text).size()); }

QStringList TinyProxy::logLines(const QString &text) const {
    // A missing log gives an empty list, so logLinesWith() returns 0.
    QFile file(dir_.filePath("proxy.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The log is split on newlines and each line is matched for text; the match is case-sensitive.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (QString::fromUtf8(line).contains(text))
            lines << QString::fromUtf8(line);
    return lines;
}

} // namespace quorrel::test
