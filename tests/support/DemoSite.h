#pragma once

// The demo site (the server named by QUORREL_DEMO_SITE) started for one test on a free port of
// 127.0.0.1, and stopped again when the object goes.
//
//     DemoSite site({"--albums", "2", "--comments", "40"});
//     ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
//     qputenv("QUORREL_SITE", site.base().toUtf8());

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorrel::test {

class DemoSite {
public:
    // options: the site's command line without --port (see quorrel-demo-site --help).
    explicit DemoSite(const QStringList &options = {});
    ~DemoSite();
    DemoSite(const DemoSite &) = delete;
    DemoSite &operator=(const DemoSite &) = delete;

    bool isRunning() const;
    QString error() const { return error_; } // why it did not start
    quint16 port() const { return port_; }
    QString base() const;                   // "http://127.0.0.1:PORT/": the value for QUORREL_SITE
    QString url(const QString &path) const; // base() + path
    // What the site serves, as JSON: its --dump for the same options and port.
    QByteArray catalogue() const;
    // SIGTERM, then waits. The exit code, or -1 when the site crashed or had to be killed.
    int stop();

    // With "--log" among the options: the requests answered so far ("200 GET /topic-1_2"), each
    // with the moment (ms since the epoch) its line was read, which is when the test handled
    // messages last.
    struct Request {
        qint64 atMs;
        QString line;
    };
    const std::vector<Request> &requests();

private:
    void readRequests();
    std::vector<Request> requests_;
    QByteArray partial_;

    QStringList options_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace quorrel::test
