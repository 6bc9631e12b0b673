#pragma once

// The program's messages are Windows-1251 text with CR LF between lines; a terminal shows them in
// UTF-8, a status line as one line.

#include <QString>

#include <string>

namespace quorrel {

// The message as one line: its line breaks become blanks.
QString MessageAsOneLine(const std::string &text);

// The message as it is, with the terminal's line breaks.
QString MessageAsLines(const std::string &text);

} // namespace quorrel
