#pragma once

// "quorrel serve": the worker host of a shared store, run in the application's event loop until
// SIGTERM or SIGINT, after which its workers give their items back and it ends.

#include "core/CollectCommand.h"

#include <QString>

#include <functional>

namespace quorrel {

class RunBackend;

// Opens the shared store for the host: throws StoreUnreachable (store/PostgresStore.h) while the
// server cannot be reached, quorrel::Error when it answers and refuses.
using HostStoreOpener = std::function<RunBackend &()>;

// Serves the store's open runs with up to request.workers worker copies of workerProgram (empty:
// this executable). The backend openStore gives is bound to no run; a store that does not answer
// is waited for (asked again every few seconds, one log line per outage). hostName is how the
// store knows this machine; the host's lines go to log.txt in logFolder and, in UTF-8, to standard
// error. The sign-in and proxy passwords of the settings file named (else of programSettingsFile),
// read as any copy reads them (the keyring, or the file), or those of QUORREL_PASSWORD and
// QUORREL_PROXY_PASSWORD when set, go to every worker on its standard input. 0 once it has ended
// on a signal; kExitNotStarted (ConsoleRun.h) when the settings file cannot be read, the address
// holds a password or the store refuses this host.
int RunWorkerHost(const ServeRequest &request, const HostStoreOpener &openStore, const QString &hostName,
                  const QString &logFolder, const QString &programSettingsFile,
                  const QString &workerProgram = QString());

} // namespace quorrel
