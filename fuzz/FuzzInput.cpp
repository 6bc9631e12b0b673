/*
 * Prints the failed check's message to stderr, then aborts the run.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace quorrel::fuzz {

void Fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace quorrel::fuzz
