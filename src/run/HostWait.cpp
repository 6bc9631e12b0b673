/*
 * Tracks how long a run on a shared store has gone without a serving host or a moving item, and
 * builds the messages about it. look stores the hosts and the run id for hostStates and
 * notReachedReason. It starts the idle clock on the first unserved look, gives up once the idle
 * time reaches the bound, and otherwise speaks at most once per new whole minute. All messages are
 * built in Windows-1251.
 */
#include "run/HostWait.h"

#include "text/Cp1251.h"

#include <algorithm>

namespace quorrel {

bool ServesRun(const HostBeat &host, const QString &runId) {
    return !runId.isEmpty() && host.runId == runId && host.workers > 0 && host.problem.isEmpty();
}

std::string WaitSpanText(qint64 seconds) {
    if (seconds >= 60 && seconds % 60 == 0)
        return std::to_string(seconds / 60) + Cp1251(" мин");
    return std::to_string(seconds) + Cp1251(" с");
}

HostWait::Look HostWait::look(const std::vector<HostBeat> &hosts, const QString &runId, bool itemsMoved, qint64 nowMs,
                              int boundSec) {
    hosts_ = hosts;
    runId_ = runId;
    const bool served = itemsMoved ||
                        std::any_of(hosts.begin(), hosts.end(), [&](const HostBeat &h) { return ServesRun(h, runId); });
    if (served) {
        // Any sign of service clears the idle clock, so the next unserved look starts counting
        // from zero.
        idleSinceMs_ = -1;
        return {};
    }
    if (idleSinceMs_ < 0) {
        idleSinceMs_ = nowMs;
        minutesTold_ = 0;
    }
    const qint64 idleSeconds = (nowMs - idleSinceMs_) / 1000;
    if (idleSeconds >= boundSec)
        return {true, Cp1251("Ни один рабочий узел не взял элементы этого сбора за ") + WaitSpanText(boundSec) +
                          Cp1251(" (--wait-hosts): сбор завершается, оставшиеся элементы не собраны. ") + hostStates()};
    const qint64 minutes = idleSeconds / 60;
    // Speaks only when a new whole minute is reached: at 65 s, minutes is 1, which is above 0, so
    // it is told; later looks within that minute stay silent.
    if (minutes <= minutesTold_)
        return {};
    minutesTold_ = minutes;
    return {false, Cp1251("Ни один рабочий узел не берет элементы этого сбора уже ") + std::to_string(minutes) +
                       Cp1251(" мин; жду до ") + WaitSpanText(boundSec) + Cp1251(" (--wait-hosts). ") + hostStates()};
}

std::string HostWait::hostStates() const {
    if (hosts_.empty())
        return Cp1251("Ни одного рабочего узла (quorrel serve) в общем хранилище нет.");
    std::string states = Cp1251("Рабочие узлы: ");
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        const HostBeat &host = hosts_[i];
        if (i > 0)
            states += "; ";
        states += ToCp1251(host.name) + " - ";
        if (!host.problem.isEmpty())
            states += ToCp1251(host.problem);
        else if (!host.runId.isEmpty() && host.runId != runId_)
            states += Cp1251("занят другим сбором");
        else
            states += Cp1251("ждет сборов");
    }
    return states + ".";
}

std::string HostWait::notReachedReason(int boundSec) const {
    return Cp1251("ни один рабочий узел не взял элемент за ") + WaitSpanText(boundSec) + " (--wait-hosts). " +
           hostStates();
}

} // namespace quorrel
