#pragma once

// What the site serves, as JSON, for tests that compare harvested files with the site: the
// items in the order the album list and the board show them, and every album's comments and
// every topic's posts with the values the program's markers find in the pages.

#include "Community.h"

#include <string>

namespace demo {

// host is the "host:port" that pictures on the site's own host carry. With item non-empty only
// that album or topic is listed; an unknown item lists nothing.
std::string catalogueJson(const Community &community, const std::string &host, const std::string &item = {});

} // namespace demo
