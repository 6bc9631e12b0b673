#pragma once

// Pauses of a run, the window kept alive: before a failed or cut item or list is tried again,
// and while the site pushes back (a captcha, too many requests), when every copy leaves it
// alone until the moment one of them wrote to the shared store.

#include "run/RunContext.h"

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

// The pause after the repeat-th push-back in a row (from 1): the base, doubled at each repeat,
// never more than kSitePauseCapFactor times the base.
qint64 PushBackPauseMs(int baseMs, int repeat);

// "Сайт просит подождать (капча): все потоки ждут до 12:34:56" (Windows-1251); the reason is
// the captcha or too many requests.
std::string SitePauseNote(bool captcha, const QDateTime &until);

} // namespace quorrel
