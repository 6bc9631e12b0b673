#pragma once

// The copy's message pump over Qt's event loop: the user-interface thread is the only thread,
// and long operations keep the window alive by dispatching from inside their loops.

#include "core/Host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace quorrel {

class EventLoopPump : public MessagePump {
public:
    void processPendingMessages() override { QCoreApplication::processEvents(); }
    void handleOneMessage() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }
    void sleepBlocking(int milliseconds) override {
        if (milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
};

} // namespace quorrel
