#pragma once

// Escaping for the two places text goes: HTML (written exactly as the web engine serialises it,
// so that what a page serves and what the engine later gives back are the same bytes) and JSON.

#include <string>

namespace demo {

// Text content: "&", "<", ">" become references; double quotes stay.
std::string escapeText(const std::string &plain);
// A double-quoted attribute value: "&" and double quotes become references.
std::string escapeAttribute(const std::string &plain);
// A JSON string literal, quotes included. The text is UTF-8 and stays so.
std::string jsonString(const std::string &text);

} // namespace demo
