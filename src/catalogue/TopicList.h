#pragma once

#include "catalogue/CatalogueList.h"

#include <string>

namespace quorrel {

// Lists the discussion topics of a community: opens the community page, follows its discussion
// block to the board page, makes the board load every topic, and takes each topic's identifier
// and title ("title-" + item written to the store).
//
// community: the identifier that follows the site's base address (already stripped of it).
// The community page and the board page are recognised first: when one is another page (an
// error, a captcha, a sign-in wall, a redesigned site), PageNotRecognised escapes with the reason.
// A community page without the block lists nothing.
// Page problems are shown through the reporter and passed over. Errors reading the board
// container outside its handlers (no document), a failing store write and errors opening the
// community page escape; `list` then shows how far the builder got. `list` is emptied first.
void BuildTopicList(CatalogueServices &services, const std::string &community, CatalogueList &list);
CatalogueList BuildTopicList(CatalogueServices &services, const std::string &community);

} // namespace quorrel
