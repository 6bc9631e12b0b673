#pragma once

// A real proxy server for the tests: tinyproxy from the system, in the foreground, with its own
// configuration and log in a temporary folder. Names under site.test go to a local server
// through tinyproxy's upstream rule, so that only a proxied request can reach them (the name
// itself does not resolve, and the web engine never proxies loopback addresses).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorrel::test {

class TinyProxy {
public:
    // localPort: the server that site.test stands for. user and password, when given, are
    // required from every client (basic authentication).
    TinyProxy(int localPort, const QString &user = QString(), const QString &password = QString());
    ~TinyProxy();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // What went wrong when it did not start.
    QString problem() const { return problem_; }
    // How many lines of its log name the text (requests show with their address).
    int logLinesWith(const QString &text) const;

    static bool installed();

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = -1;
    QString problem_;
};

} // namespace quorrel::test
