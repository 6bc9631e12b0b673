#include "run/RunConflict.h"

#include "core/Process.h"
#include "text/Cp1251.h"

#include <QDateTime>
#include <QDir>

namespace quorrel {

std::optional<RunDescription> RunGoingOn(RunProtocol &protocol) {
    const RunIdentity run = protocol.currentRun();
    if (run.id.isEmpty() || protocol.isRunEnded())
        return std::nullopt;
    const auto owner = ParseProcessStamp(run.owner);
    // A run that names no process cannot be told alive; this copy's own earlier run is over.
    if (!owner || !IsProcessAlive(*owner))
        return std::nullopt;
    const ProcessStamp self = CurrentProcessStamp();
    if (owner->pid == self.pid && owner->startTime == self.startTime)
        return std::nullopt;
    return protocol.runDescription();
}

std::string RunGoingOnNote(const RunDescription &run) {
    std::string note = Cp1251("Уже идет другой сбор");
    if (!run.community.empty())
        note += Cp1251(" сообщества ") + run.community;
    if (!run.folder.isEmpty())
        note += Cp1251(" в папку ") + ToCp1251(QDir::toNativeSeparators(run.folder));
    if (run.startedMs > 0)
        note += Cp1251(" (начат ") +
                ToCp1251(
                    QDateTime::fromMSecsSinceEpoch(run.startedMs).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))) +
                ")";
    note += Cp1251(". Два сбора одновременно мешают друг другу: дождитесь окончания этого сбора или остановите его, "
                   "затем начните новый.");
    return note;
}

} // namespace quorrel
