#pragma once

#include <QString>

namespace quorrel {

// Gives memory the process does not use back to the system.
void TrimWorkingSet();

// The four-part version compiled in, "major.minor.release.build"; empty without one.
QString GetExeVersion();

} // namespace quorrel
