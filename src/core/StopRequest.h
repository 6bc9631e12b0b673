#pragma once

#include "core/Host.h"

namespace quorrel {

// The stop request of one copy: set by the closing of its window, by the shared stop request
// or by a termination signal, and never cleared, since the copy is on its way out. A user who
// leaves a site check in the window interrupts only the work under way: that request is
// withdrawn once the check has ended, and the copy goes on.
class StopRequest : public StopFlag {
public:
    void request() { requested_ = true; }
    void interrupt() { interrupted_ = true; }
    void withdrawInterruption() { interrupted_ = false; }
    bool stopRequested() const override { return requested_ || interrupted_; }

private:
    bool requested_ = false;
    bool interrupted_ = false;
};

} // namespace quorrel
