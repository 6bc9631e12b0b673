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
