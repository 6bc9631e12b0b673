#pragma once

// Telling what the site put in place of the page a harvest asked for.

#include "harvest/HarvestContext.h"
#include "text/PageMarkup.h"

#include <string_view>

namespace quorrel::harvest {

// The harvest's trouble for a page that is not the one asked for: the site's pushing back
// (captcha, too many requests) is told apart, as every copy then pauses; the rest is an error.
PageTrouble TroubleOf(PageFault fault);

// Whether the page text shows nothing: no document could be read, or a document without a
// single visible character (such as "about:blank").
bool IsBlankPage(std::string_view pageText);

// The trouble's name for messages (Windows-1251).
std::string TroubleName(PageTrouble trouble);

} // namespace quorrel::harvest
