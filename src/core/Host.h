#pragma once

// What a long operation needs from the copy of the program it runs in, kept small so the work
// modules (catalogue, harvest, post, run) can be tested without a window.

namespace quorrel {

// Whether the copy was asked to stop (see StopRequest).
class StopFlag {
public:
    virtual ~StopFlag() = default;
    virtual bool stopRequested() const = 0;
};

// Keeping the window alive inside a long operation. Timer ticks and even the closing handler
// run nested inside these calls.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Dispatch every message already queued, then return.
    virtual void processPendingMessages() = 0;
    // Dispatch the next message; sleep until one arrives when none is queued.
    virtual void handleOneMessage() = 0;
    // Block the thread: no message is dispatched and no page script runs meanwhile.
    virtual void sleepBlocking(int milliseconds) = 0;
};

// A progress bar (the window's stage or item bar).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setRange(int maximum) = 0; // 0..maximum, position 0
    virtual void setPosition(int position) = 0;
    virtual void advance() = 0;
};

} // namespace quorrel
