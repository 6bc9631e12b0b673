#pragma once

#include "core/Host.h"

#include <functional>

namespace quorrel {

// Handles messages until done() holds or timeoutMs have passed; true when done() held. A timer
// wakes the pump at the deadline, so a quiet queue cannot outlast it.
bool WaitWhileHandlingMessages(MessagePump &pump, const std::function<bool()> &done, int timeoutMs);

} // namespace quorrel
