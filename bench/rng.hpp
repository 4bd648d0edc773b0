// The random numbers of the generated games: splitmix64, so that a seed
// gives the same game on every machine.
#pragma once

#include <cstdint>

#include "common/flat_hash.hpp"
#include "opcodes.hpp"

namespace ostrel::bench {

struct Rng {
    std::uint64_t state;
    std::uint64_t next() { return mix64(state += 0x9E3779B97F4A7C15ULL); }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
    Flags widths() { return Flags{(next() & 1) != 0, (next() & 2) != 0}; }
};

}  // namespace ostrel::bench
