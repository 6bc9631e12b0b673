#pragma once

// What a run from the terminal prints on standard error: a line per finished item, and a live
// line (items done of total, rows, elapsed time, time left) kept up to date on a terminal, and
// a line whenever the worker hosts serving a run on a shared store change.

#include <QString>

#include <cstdint>
#include <vector>

namespace quorrel {

struct HostBeat;
struct ReportRow;

// "[3/12] альбом album-1_100: строк 57, полностью", with the reason in brackets after an outcome
// that is not complete.
QString FinishedItemLine(const ReportRow &row, int done, int total);

// "Собрано 3 из 12, строк 170, прошло 0:01:23, осталось около 0:04:09"; the time left is
// estimated from the items done so far, "осталось ?" before the first one.
QString LiveProgressLine(int done, int total, std::int64_t rows, std::int64_t elapsedSeconds);

// "Узлы сбора: h1 (потоков: 2), h2 (потоков: 1)" in the order given; "Узлы сбора: нет" for none.
QString ServingHostsLine(const std::vector<HostBeat> &hosts);

} // namespace quorrel
