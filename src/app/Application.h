#pragma once

#include <QApplication>
#include <QString>

#include <string>

namespace quorrel {

// An exception that escapes an event handler (a timer tick, a click) ends only that handler:
// the user sees it in an error box and the program goes on. A copy nobody watches (a worker,
// an automated run) writes it to its log instead: a box there would wait for good.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // logFolder: where log.txt of an unattended copy goes; empty for a copy with a user.
    void setUnattended(const QString &logFolder) { unattendedLogFolder_ = logFolder; }

private:
    void report(const std::string &message);
    QString unattendedLogFolder_;
};

} // namespace quorrel
