// What every graph must satisfy, whatever the Discovery and the roots: the
// guarantees its users rely on, and the lookups. Shared by the tests and the
// discovery fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "disasm.hpp"
#include "discover.hpp"
#include "graph.hpp"

namespace ostrel::test {

// Each broken guarantee as a line of text; empty when the graph holds.
inline std::vector<std::string> graph_faults(const Discovery& d, const Graph& g,
                                             const std::vector<std::uint32_t>& roots) {
    // Faults pile up rather than stopping at the first, so one run reports every broken guarantee,
    // each prefixed with the formatted address it concerns.
    std::vector<std::string> faults;
    auto fault = [&](std::string what, std::uint32_t at) {
        faults.push_back(fmt::format("{}: {}", disasm::fmt_addr(at), what));
    };
    auto decoded = [&](std::uint32_t a) { return d.instrs.contains(a); };
    auto is_entry = [&](std::uint32_t a) { return g.functions.contains(a); };

    // Every instruction placed in any block, kept both to catch one listed twice and, at the end,
    // to compare against what block_at answers.
    std::set<std::uint32_t> in_blocks;
    for (const auto& [start, b] : g.blocks) {
        if (b.start != start) fault("block stored under another start", start);
        // A block that is empty or does not begin at its start has no usable instruction list, so
        // its remaining checks, successors included, are skipped.
        if (b.instrs.empty() || b.instrs.front() != start) {
            fault("block does not begin at its start", start);
            continue;
        }
        for (std::size_t i = 0; i < b.instrs.size(); ++i) {
            const std::uint32_t a = b.instrs[i];
            if (!decoded(a)) fault("block instruction not decoded", a);                        // 1
            if (!in_blocks.insert(a).second) fault("instruction in two blocks", a);             // 2
            // The checks below read the instruction with at(), which would throw for an address
            // discovery never decoded.
            if (!decoded(a)) continue;
            auto ft = d.fallthrough.find(a);
            const FlowKind flow = d.instrs.at(a).flow().kind;
            // Inside a block each instruction must fall through to the next listed one and cannot
            // be a conditional branch; the last one, unless it is a conditional branch, may only
            // stop short of a decoded fall-through that starts a block of its own.
            if (i + 1 < b.instrs.size()) {                                                      // 5
                if (ft == d.fallthrough.end() || ft->second != b.instrs[i + 1])
                    fault("next instruction of a block is not the fall-through", a);
                if (flow == FlowKind::Branch) fault("conditional branch inside a block", a);
            } else if (flow != FlowKind::Branch && ft != d.fallthrough.end() && decoded(ft->second) &&
                       !g.blocks.contains(ft->second)) {
                fault("block ends before a fall-through that is no leader", a);
            }
        }
        std::size_t falls = 0, dispatches = 0;
        for (std::size_t i = 0; i < b.succs.size(); ++i) {
            const auto& [to, kind] = b.succs[i];
            if (!decoded(to)) fault("successor not decoded", to);                              // 1
            if (!g.blocks.contains(to)) fault("successor is no block start", to);             // 3
            // Successors compare as (address, kind) pairs and must strictly increase, which also
            // rules out duplicates.
            if (i > 0 && !(b.succs[i - 1] < b.succs[i])) fault("successors out of order or repeated", start);
            falls += kind == SuccKind::Fall;
            dispatches += kind == SuccKind::Dispatch;
            // end() is the address of the last instruction, not one past it, and every successor
            // must be explained by that instruction: a Fall by its recorded fall-through, any
            // other kind by a discovery edge of the matching kind.
            const std::uint32_t last = b.end();                                               // 4
            bool from_last = false;
            if (kind == SuccKind::Fall) {
                auto ft = d.fallthrough.find(last);
                from_last = ft != d.fallthrough.end() && ft->second == to;
            } else if (auto es = d.edges.find(last); es != d.edges.end()) {
                // Every SuccKind other than Branch and Jump is looked up as a Dispatch edge.
                const EdgeKind want = kind == SuccKind::Branch ? EdgeKind::Branch
                                      : kind == SuccKind::Jump ? EdgeKind::Jump
                                                               : EdgeKind::Dispatch;
                from_last = (*es).second.contains(Edge{to, want});
            }
            if (!from_last) fault(fmt::format("successor {} does not come from the last instruction",
                                              disasm::fmt_addr(to)), start);
        }
        if (falls > 1 || (falls == 1 && dispatches > 0)) fault("Fall twice or beside Dispatch", start);  // 4
        if (!std::is_sorted(b.calls.begin(), b.calls.end()) ||
            std::adjacent_find(b.calls.begin(), b.calls.end()) != b.calls.end())
            fault("calls out of order or repeated", start);
        for (std::uint32_t c : b.calls)
            if (!is_entry(c)) fault("call is no function", c);                                // 3
        // A block marked ret must end in a decoded Return that does not also dispatch; an RTS
        // through a table, as in the RtsTable case, counts as dispatching instead.
        if (b.ret && (!decoded(b.end()) || d.instrs.at(b.end()).flow().kind != FlowKind::Return || dispatches > 0))
            fault("ret without a plain return", start);
    }

    // Block starts already claimed by some function, used to catch a block in two functions and
    // afterwards to find block_owner entries nobody holds.
    std::set<std::uint32_t> owned;
    for (const auto& [entry, f] : g.functions) {
        if (f.entry != entry) fault("function stored under another entry", entry);
        if (!decoded(entry)) fault("entry not decoded", entry);                                // 1
        if (!f.blocks.contains(entry)) fault("function does not own its entry block", entry);   // 6
        std::set<std::uint32_t> calls;
        std::size_t returns = 0;
        for (std::uint32_t s : f.blocks) {
            if (!owned.insert(s).second) fault("block in two functions", s);                  // 6
            auto owner = g.block_owner.find(s);
            if (owner == g.block_owner.end() || owner->second != entry) fault("block_owner disagrees", s);
            // at() would throw for a start with no block, so the calls and ret flag of such a
            // block are not gathered.
            if (!g.blocks.contains(s)) {
                fault("owned block does not exist", s);
                continue;
            }
            const Block& b = g.blocks.at(s);
            // The function's calls must equal the union of its blocks' calls and its returns the
            // count of its ret blocks; blocks with ret flags true, false, true give returns 2.
            calls.insert(b.calls.begin(), b.calls.end());
            returns += b.ret;
        }
        if (calls != f.calls) fault("calls are not the union of its blocks'", entry);
        if (returns != f.returns) fault("returns miscounted", entry);
        if (f.tail_calls.contains(entry)) fault("tail call to itself", entry);
        for (std::uint32_t t : f.tail_calls)
            if (!is_entry(t)) fault("tail call is no function", t);                           // 3
    }
    for (const auto& [start, entry] : g.block_owner)
        if (!owned.contains(start)) fault("owner recorded for a block no function holds", start);

    // Every decoded root is a function; the others are reported, in order.
    std::vector<Diagnostic> missing_roots;
    // Undecoded roots are expected as MissingTarget with from and to both the root, in root order
    // with repeats kept: roots 1234, 8000, 1234 with only 8000 decoded expect two identical
    // entries.
    for (std::uint32_t r : roots) {
        if (decoded(r) && !is_entry(r)) fault("root is no function", r);
        if (!decoded(r)) missing_roots.push_back(MissingTarget{r, r});
    }
    // The size test comes first because std::equal reads as many diagnostics as there are missing
    // roots.
    if (g.diagnostics.size() < missing_roots.size() ||
        !std::equal(missing_roots.begin(), missing_roots.end(), g.diagnostics.begin()))
        faults.push_back("the missing roots do not come first");
    for (const Diagnostic& diag : g.diagnostics)
        if (const auto* s = std::get_if<SharedBlock>(&diag); s && !(s->owner < s->other))
            fault("shared block's owner is not below the other function", s->block);

    // The lookups: every instruction of a block finds it; nothing else does.
    for (const auto& [a, ins] : d.instrs) {
        // block_at must return non-null exactly for instructions held by some block, and the block
        // it returns must list that address.
        const Block* b = g.block_at(a);
        if (in_blocks.contains(a) != (b != nullptr) ||
            (b && std::find(b->instrs.begin(), b->instrs.end(), a) == b->instrs.end()))
            fault("block_at is wrong", a);
        // Bytes after an instruction's first, up to its length, that are not decoded themselves
        // must find no block; for a three-byte JSR at 8002 these are 8003 and 8004.
        for (std::uint32_t inside = a + 1; inside < a + ins.len; ++inside)
            if (!decoded(inside) && g.block_at(inside)) fault("block_at finds an operand byte", inside);
        const Function* f = g.function_at(a);
        // function_at must answer exactly for instructions whose block has an owner, and must name
        // that owner.
        const bool owned_here = b && g.block_owner.contains(b->start);
        if (owned_here != (f != nullptr) || (f && g.block_owner.at(b->start) != f->entry))
            fault("function_at is wrong", a);
    }
    return faults;
}

}  // namespace ostrel::test
