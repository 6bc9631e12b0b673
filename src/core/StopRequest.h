#pragma once

#include "core/Host.h"

namespace quorrel {

// The stop request of one copy: set by the closing of its window, by the shared stop request
// or by a termination signal, and never cleared, since the copy is on its way out.
class StopRequest : public StopFlag {
public:
    void request() { requested_ = true; }
    bool stopRequested() const override { return requested_; }

private:
    bool requested_ = false;
};

} // namespace quorrel
