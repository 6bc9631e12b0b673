#pragma once

#include <QApplication>

namespace quorrel {

// An exception that escapes an event handler (a timer tick, a click) ends only that handler:
// the user sees it in an error box and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace quorrel
