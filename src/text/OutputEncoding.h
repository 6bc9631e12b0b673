#pragma once

// The encoding of a run's files: Windows-1251 (as ever) or UTF-8 with a byte-order mark, which
// spreadsheets open directly and which holds any text the API gives.

#include <QString>

#include <string>

namespace quorrel {

enum class OutputEncoding { Cp1251, Utf8 };

// The text in the encoding. In Windows-1251 a character it cannot hold becomes "?", and lossy
// (when given) is set true; it is never cleared.
std::string EncodeOutput(const QString &text, OutputEncoding encoding, bool *lossy = nullptr);

} // namespace quorrel
