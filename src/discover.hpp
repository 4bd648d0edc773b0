// Code discovery: every instruction reachable from a set of roots, with the M
// and X widths along every path (through PHP and PLP, calls and returns, jump
// and call tables and inline helpers), and what did not fit.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "common/sorted_map.hpp"
#include "config.hpp"
#include "disasm.hpp"
#include "opcodes.hpp"
#include "rom.hpp"

namespace ostrel {

// Ordered so: a set of edges lists two edges to one target by kind.
enum class EdgeKind : std::uint8_t { Branch, Jump, Call, Dispatch };

// A control transfer out of an instruction other than its fall-through.
struct Edge {
    std::uint32_t to = 0;
    EdgeKind kind = EdgeKind::Branch;

    auto operator<=>(const Edge&) const = default;
};

// An instruction address with the widths it runs with.
using AddrFlags = std::pair<std::uint32_t, Flags>;

// Everything discovery learned. Every map and set is ordered by address (then
// widths), and that order is part of the result. The large maps are sorted
// arrays: a big game has millions of entries.
struct Discovery {
    // Each decoded address with the instruction as the first path read it.
    SortedMap<std::uint32_t, Instr> instrs;
    // Transfers out of each instruction; a target need not be decoded.
    SortedSetMap<std::uint32_t, Edge> edges;
    // Where execution went on after an instruction (the last path's value).
    SortedMap<std::uint32_t, std::uint32_t> fallthrough;
    // The first widths found before each address reached, decoded or not.
    SortedMap<std::uint32_t, Flags> flags;
    // Addresses reached with more than one width pair, with all of them.
    SortedSetMap<std::uint32_t, Flags> flag_conflicts;
    // For an instruction run with given widths, every next instruction and
    // the widths it runs with, inside the function.
    SortedSetMap<AddrFlags, AddrFlags> transitions;
    // Indirect jumps and calls reached with no table.
    std::set<std::uint32_t> unresolved;
    // Calls continued without any return of their callee.
    std::set<std::uint32_t> calls_without_return;
    // PLPs that popped something other than a PHP's widths on some path.
    std::set<std::uint32_t> untracked_plp;
    // The deepest abstract stack, counted before its oldest bytes are dropped.
    std::size_t max_stack = 0;
};

namespace discover {

// A place to start from: a 24-bit address and the widths there.
using Root = std::pair<std::uint32_t, Flags>;

// Bytes an abstract stack keeps; older ones are dropped, which keeps the
// number of paths finite.
inline constexpr std::size_t MAX_STACK = 24;
// Entries of one measured inline table: helpers index with 8 bits.
inline constexpr std::size_t MAX_INLINE_ENTRIES = 256;
// Path states at which discovery gives up. Real games need a small fraction
// of this; a crafted ROM (a short loop that pushes) can otherwise run to
// gigabytes.
inline constexpr std::size_t MAX_PATH_STATES = 50'000'000;

// The one entry of discovery. Roots are walked last first. The only error is
// "discovery stopped: more than {} path states" once more than `max_states`
// states were walked.
Result<Discovery> discover(const Rom& rom, const config::Config& cfg, const std::vector<Root>& roots,
                           std::size_t max_states = MAX_PATH_STATES);

// One warning line ("warning: ...") for each entry, table and inline helper
// of the configuration that names an address outside the ROM: in WRAM or
// below offset 8000 (RAM and I/O), where discovery reads no code; or past
// the end of the image, where the image repeats as on the console, and the
// warning names the address whose bytes are read. An entry whose first
// instruction runs past the end of its bank, where discovery cannot read it,
// is named as well.
std::vector<std::string> outside_rom(const Rom& rom, const config::Config& cfg);

// The address after an instruction of `len` bytes: the offset wraps within
// the bank.
constexpr std::uint32_t next_addr(std::uint32_t addr, std::uint32_t len) {
    return (addr & 0xFF0000) | ((addr + len) & 0xFFFF);
}

// Bytes that a push or pull moves with the widths `f`; 1 for any other
// mnemonic.
std::size_t stack_bytes(std::string_view mnemonic, Flags f);

// Targets of an Indirect or Inline table whose first entry is at `at`;
// 16-bit entries take `bank` (bank << 16). Unreadable entries are skipped.
std::vector<std::uint32_t> table_targets(const Rom& rom, std::uint32_t bank, std::uint32_t at,
                                         const config::Table& table);

// Targets of a Split table; without a bank array they take `site_bank`.
std::vector<std::uint32_t> split_targets(const Rom& rom, std::uint32_t site_bank, const config::Table& table);

// The measured inline table after a call to an inline helper: entries of
// `size` bytes from `start` while they look like code pointers, up to the
// code that follows the table.
std::vector<std::uint32_t> inline_helper_targets(const Rom& rom, std::uint32_t start, std::uint8_t size);

}  // namespace discover
}  // namespace ostrel
