#pragma once

// Titles cut out of a page's markup are text: the page writes some characters as references.

#include <string>
#include <string_view>

namespace quorrel {

// The Windows-1251 text with its character references resolved: the named ones a page uses for
// text (&amp; &lt; &gt; &quot; &apos;, &nbsp; as a blank) and numeric ones (&#39; &#x27;), a character the
// code page lacks becoming "?". A reference whose ";" an earlier program's CSV turned into ","
// ("&amp,") is resolved the same way. Anything else that starts with "&" stays as it is.
std::string ResolveCharacterReferences(std::string_view text);

} // namespace quorrel
