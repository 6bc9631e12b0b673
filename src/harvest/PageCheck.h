#pragma once

// Telling what the site put in place of the page a harvest asked for.

#include "harvest/HarvestContext.h"

#include <string_view>

namespace quorrel::harvest {

// The kind of a page that lacks what the harvest looks for, from the HTTP error status it came
// with (0: none) and its text (Windows-1251): a captcha or another check of the visitor, a
// "too many requests" answer, a sign-in form, else an error. Only a page already known not to
// be the one asked for is classified: a comment may quote any of these words.
PageTrouble ClassifyPage(int errorStatus, std::string_view pageText);

// Whether the page text shows nothing: no document could be read, or a document without a
// single visible character (such as "about:blank").
bool IsBlankPage(std::string_view pageText);

// The trouble's name for messages (Windows-1251).
std::string TroubleName(PageTrouble trouble);

} // namespace quorrel::harvest
