#pragma once

// A file-size limit (ulimit -f) set for the program. Ignoring SIGXFSZ (as main does) turns a
// write past it into a failure with EFBIG, "File too large", which the file's own message
// names; the web engine, though, meets it in its shared-memory files, and a page the site served
// then never arrives. Found before the engine is used, it is said as what it is.

#include <QString>

#include <cstdint>
#include <string>

namespace quorrel {

// Room a copy's web engine needs for one of its shared-memory files.
inline constexpr std::int64_t kEngineFileBytes = std::int64_t{64} << 20;

// Whether a file of kEngineFileBytes can be made in folder under the copy's limit, tried by
// stretching an empty temporary file that far (no disk space is used): "" when it can, else the
// message for the user (Windows-1251) naming the limit and what to do. A folder where no file can
// be made at all is not this check's business ("").
std::string EngineFileSizeProblem(const QString &folder);

} // namespace quorrel
