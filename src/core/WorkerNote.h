#pragma once

// Why a worker copy could not work, handed to the worker host that started it: the host names a
// file in the worker's environment, the worker writes one line there before it ends, and the host
// reads it when it sees the worker end. A worker without a host (started by a main copy) has no
// file named and leaves nothing.

#include <QString>

#include <string>

namespace quorrel {

// The environment variable that names the file.
inline constexpr char kWorkerNoteVariable[] = "QUORREL_WORKER_NOTE";

// Worker side: the reason (Windows-1251; its first line is kept), written when a file is named.
// A note that cannot be written is no failure: the worker's log has the reason all the same.
void LeaveWorkerNote(const std::string &why);

// Host side: the note in the file, empty when there is none; the file is removed.
QString TakeWorkerNote(const QString &path);

} // namespace quorrel
