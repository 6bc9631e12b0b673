#pragma once

// Lists the photo albums or the discussion topics of a community through the site's API, into the
// same list the page builder leaves: the same items in the same order, their titles, the list
// page's address, and "title-" + item written to the store.

#include "catalogue/CatalogueList.h"
#include "text/CsvLayout.h"

#include <string>

namespace quorrel {

namespace api {
class SiteApi;
}

// community: the identifier that follows the site's base address (a short name, "clubN",
// "publicN"). The address is set once the community is known; listingBegun once its list came.
// An ApiFailure escapes as the API sent it (the run tells a refused community, a captcha or a stop
// apart by its code and its stop flag), a failing store write as Error; `list` then shows how far
// the builder got. `list` is emptied first.
void BuildApiList(api::SiteApi &api, RunProtocol &protocol, Reporter &reporter, CommentKind kind,
                  const std::string &community, CatalogueList &list);
CatalogueList BuildApiList(api::SiteApi &api, RunProtocol &protocol, Reporter &reporter, CommentKind kind,
                           const std::string &community);

} // namespace quorrel
