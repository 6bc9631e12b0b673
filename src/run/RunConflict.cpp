/*
 * Decides whether another copy's run still holds the store, and words the Windows-1251 note that
 * refuses a new start beside it.
 */
#include "run/RunConflict.h"

#include "store/RunOwner.h"
#include "text/Cp1251.h"

#include <QDateTime>
#include <QDir>

namespace quorrel {

std::optional<RunDescription> RunGoingOn(RunProtocol &protocol) {
    const RunIdentity run = protocol.currentRun();
    // Nothing is in the way unless the store names a run that has not ended and whose owning copy
    // still runs, so a run whose owner has gone can be started over.
    if (run.id.isEmpty() || protocol.isRunEnded() || !RunOwnerStillRuns(run))
        return std::nullopt;
    return protocol.runDescription();
}

std::string RunGoingOnNote(const RunDescription &run) {
    std::string note = Cp1251("Уже идет другой сбор");
    if (!run.community.empty())
        note += Cp1251(" сообщества ") + run.community;
    if (!run.folder.isEmpty())
        note += Cp1251(" в папку ") + ToCp1251(QDir::toNativeSeparators(run.folder));
    // The start time is added only when positive.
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
