#pragma once

// What a run needs before it may start: something to collect, a community name that can name
// the joined files, a proxy port that can be used, and an output folder that takes files. Each
// check gives the message for the user (Windows-1251), or "" when all is well.

#include "core/SettingsFile.h"

#include <QString>

#include <string>

namespace quorrel {

// The community as the run uses it: the site's address prefixes removed, blanks trimmed.
std::string RunCommunityName(const MainSettings &settings);

// Neither kind ticked; no community while a list is to be built from it; a community that
// cannot name the joined files "<group>-albums.csv" and "<group>-topics.csv" inside the output
// folder (see IsSafeItemFileName). Lists taken from the memos need no community to be listed,
// but the joined files are still named after it, so it must be usable all the same. A proxy
// with a server whose port is not a whole number from 1 to 65535 (see ProxyPortProblem).
std::string RunRequestProblem(const MainSettings &settings);

// A proxy the pages cannot go through: without it they would load directly, past the proxy the
// user asked for.
std::string ProxyRequestProblem(const MainSettings &settings);

// Whether a file can be made in folder (created when missing): a probe file is created and
// removed again.
std::string FolderWriteProblem(const QString &folder);

// Whether the output folder of a run under way is still there and writable, by a look at it
// alone (nothing is made): the message that stops the run, naming the folder and what to do, or
// "" when all is well.
std::string FolderLostProblem(const QString &folder);

} // namespace quorrel
