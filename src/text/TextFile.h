#pragma once

// Files are read whole into lines and written whole: Windows-1251 bytes, CR LF after every line.

#include <QString>

#include <string>
#include <vector>

namespace quorrel {

// The lines of a file (CR LF, CR or LF end a line). Throws Error naming the file when it is
// missing or cannot be read.
std::vector<std::string> ReadTextLines(const QString &path);

// Replaces the file with the lines, each followed by CR LF. The text goes to a temporary file in
// the same folder that then takes the file's place, so a failure (missing or read-only folder,
// full disk) throws Error naming the file and leaves the old file as it was.
void SaveTextLines(const QString &path, const std::vector<std::string> &lines);
void SaveTextBytes(const QString &path, const std::string &bytes);

} // namespace quorrel
