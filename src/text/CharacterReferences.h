#pragma once

// Titles cut out of a page's markup are text: the page writes some characters as references.

#include "text/OutputEncoding.h"

#include <string>
#include <string_view>

namespace quorrel {

// The text (Windows-1251, or UTF-8 as the site gives it) with its character references
// resolved: the named ones a page uses for text (&amp; &lt; &gt; &quot; &apos;, &nbsp; as a
// blank) and numeric ones (&#39; &#x27;), a character Windows-1251 lacks becoming "?" in
// Windows-1251 text. A reference whose ";" an earlier program's CSV turned into "," ("&amp,") is
// resolved the same way. Anything else that starts with "&" stays as it is.
std::string ResolveCharacterReferences(std::string_view text, OutputEncoding encoding = OutputEncoding::Cp1251);

} // namespace quorrel
