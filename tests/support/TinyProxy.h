#pragma once

// A real proxy server for the tests: tinyproxy from the system, in the foreground, with its own
// configuration and log in a temporary folder. Names under site.test go to a local server
// through tinyproxy's upstream rule, so that only a proxied request can reach them (the name
// itself does not resolve, and the web engine never proxies loopback addresses).

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorrel::test {

class TinyProxy {
public:
    // localPort: the server that site.test stands for. user and password, when given, are
    // required from every client (basic authentication). Listens on 127.0.0.1.
    explicit TinyProxy(int localPort, const QString &user = QString(), const QString &password = QString());
    // The same, listening on clientAddress and making its own connections (to the upstream
    // server too) from it, so that the server sees the proxy's requests come from there: one
    // machine of several, each with its own address. Any 127.x.y.z does on Linux.
    TinyProxy(int localPort, const QHostAddress &clientAddress, const QString &user = QString(),
              const QString &password = QString());
    ~TinyProxy();
    TinyProxy(const TinyProxy &) = delete;
    TinyProxy &operator=(const TinyProxy &) = delete;

    bool running() const { return port_ > 0; }
    // Where clients reach it.
    QHostAddress address() const { return address_; }
    int port() const { return port_; }
    // What went wrong when it did not start.
    QString problem() const { return problem_; }
    // How many lines of its log name the text (requests show with their address).
    int logLinesWith(const QString &text) const;
    // Those lines themselves, oldest first.
    QStringList logLines(const QString &text) const;

    static bool installed();

private:
    void start(int localPort, bool bindOutgoing, const QString &user, const QString &password);

    QTemporaryDir dir_;
    QProcess process_;
    QHostAddress address_;
    int port_ = -1;
    QString problem_;
};

} // namespace quorrel::test
