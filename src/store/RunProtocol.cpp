/*
 * Builds a run protocol over this machine's per-user SQLite store.
 */
#include "store/RunProtocol.h"

#include "store/RegistryRunBackend.h"

namespace quorrel {

RunProtocol::RunProtocol(RegistryStore &store)
    : owned_(std::make_shared<RegistryRunBackend>(store)), backend_(owned_.get()) {}

} // namespace quorrel
