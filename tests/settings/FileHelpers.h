#pragma once

// Small helpers of the settings and log tests: whole files as bytes, and a forked child for
// what must not touch the test process itself (another user id, a lowered file size limit).

#include <QString>
#include <functional>
#include <string>

namespace quorrel::test {

std::string readBytes(const QString &path);
void writeBytes(const QString &path, const std::string &bytes);

// Runs fn in a forked child and returns the text it produced.
std::string runInChild(const std::function<std::string()> &fn);

} // namespace quorrel::test
