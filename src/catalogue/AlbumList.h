#pragma once

#include "catalogue/CatalogueList.h"

#include <string>

namespace quorrel {

// Lists the photo albums of a community: opens the community page, follows its album block to
// the album list page, makes that page load every album, and takes each album's identifier and
// title ("title-" + item written to the store).
//
// community: the identifier that follows the site's base address (already stripped of it).
// The community page and the album list page are recognised first: when one is another page (an
// error, a captcha, a sign-in wall, a redesigned site), PageNotRecognised escapes with the reason.
// A community page without the block lists nothing.
// Page problems are shown through the reporter and passed over. Errors while listing (a failing
// element look-up, a failing store write) and errors opening the community page escape; `list`
// then shows how far the builder got. `list` is emptied first.
void BuildAlbumList(CatalogueServices &services, const std::string &community, CatalogueList &list);
CatalogueList BuildAlbumList(CatalogueServices &services, const std::string &community);

} // namespace quorrel
