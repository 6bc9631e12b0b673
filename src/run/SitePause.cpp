/*
 * Timed waits for a run: PauseUntil sleeps toward a moment in slices of at most a second while
 * polling a stop predicate. WaitOutSitePause and SharedSitePause read the shared pause moment from
 * the store and clamp it to now plus the longest push-back pause; the class caches its read for a
 * second. PushBackPauseMs gives the doubling pause behind those waits, and the two note builders
 * format Windows-1251 messages showing the moment as HH:mm:ss.
 */
#include "run/SitePause.h"

#include "run/RunState.h"
#include "run/WorkerLauncher.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <exception>

namespace quorrel {

bool PauseUntil(RunContext &context, ResponsiveWait &wait, qint64 untilMs, const std::function<bool()> &stopped) {
    for (;;) {
        if (stopped())
            return false;
        // The clock is read anew on every slice, so a wait that wakes early or late still ends at
        // untilMs.
        const qint64 left = untilMs - context.now().toMSecsSinceEpoch();
        if (left <= 0)
            return true;
        wait.wait(static_cast<int>(std::min<qint64>(left, 1000)));
    }
}

bool WaitOutSitePause(RunContext &context, ResponsiveWait &wait, const std::function<bool()> &stopped) {
    qint64 until = 0;
    try {
        until = context.protocol.sitePausedUntil();
    } catch (const std::exception &) {
        // A failed read yields 0, a moment in the past, so PauseUntil returns true at once.
        until = 0;
    }
    // A moment beyond the longest pause (a clock set back since) is not waited for in full.
    const qint64 longest = context.now().toMSecsSinceEpoch() + PushBackPauseMs(context.state.sitePauseMs, 64);
    return PauseUntil(context, wait, std::min(until, longest), stopped);
}

SharedSitePause::SharedSitePause(RunContext &context, ResponsiveWait &wait, std::function<bool()> stopped)
    : c_(context), wait_(wait), stopped_(std::move(stopped)) {}

qint64 SharedSitePause::pausedUntil(bool fresh) {
    // An unstarted timer, as on the first call, also forces a read.
    if (fresh || !sinceRead_.isValid() || sinceRead_.elapsed() >= 1000) {
        try {
            until_ = c_.protocol.sitePausedUntil();
        } catch (const std::exception &) {
            until_ = 0; // unreadable now: read again a second later
        }
        sinceRead_.start();
    }
    // A moment beyond the longest pause (a clock set back since) is not waited for in full.
    return std::min(until_, c_.now().toMSecsSinceEpoch() + PushBackPauseMs(c_.state.sitePauseMs, 64));
}

bool SharedSitePause::waitOutSitePause() {
    bool fresh = false;
    for (;;) {
        const qint64 until = pausedUntil(fresh);
        if (until <= c_.now().toMSecsSinceEpoch())
            return true;
        if (!PauseUntil(c_, wait_, until, [this] { return stopped_ && stopped_(); }))
            return false;
        // Once a pause has ended, the next pass reads the store despite the one-second cache, so a
        // pause another copy lengthened meanwhile is seen.
        fresh = true;
    }
}

qint64 PushBackPauseMs(int baseMs, int repeat) {
    const qint64 cap = static_cast<qint64>(baseMs) * kSitePauseCapFactor;
    qint64 pause = baseMs;
    // Example: base 1000 and repeat 3 double twice, 1000 to 2000 to 4000, if the cap allows.
    // Callers pass 64 to get the cap itself.
    for (int i = 1; i < repeat && pause < cap; ++i)
        pause *= 2;
    return std::min(pause, cap);
}

std::string SitePauseNote(bool captcha, const QDateTime &until) {
    return Cp1251("Сайт просит подождать (") + Cp1251(captcha ? "капча" : "слишком много запросов") +
           Cp1251("): все потоки ждут до ") + ToCp1251(until.toString(QStringLiteral("HH:mm:ss")));
}

std::string RetryWaitNote(const std::string &what, int attempt, const QDateTime &until, const std::string &reason) {
    std::string note = Cp1251("Жду до ") + ToCp1251(until.toString(QStringLiteral("HH:mm:ss"))) +
                       Cp1251(", затем снова ") + what + Cp1251(" (попытка ") + std::to_string(attempt) +
                       Cp1251(" из ") + std::to_string(kMaxAttempts) + ")";
    return reason.empty() ? note : note + ": " + reason;
}

} // namespace quorrel
