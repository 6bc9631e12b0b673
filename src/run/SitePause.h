#pragma once

// Pauses of a run, the window kept alive: before a failed or cut item or list is tried again,
// and while the site pushes back (a captcha, too many requests), when every copy leaves it
// alone until the moment one of them wrote to the shared store.

#include "run/RunContext.h"
#include "site/SitePauseWait.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <string>

namespace quorrel {

class ResponsiveWait;

// Waits until the moment (milliseconds since the epoch, on the context's clock) in steps of at
// most a second, so that a stop is seen within one. False when stopped() said so first.
bool PauseUntil(RunContext &context, ResponsiveWait &wait, qint64 untilMs, const std::function<bool()> &stopped);

// Waits out the shared pause the store holds, if any. False on a stop. A store that cannot be
// read counts as no pause.
bool WaitOutSitePause(RunContext &context, ResponsiveWait &wait, const std::function<bool()> &stopped);

// The shared pause for the modules below the run (load-more, list pages, city look-ups): the store
// is read at most once a second, so that a pass of a few milliseconds costs no read each time,
// and a pause written meanwhile is honoured within one pulse. The store is read again once a
// pause is over, as another copy may have lengthened it.
class SharedSitePause : public SitePauseWait {
public:
    SharedSitePause(RunContext &context, ResponsiveWait &wait, std::function<bool()> stopped);
    bool waitOutSitePause() override;

private:
    qint64 pausedUntil(bool fresh);

    RunContext &c_;
    ResponsiveWait &wait_;
    std::function<bool()> stopped_;
    QElapsedTimer sinceRead_;
    qint64 until_ = 0;
};

// The pause after the repeat-th push-back in a row (from 1): the base, doubled at each repeat,
// never more than kSitePauseCapFactor times the base.
qint64 PushBackPauseMs(int baseMs, int repeat);

// "Сайт просит подождать (капча): все потоки ждут до 12:34:56" (Windows-1251); the reason is
// the captcha or too many requests.
std::string SitePauseNote(bool captcha, const QDateTime &until);

// "Жду до 12:34:56, затем снова album-1_100001 (попытка 2 из 3): <why the last one failed>"
// (Windows-1251): the pause before an item or a list is tried again.
std::string RetryWaitNote(const std::string &what, int attempt, const QDateTime &until, const std::string &reason);

} // namespace quorrel
