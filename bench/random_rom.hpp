// Random LoROM games for the robustness checks: code made of random
// instructions from the whole opcode table, with calls, jumps and branches
// that mostly land on code, width changes, stack traffic, jump tables, WAI
// loops and interrupt handlers; now and then a ROM of plain random bytes; and
// a random profile (entries, width assumptions, not-code and no-return
// addresses, tables, options) that the profile reader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::bench {

struct RandomRom {
    std::vector<std::uint8_t> image;  // whole 32 KiB banks, no copier header
    std::string profile;              // a profile's TOML text, maybe empty
};

// The same seed always gives the same ROM and profile.
RandomRom make_random_rom(std::uint64_t seed);

}  // namespace ostrel::bench
