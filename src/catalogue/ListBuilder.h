#pragma once

// Lists the photo albums or the discussion topics of a community: opens the community page,
// follows its block of the kind to the list page (the album list, the board), makes that page
// load every entry, and takes each one's identifier and title ("title-" + item written to the
// store).

#include "catalogue/CatalogueList.h"
#include "text/CsvLayout.h"

#include <string>

namespace quorrel {

// community: the identifier that follows the site's base address (already stripped of it).
// The community page and the list page are recognised first: when one is another page (an error,
// a captcha, a sign-in wall, a redesigned site), PageNotRecognised escapes with the reason. A
// community page without the block lists nothing.
// Page problems are shown through the reporter and passed over. Errors while listing (a failing
// element look-up, a failing store write) and errors opening the community page escape; `list`
// then shows how far the builder got. `list` is emptied first.
void BuildList(CatalogueServices &services, CommentKind kind, const std::string &community, CatalogueList &list);
CatalogueList BuildList(CatalogueServices &services, CommentKind kind, const std::string &community);

} // namespace quorrel
