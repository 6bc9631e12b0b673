#pragma once

// Earlier result files are renamed out of the way, never overwritten or extended: a second run
// into the same folder must not cost the first one's comments.

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel {

// The name, in the same folder, that path is set aside under: the date and time go before the
// extension, "club5-albums.csv" -> "club5-albums.2026-12-13_02-51-46.csv", so the copies sort
// by time and still open as .csv. When that name is taken, "-2", "-3", ... follow the time.
QString SetAsideName(const QString &path, const QDateTime &moment);

// Renames the file at path to its set-aside name. Returns the new path, or an empty string when
// there is no such file (a folder of the name is not moved). Throws Error naming the file when it cannot be renamed.
// A tag names the file as if it were "<path>.<tag>" ("registry.sqlite" with "corrupt" ->
// "registry.sqlite.2026-12-13_02-51-46.corrupt"), so a file set aside for a reason says which.
QString SetAsideFile(const QString &path, const QDateTime &moment = QDateTime::currentDateTime(),
                     const QString &tag = QString());

// Sets the file at path aside, then runs save, which writes path anew. When save throws, the
// earlier file gets its name back (in place of whatever the failed save left) and the error goes
// on. Returns the set-aside path, or an empty string when there was no earlier file.
QString SaveSettingEarlierAside(const QString &path, const std::function<void()> &save);

// The note for the event log: "Прежние файлы отложены: a -> b, c -> d".
std::string SetAsideNote(const std::vector<std::pair<QString, QString>> &moved);

} // namespace quorrel
