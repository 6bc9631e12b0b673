#pragma once

// The defaults and ranges of the settings of a run, defined once for every layer that reads,
// checks or shows them: the settings file, the command line and its help, the window's fields
// and dialogs, and the run.

namespace quorrel {

// The pause between pages, in milliseconds: the default, and the range of the window's field
// and of --delay. The settings file keeps a stored value outside the range as it stands.
inline constexpr int kDefaultDelayMs = 500;
inline constexpr int kMinDelayMs = 200;
inline constexpr int kMaxDelayMs = 60000;

// Worker copies of a run. "Собрать" starts the default number, as does a terminal run without
// --workers; --workers accepts 1 and up, the window's worker-count dialog 2 and up, in steps of
// 2 from its own default.
inline constexpr int kDefaultWorkers = 2;
inline constexpr int kMaxWorkers = 20;
inline constexpr int kMinTerminalWorkers = 1;
inline constexpr int kMinAskedWorkers = 2;
inline constexpr int kAskedWorkersStep = 2;
inline constexpr int kDefaultAskedWorkers = 4;

// How long a page may take to load, and how long a load-more cycle may go without its element
// or without growth, in seconds: the defaults, and the range a value in the settings file must
// lie in (1 second .. 1 hour) to be used.
inline constexpr int kDefaultPageTimeoutSec = 60;
inline constexpr int kDefaultLoadMoreBoundSec = 30;
inline constexpr int kMinLimitSec = 1;
inline constexpr int kMaxLimitSec = 3600;

// The pause every copy takes when the site pushes back (a captcha, too many requests): the
// first, in milliseconds, and the most it grows to by doubling at each repeat, in times the
// first. The run's items and lists and the city pass keep the same.
inline constexpr int kDefaultSitePauseMs = 60000;
inline constexpr int kSitePauseCapFactor = 15;

// How long a run on a shared store waits, with items pending, while no worker host takes them
// and no worker of its own runs, in seconds: the default, and the range of the setting and of
// --wait-hosts (up to a week).
inline constexpr int kDefaultWaitHostsSec = 600;
inline constexpr int kMinWaitHostsSec = 1;
inline constexpr int kMaxWaitHostsSec = 7 * 24 * 3600;

// Requests a second to the site's API with one token: the API allows 3; a user may ask for fewer.
inline constexpr int kDefaultApiRate = 3;
inline constexpr int kMinApiRate = 1;
inline constexpr int kMaxApiRate = 3;

} // namespace quorrel
