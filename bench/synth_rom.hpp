// A synthetic LoROM game for benchmarking discovery: tens of thousands of
// functions that call each other (JSL, and JSR to local routines), change
// widths with REP and SEP, save them with PHP and PLP, share tails, dispatch
// through jump tables and call inline helpers. The generator knows every
// instruction it emits and the widths it runs with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config.hpp"
#include "opcodes.hpp"

namespace ostrel::bench {

struct Emitted {
    std::uint32_t addr = 0;
    Flags widths;
    std::uint8_t len = 0;
};

struct SynthRom {
    std::vector<std::uint8_t> image;  // `banks` × 32 KiB
    config::Config cfg;               // its tables and inline helpers
    std::vector<Emitted> manifest;    // every instruction, by address
    std::size_t functions = 0;
    std::string profile;              // cfg as a game profile's TOML text
};

// The benchmarks' command line: "--seed N", "--banks N" (1 to 128, 4 MiB by
// default) and "--write DIR".
struct SynthArgs {
    std::uint64_t seed = 1;
    std::size_t banks = 128;
    std::string write_dir;
};
Result<SynthArgs> parse_synth_args(int argc, char** argv);

// The same seed always gives the same ROM. Reset is at 00:8000 with both
// widths 8-bit.
SynthRom make_synth_rom(std::uint64_t seed, std::size_t banks);

}  // namespace ostrel::bench
