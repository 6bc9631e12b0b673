#pragma once

// The comments of one album or the posts of one discussion topic into the item's comment file.

#include "harvest/HarvestContext.h"
#include "text/CommentCsv.h"

#include <string>

namespace quorrel {

// The worker's entry for an item of its list: strips the site's address prefixes from the item,
// harvests it into destFolder + item + ".csv" and marks it done. A file already there can only be
// an earlier attempt at the item in this run (the main copy sets aside those of earlier runs when
// it starts one): it is replaced, never extended, so that a second attempt does not repeat the
// rows of the first.
HarvestResult HarvestListedItem(HarvestServices &services, const HarvestSettings &settings, CommentKind kind,
                                const std::string &item);

// item is already stripped. Failures to open a page, read an existing file or save the file are
// thrown as quorrel::Error.
HarvestResult HarvestItem(HarvestServices &services, const HarvestSettings &settings, CommentKind kind,
                          const std::string &item, ExistingFile existing, ItemMark mark);

} // namespace quorrel
