#pragma once

// Reproducible choices for the generated community: every value is a pure function of the seed
// and of where it is used (the album, the comment number, ...), so that a page can be built
// alone, in any order, on any thread, and always shows the same thing.

#include <cstddef>
#include <cstdint>

namespace demo {

inline std::uint64_t scramble(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

class Random {
public:
    Random(std::uint64_t seed, std::uint64_t where, std::uint64_t which = 0, std::uint64_t what = 0)
        : state_(scramble(scramble(scramble(scramble(seed) ^ where) ^ which) ^ what)) {}

    std::uint64_t next() { return state_ = scramble(state_); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <class T, std::size_t N>
    const T &pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

private:
    std::uint64_t state_;
};

} // namespace demo
