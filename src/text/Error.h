#pragma once

#include <stdexcept>
#include <string>

namespace quorrel {

// Failures are exceptions; the handler of each step reports them with its own message.
// The text is Windows-1251 or ASCII.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorrel
