#pragma once

// Posts of one discussion topic into the topic's comment file.

#include "harvest/HarvestContext.h"

#include <string>

namespace quorrel {

// The worker's entry: strips the site's address prefixes from the item, harvests it into
// destFolder + item + ".csv", extending a file of an earlier run, and marks it done.
HarvestOutcome GetTopic(HarvestServices &services, const HarvestSettings &settings, const std::string &item);

// item is already stripped. fresh starts the file from the header even when it exists;
// markDone writes 0 to the item's value in the shared key once the file is saved. Failures to
// open a page, read an existing file or save the file are thrown as quorrel::Error.
HarvestOutcome HarvestTopic(HarvestServices &services, const HarvestSettings &settings,
                            const std::string &item, bool fresh, bool markDone);

} // namespace quorrel
