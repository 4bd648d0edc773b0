// Basic blocks and functions over what discovery found: where each block
// starts and ends, where control goes after it, which functions it calls,
// which function owns it, and what did not fit (targets that were never
// decoded, blocks that two functions reach).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/sorted_map.hpp"
#include "discover.hpp"

namespace ostrel {

// How control passes from the end of a block to a successor; successors are
// sorted by this order after their address.
enum class SuccKind : std::uint8_t {
    Fall,      // runs on into the next block (also a branch not taken)
    Branch,    // a conditional branch taken
    Jump,      // an unconditional jump with a known target
    Dispatch,  // one target of a table dispatch that does not come back
};

// A run of instructions entered only at its first, each but the last falling
// through to the next.
struct Block {
    std::uint32_t start = 0;
    std::vector<std::uint32_t> instrs;  // execution order; never empty
    // From the last instruction: by address, then kind; no pair twice.
    std::vector<std::pair<std::uint32_t, SuccKind>> succs;
    std::vector<std::uint32_t> calls;  // ascending, each once
    // Ends with RTS, RTL or RTI that is no table dispatch.
    bool ret = false;

    std::uint32_t end() const;
    bool operator==(const Block&) const = default;
};

struct Function {
    std::uint32_t entry = 0;
    std::set<std::uint32_t> blocks;      // starts of the blocks it owns
    std::set<std::uint32_t> calls;       // of all its blocks
    std::set<std::uint32_t> tail_calls;  // other entries it passes control to without a call
    std::size_t returns = 0;             // its blocks with `ret`

    bool operator==(const Function&) const = default;
};

// `to` is not a decoded instruction. `from` is the start of the block that
// names it, or the root itself for a root.
struct MissingTarget {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool operator==(const MissingTarget&) const = default;
};

// The block at `block`, owned by the function `owner`, is also reachable
// from the function `other` (always above `owner`).
struct SharedBlock {
    std::uint32_t block = 0;
    std::uint32_t owner = 0;
    std::uint32_t other = 0;
    bool operator==(const SharedBlock&) const = default;
};

using Diagnostic = std::variant<MissingTarget, SharedBlock>;

// The blocks and functions of one Discovery. It holds addresses only: read it
// together with the Discovery it was built from. Guarantees:
// 1. every block start, block instruction, successor and entry is a decoded
//    instruction;
// 2. a decoded instruction lies in at most one block;
// 3. every successor is a block start, every address in a block's `calls`
//    and a function's `tail_calls` a function entry;
// 4. all successors come from a block's last instruction; at most one is
//    Fall, and never Fall beside Dispatch;
// 5. every instruction of a block but the last has a fall-through and is no
//    conditional branch;
// 6. every owned block is in the `blocks` of its owner alone, and every
//    function owns its entry block.
class Graph {
public:
    SortedMap<std::uint32_t, Block> blocks;            // by start
    SortedMap<std::uint32_t, Function> functions;      // by entry
    SortedMap<std::uint32_t, std::uint32_t> block_owner;  // block start to entry; unreached blocks have none
    std::vector<Diagnostic> diagnostics;               // in the order they were found

    // `roots` are the addresses discovery started from, in the same order
    // (repeats allowed). Never fails.
    static Graph build(const Discovery& d, const std::vector<std::uint32_t>& roots);

    // The block that holds an instruction at `addr`; nothing for an address
    // that is no instruction of a block (an operand byte among them). Blocks
    // may interleave where code overlaps, so every instruction is looked up,
    // not only the nearest block start below.
    const Block* block_at(std::uint32_t addr) const;
    // The function that owns the block holding `addr`.
    const Function* function_at(std::uint32_t addr) const;

    bool operator==(const Graph&) const = default;

private:
    // Every instruction of a block to the block's start; made by build.
    SortedMap<std::uint32_t, std::uint32_t> instr_block_;
};

namespace graph {

// "Fall", "Branch", "Jump", "Dispatch".
std::string_view succ_kind_name(SuccKind kind);

}  // namespace graph
}  // namespace ostrel
