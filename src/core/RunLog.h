#pragma once

// Lines for log.txt that must not wait for anybody: a worker copy runs minimised and unattended,
// and the end of a run already shows its own message box.

#include <QString>

#include <string>

namespace quorrel {

// Appends the time-stamped message to programFolder + "log.txt". False when the log cannot be
// written; nothing is thrown.
bool AppendRunLog(const QString &programFolder, const std::string &message);

} // namespace quorrel
