/*
 * A one-second timer whose tick either beats into the run protocol (a worker) or takes the beat
 * and counts silent seconds in the shared session (the main copy). The main copy's timer stops
 * once the silence passes 30 seconds while no run is monitored.
 */
#include "run/Heartbeat.h"

#include "store/RunProtocol.h"

#include <algorithm>

namespace quorrel {

namespace {
constexpr int kSilentSecondsOutsideRun = 30;
}

Heartbeat::Heartbeat(RunContext &context, bool mainCopy) : c_(context), mainCopy_(mainCopy) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void Heartbeat::tick() {
    try {
        if (!mainCopy_) {
            c_.protocol.beat();
            return;
        }
        const bool alive = c_.protocol.takeHeartbeat();
        c_.session.silentSeconds = alive ? 0 : c_.session.silentSeconds + 1;
    } catch (...) {
        return; // the store is busy or broken: the next second tries again
    }
    if (c_.session.silentSeconds > kSilentSecondsOutsideRun && !c_.session.monitoring)
        timer_.stop();
}

int Heartbeat::silenceBoundSeconds(int delayMs) {
    // Twice the delay, rounded up to whole seconds: 15,500 ms gives 31 s, which beats the floor of
    // 30.
    const int twiceDelaySeconds = (2 * std::max(delayMs, 0) + 999) / 1000;
    return std::max(kSilentSecondsOutsideRun, twiceDelaySeconds);
}

} // namespace quorrel
