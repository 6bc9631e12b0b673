#pragma once

// The web engine as the browser of a run host: what the program entry hands the host it builds.

#include "host/RunHost.h"

namespace quorrel {

// See RunHost::BrowserFactory.
HostBrowser MakeEngineBrowser(MessagePump &pump, Reporter &reporter, int pageTimeoutMs);

} // namespace quorrel
