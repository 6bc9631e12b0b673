#include "run/RunWatch.h"

#include "core/Process.h"
#include "text/Cp1251.h"

namespace quorrel {

RunWatch::Verdict RunWatch::check() {
    if (protocol_.isStopRequested())
        return Verdict::StopRequested;
    const RunIdentity current = protocol_.currentRun();
    if (!run_)
        run_ = current;
    if (!(current == *run_))
        return Verdict::Replaced;
    if (protocol_.isRunEnded())
        return Verdict::Ended;
    // On a store shared between machines the main copy's process may be on another one: the
    // store tells. A run written by a copy that names no process is watched through the store alone.
    if (const std::optional<bool> alive = protocol_.backend().isRunOwnerAlive()) {
        if (!*alive)
            return Verdict::OwnerGone;
    } else if (const auto owner = ParseProcessStamp(run_->owner); owner && !IsProcessAlive(*owner)) {
        return Verdict::OwnerGone;
    }
    return Verdict::GoesOn;
}

std::string RunWatchNote(RunWatch::Verdict verdict) {
    switch (verdict) {
    case RunWatch::Verdict::Replaced:
        return Cp1251("Поток остановлен: начат другой сбор, элементы этого потока в него не входят.");
    case RunWatch::Verdict::Ended:
        return Cp1251("Поток остановлен: сбор уже завершен, собранное после этого не сохраняется.");
    case RunWatch::Verdict::OwnerGone:
        return Cp1251("Поток остановлен: основная копия программы, начавшая сбор, завершилась.");
    case RunWatch::Verdict::GoesOn:
    case RunWatch::Verdict::StopRequested:
        break;
    }
    return std::string();
}

} // namespace quorrel
