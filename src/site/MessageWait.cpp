#include "site/MessageWait.h"

#include <QElapsedTimer>
#include <QTimer>

namespace quorrel {

bool WaitWhileHandlingMessages(MessagePump &pump, const std::function<bool()> &done, int timeoutMs) {
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    // A coarse timer may fire up to 5% early: the deadline would then not have passed yet, and
    // a quiet queue would hold the wait until some other timer, seconds later.
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        pump.handleOneMessage();
    }
    return true;
}

} // namespace quorrel
