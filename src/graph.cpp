#include "graph.hpp"

#include <algorithm>
#include <cstdlib>

namespace ostrel {

namespace {

using Addrs = std::vector<std::uint32_t>;

// No function owns the block (addresses are 24-bit).
constexpr std::uint32_t NO_OWNER = 0xFFFFFFFF;

void sort_unique(Addrs& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool holds(const Addrs& sorted, std::uint32_t a) { return std::binary_search(sorted.begin(), sorted.end(), a); }

// The decoded roots, and every decoded target of a call or a dispatch. A
// root that did not decode is reported once per time it is listed.
Addrs collect_entries(const Discovery& d, const std::vector<std::uint32_t>& roots,
                      std::vector<Diagnostic>& diagnostics) {
    Addrs entries;
    for (std::uint32_t r : roots) {
        if (d.instrs.contains(r))
            entries.push_back(r);
        else
            diagnostics.push_back(MissingTarget{r, r});
    }
    for (const auto& [at, edges] : d.edges)
        for (const Edge& e : edges)
            if ((e.kind == EdgeKind::Call || e.kind == EdgeKind::Dispatch) && d.instrs.contains(e.to))
                entries.push_back(e.to);
    sort_unique(entries);
    return entries;
}

// Where blocks start: the entries, every decoded edge target, the decoded
// instruction after a conditional branch, and every decoded instruction that
// two or more fall-throughs lead to (else two runs would share its tail).
Addrs collect_leaders(const Discovery& d, const Addrs& entries) {
    Addrs leaders = entries;
    for (const auto& [at, edges] : d.edges)
        for (const Edge& e : edges)
            if (d.instrs.contains(e.to)) leaders.push_back(e.to);
    Addrs fallen;
    fallen.reserve(d.fallthrough.size());
    for (const auto& [at, next] : d.fallthrough) {
        fallen.push_back(next);
        if (d.instrs.at(at).flow().kind == FlowKind::Branch && d.instrs.contains(next)) leaders.push_back(next);
    }
    std::sort(fallen.begin(), fallen.end());
    for (std::size_t i = 1; i < fallen.size(); ++i)
        if (fallen[i] == fallen[i - 1] && d.instrs.contains(fallen[i])) leaders.push_back(fallen[i]);
    sort_unique(leaders);
    return leaders;
}

Block build_block(const Discovery& d, std::uint32_t start, const Addrs& leaders,
                  std::vector<Diagnostic>& diagnostics) {
    Block b;
    b.start = start;
    bool dispatches = false;
    for (std::uint32_t cur = start;;) {
        b.instrs.push_back(cur);
        const FlowKind flow = d.instrs.at(cur).flow().kind;
        auto next = d.fallthrough.find(cur);
        const bool falls = next != d.fallthrough.end();
        if (auto found = d.edges.find(cur); found != d.edges.end()) {
            const SortedRange<Edge> edges = (*found).second;  // a view into the Discovery
            for (const Edge& e : edges) {
                if (!d.instrs.contains(e.to)) {
                    diagnostics.push_back(MissingTarget{start, e.to});
                    continue;
                }
                switch (e.kind) {
                case EdgeKind::Branch:
                    b.succs.emplace_back(e.to, SuccKind::Branch);
                    break;
                case EdgeKind::Jump:
                    b.succs.emplace_back(e.to, SuccKind::Jump);
                    break;
                case EdgeKind::Call:
                    b.calls.push_back(e.to);
                    break;
                case EdgeKind::Dispatch:
                    // A dispatch that comes back to the next instruction
                    // calls each target; one that does not jumps to it.
                    if (falls) {
                        b.calls.push_back(e.to);
                    } else {
                        b.succs.emplace_back(e.to, SuccKind::Dispatch);
                        dispatches = true;
                    }
                    break;
                }
            }
        }
        if (flow == FlowKind::Return && !dispatches) b.ret = true;
        if (!falls) break;
        const std::uint32_t ft = next->second;
        if (!d.instrs.contains(ft)) {
            diagnostics.push_back(MissingTarget{start, ft});
            break;
        }
        if (flow == FlowKind::Branch || holds(leaders, ft)) {
            b.succs.emplace_back(ft, SuccKind::Fall);
            break;
        }
        // No loop: an instruction that two fall-throughs reach is a leader,
        // so a chain meets one (its own start at the latest) before it closes.
        cur = ft;
    }
    std::sort(b.succs.begin(), b.succs.end());
    b.succs.erase(std::unique(b.succs.begin(), b.succs.end()), b.succs.end());
    sort_unique(b.calls);
    return b;
}

}  // namespace

std::uint32_t Block::end() const {
    if (instrs.empty()) std::abort();
    return instrs.back();
}

Graph Graph::build(const Discovery& d, const std::vector<std::uint32_t>& roots) {
    Graph g;
    const Addrs entries = collect_entries(d, roots, g.diagnostics);
    const Addrs leaders = collect_leaders(d, entries);

    g.blocks.reserve(leaders.size());
    for (std::uint32_t start : leaders) g.blocks.push_back(start, build_block(d, start, leaders, g.diagnostics));

    // Functions by ascending entry: a block that several reach belongs to the
    // lowest, and the others are told so once each.
    std::vector<std::uint32_t> owner(g.blocks.size(), NO_OWNER);
    auto index_of = [&](std::uint32_t start) {
        auto it = g.blocks.find(start);
        if (it == g.blocks.end()) std::abort();  // successors are leaders
        return static_cast<std::size_t>(it - g.blocks.begin());
    };
    g.functions.reserve(entries.size());
    Addrs stack;
    for (std::uint32_t entry : entries) {
        Function f;
        f.entry = entry;
        std::set<std::uint32_t> reported;
        stack.assign(1, entry);
        while (!stack.empty()) {
            const std::uint32_t at = stack.back();
            stack.pop_back();
            const std::size_t i = index_of(at);
            if (owner[i] != NO_OWNER) {
                if (owner[i] != entry && reported.insert(at).second)
                    g.diagnostics.push_back(SharedBlock{at, owner[i], entry});
                continue;
            }
            owner[i] = entry;
            f.blocks.insert(at);
            const Block& b = (g.blocks.begin() + static_cast<std::ptrdiff_t>(i))->second;
            f.calls.insert(b.calls.begin(), b.calls.end());
            if (b.ret) ++f.returns;
            for (const auto& [to, kind] : b.succs) {
                if (to != entry && holds(entries, to))
                    f.tail_calls.insert(to);
                else
                    stack.push_back(to);
            }
        }
        g.functions.push_back(entry, std::move(f));
    }

    std::size_t i = 0;
    for (const auto& [start, b] : g.blocks) {
        if (owner[i] != NO_OWNER) g.block_owner.push_back(start, owner[i]);
        ++i;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
    for (const auto& [start, b] : g.blocks)
        for (std::uint32_t a : b.instrs) placed.emplace_back(a, start);
    std::sort(placed.begin(), placed.end());
    g.instr_block_.reserve(placed.size());
    for (const auto& [a, start] : placed) g.instr_block_.push_back(a, start);  // one block per instruction
    return g;
}

const Block* Graph::block_at(std::uint32_t addr) const {
    auto it = instr_block_.find(addr);
    return it == instr_block_.end() ? nullptr : &blocks.at(it->second);
}

const Function* Graph::function_at(std::uint32_t addr) const {
    const Block* b = block_at(addr);
    if (!b) return nullptr;
    auto owner = block_owner.find(b->start);
    if (owner == block_owner.end()) return nullptr;
    auto f = functions.find(owner->second);
    return f == functions.end() ? nullptr : &f->second;
}

namespace graph {

std::string_view succ_kind_name(SuccKind kind) {
    switch (kind) {
    case SuccKind::Fall:
        return "Fall";
    case SuccKind::Branch:
        return "Branch";
    case SuccKind::Jump:
        return "Jump";
    case SuccKind::Dispatch:
        return "Dispatch";
    }
    return "";
}

}  // namespace graph
}  // namespace ostrel
