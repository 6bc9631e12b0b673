#pragma once

// How the fuzz targets cut one input into the values they pass on. Every value but the last is
// read as one length byte followed by that many bytes (cut short at the end of the input); the
// last value is the rest. Single bytes pick small choices (a field number, a kind). Reading past
// the end gives zero bytes and empty values, so every input is usable.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorrel::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : rest_(reinterpret_cast<const char *>(data), size) {}

    std::uint8_t byte() {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // A length byte, then that many bytes.
    std::string_view piece() {
        const std::size_t n = byte();
        const std::string_view p = rest_.substr(0, n);
        rest_.remove_prefix(p.size());
        return p;
    }

    // Everything not read yet.
    std::string_view rest() {
        const std::string_view r = rest_;
        rest_ = {};
        return r;
    }

private:
    std::string_view rest_;
};

// Stops the run with a message when a documented property does not hold: libFuzzer then keeps
// the input like any crash.
[[noreturn]] void Fail(const char *what);

inline void Check(bool holds, const char *what) {
    if (!holds)
        Fail(what);
}

} // namespace quorrel::fuzz
