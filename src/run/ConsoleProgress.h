#pragma once

// What a run from the terminal prints on standard error: a line per finished item, and a live
// line (items done of total, rows, elapsed time, time left) kept up to date on a terminal.

#include <QString>

#include <cstdint>

namespace quorrel {

struct ReportRow;

// "[3/12] альбом album-1_100: строк 57, полностью", with the reason in brackets after an outcome
// that is not complete.
QString FinishedItemLine(const ReportRow &row, int done, int total);

// "Собрано 3 из 12, строк 170, прошло 0:01:23, осталось около 0:04:09"; the time left is
// estimated from the items done so far, "осталось ?" before the first one.
QString LiveProgressLine(int done, int total, std::int64_t rows, std::int64_t elapsedSeconds);

} // namespace quorrel
