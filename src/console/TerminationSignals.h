#pragma once

#include <QObject>

#include <functional>

namespace quorrel {

// SIGTERM and SIGINT end a copy through its host, window or service, as the close box does, so
// a main copy still tells its workers to stop and a worker leaves no file half-written. `end`
// runs from the event loop with the signal's number; the notifier belongs to owner.
void EndOnTerminationSignals(QObject *owner, const std::function<void(int)> &end);

} // namespace quorrel
