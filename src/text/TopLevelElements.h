#pragma once

// The entries of a list container, from its inner HTML as the browser serialises it (either
// form): the one place where a page's text is walked tag by tag rather than cut by markers,
// since entries in an unknown markup have no marker to be found by.

#include <string_view>
#include <vector>

namespace quorrel {

// The elements at the top level of a container's inner HTML, each from its opening tag to its
// closing one (to the end of the text when it is not closed), as views into html, in order.
// Elements that cannot be entries of a list (void elements such as <br>, scripts and styles),
// comments and bare text are left out.
std::vector<std::string_view> TopLevelElements(std::string_view html);

} // namespace quorrel
