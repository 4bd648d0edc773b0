#include "graph.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

// Marks an absent address or index (addresses are 24-bit).
constexpr std::uint32_t NONE = 0xFFFFFFFF;

// The set bits of a word. std::popcount is a library call when the build
// does not assume a processor with the instruction, and the graph counts
// bits for every lookup of an address.
constexpr std::uint32_t ones(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555ULL;
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

// The discovered instructions by position in `Discovery::instrs`, with what
// the graph asks of each. A game has millions of instructions and the graph
// asks about each several times, so an address is turned into its position
// with a bit per address of the 24-bit space and running counts, not with a
// search.
class Instrs {
public:
    explicit Instrs(const Discovery& d)
        : d_(d), bits_(new std::uint64_t[WORDS]()), before_(new std::uint32_t[WORDS]) {
        for (const auto& [a, ins] : d.instrs) bits_[a >> 6] |= std::uint64_t{1} << (a & 63);
        std::uint32_t n = 0;
        for (std::size_t w = 0; w < WORDS; ++w) {
            before_[w] = n;
            n += ones(bits_[w]);
        }
        // Fall-throughs and edges by position: every address that has one is
        // a discovered instruction.
        fallthrough_.assign(d.instrs.size(), NONE);
        for (const auto& [a, next] : d.fallthrough) fallthrough_[at(a)] = next;
        edge_slot_.assign(d.instrs.size(), NONE);
        edges_.reserve(d.edges.size());
        for (const auto& [a, es] : d.edges) {
            edge_slot_[at(a)] = static_cast<std::uint32_t>(edges_.size());
            edges_.push_back(es);
        }
    }

    std::size_t size() const { return fallthrough_.size(); }

    // The position of a discovered instruction, or NONE.
    std::uint32_t find(std::uint32_t a) const {
        if (a > 0xFFFFFF) return NONE;
        const std::uint64_t word = bits_[a >> 6], bit = std::uint64_t{1} << (a & 63);
        if (!(word & bit)) return NONE;
        return before_[a >> 6] + ones(word & (bit - 1));
    }
    bool contains(std::uint32_t a) const { return find(a) != NONE; }
    // The position of an address that must be a discovered instruction.
    std::uint32_t at(std::uint32_t a) const {
        const std::uint32_t i = find(a);
        if (i == NONE) std::abort();  // discovery broke its own invariant
        return i;
    }

    std::uint32_t addr(std::uint32_t i) const { return item(i).first; }
    FlowKind flow(std::uint32_t i) const { return item(i).second.flow().kind; }
    // The recorded fall-through, or NONE.
    std::uint32_t fallthrough(std::uint32_t i) const { return fallthrough_[i]; }
    SortedRange<Edge> edges(std::uint32_t i) const {
        return edge_slot_[i] == NONE ? SortedRange<Edge>() : edges_[edge_slot_[i]];
    }

private:
    static constexpr std::size_t WORDS = (std::size_t{1} << 24) / 64;

    const std::pair<std::uint32_t, Instr>& item(std::uint32_t i) const {
        return *(d_.instrs.begin() + static_cast<std::ptrdiff_t>(i));
    }

    const Discovery& d_;
    std::unique_ptr<std::uint64_t[]> bits_;    // one per address: discovered
    std::unique_ptr<std::uint32_t[]> before_;  // discovered addresses below each word
    std::vector<std::uint32_t> fallthrough_;
    std::vector<std::uint32_t> edge_slot_;  // into edges_
    std::vector<SortedRange<Edge>> edges_;
};

// The decoded roots, and every decoded target of a call or a dispatch. A
// root that did not decode is reported once per time it is listed.
std::vector<bool> collect_entries(const Instrs& ins, const std::vector<std::uint32_t>& roots,
                                  std::vector<Diagnostic>& diagnostics) {
    std::vector<bool> entry(ins.size());
    for (std::uint32_t r : roots) {
        const std::uint32_t i = ins.find(r);
        if (i != NONE)
            entry[i] = true;
        else
            diagnostics.push_back(MissingTarget{r, r});
    }
    for (std::uint32_t i = 0; i < ins.size(); ++i)
        for (const Edge& e : ins.edges(i))
            if (e.kind == EdgeKind::Call || e.kind == EdgeKind::Dispatch)
                if (const std::uint32_t t = ins.find(e.to); t != NONE) entry[t] = true;
    return entry;
}

// Where blocks start: the entries, every decoded edge target, the decoded
// instruction after a conditional branch, and every decoded instruction that
// two or more fall-throughs lead to (else two runs would share its tail).
std::vector<bool> collect_leaders(const Instrs& ins, const std::vector<bool>& entry) {
    std::vector<bool> leader = entry;
    std::vector<std::uint8_t> fallen_into(ins.size());  // counts up to 2
    for (std::uint32_t i = 0; i < ins.size(); ++i) {
        for (const Edge& e : ins.edges(i))
            if (const std::uint32_t t = ins.find(e.to); t != NONE) leader[t] = true;
        const std::uint32_t next = ins.fallthrough(i);
        if (next == NONE) continue;
        const std::uint32_t t = ins.find(next);
        if (t == NONE) continue;
        if (ins.flow(i) == FlowKind::Branch || fallen_into[t] > 0) leader[t] = true;
        fallen_into[t] = 1;
    }
    return leader;
}

// The block from the leader at position `first`; `placed` gets its start at
// the position of each of its instructions. `chain` is room to work in.
Block build_block(const Instrs& ins, std::uint32_t first, const std::vector<bool>& leader,
                  std::vector<std::uint32_t>& placed, std::vector<std::uint32_t>& chain,
                  std::vector<Diagnostic>& diagnostics) {
    Block b;
    b.start = ins.addr(first);
    bool dispatches = false;
    chain.clear();
    for (std::uint32_t cur = first;;) {
        chain.push_back(ins.addr(cur));
        placed[cur] = b.start;
        const FlowKind flow = ins.flow(cur);
        const std::uint32_t next = ins.fallthrough(cur);
        for (const Edge& e : ins.edges(cur)) {
            if (!ins.contains(e.to)) {
                diagnostics.push_back(MissingTarget{b.start, e.to});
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
                // A dispatch that comes back to the next instruction calls
                // each target; one that does not jumps to it.
                if (next != NONE) {
                    b.calls.push_back(e.to);
                } else {
                    b.succs.emplace_back(e.to, SuccKind::Dispatch);
                    dispatches = true;
                }
                break;
            }
        }
        if (flow == FlowKind::Return && !dispatches) b.ret = true;
        if (next == NONE) break;
        const std::uint32_t t = ins.find(next);
        if (t == NONE) {
            diagnostics.push_back(MissingTarget{b.start, next});
            break;
        }
        if (flow == FlowKind::Branch || leader[t]) {
            b.succs.emplace_back(next, SuccKind::Fall);
            break;
        }
        // No loop: an instruction that two fall-throughs reach is a leader,
        // so a chain meets one (its own start at the latest) before it closes.
        cur = t;
    }
    b.instrs.assign(chain.begin(), chain.end());  // one allocation of the right size
    std::sort(b.succs.begin(), b.succs.end());
    b.succs.erase(std::unique(b.succs.begin(), b.succs.end()), b.succs.end());
    std::sort(b.calls.begin(), b.calls.end());
    b.calls.erase(std::unique(b.calls.begin(), b.calls.end()), b.calls.end());
    return b;
}

}  // namespace

std::uint32_t Block::end() const {
    if (instrs.empty()) std::abort();
    return instrs.back();
}

Graph Graph::build(const Discovery& d, const std::vector<std::uint32_t>& roots) {
    Graph g;
    const Instrs ins(d);
    const std::vector<bool> entry = collect_entries(ins, roots, g.diagnostics);
    const std::vector<bool> leader = collect_leaders(ins, entry);

    std::vector<std::uint32_t> placed(ins.size(), NONE);  // block start of each instruction
    std::vector<std::uint32_t> block_of(ins.size(), NONE);  // index in blocks of each leader
    std::vector<std::uint32_t> chain;
    g.blocks.reserve(static_cast<std::size_t>(std::count(leader.begin(), leader.end(), true)));
    for (std::uint32_t i = 0; i < ins.size(); ++i) {
        if (!leader[i]) continue;
        block_of[i] = static_cast<std::uint32_t>(g.blocks.size());
        g.blocks.push_back(ins.addr(i), build_block(ins, i, leader, placed, chain, g.diagnostics));
    }

    // Functions by ascending entry: a block that several reach belongs to the
    // lowest, and the others are told so once each.
    std::vector<std::uint32_t> owner(g.blocks.size(), NONE);
    std::vector<std::uint32_t> stack;
    g.functions.reserve(static_cast<std::size_t>(std::count(entry.begin(), entry.end(), true)));
    for (std::uint32_t e = 0; e < ins.size(); ++e) {
        if (!entry[e]) continue;
        Function f;
        f.entry = ins.addr(e);
        std::set<std::uint32_t> reported;
        stack.assign(1, f.entry);
        while (!stack.empty()) {
            const std::uint32_t at = stack.back();
            stack.pop_back();
            const std::uint32_t bi = block_of[ins.at(at)];  // successors are leaders
            if (owner[bi] != NONE) {
                if (owner[bi] != f.entry && reported.insert(at).second)
                    g.diagnostics.push_back(SharedBlock{at, owner[bi], f.entry});
                continue;
            }
            owner[bi] = f.entry;
            f.blocks.insert(at);
            const Block& b = (g.blocks.begin() + static_cast<std::ptrdiff_t>(bi))->second;
            f.calls.insert(b.calls.begin(), b.calls.end());
            if (b.ret) ++f.returns;
            for (const auto& [to, kind] : b.succs) {
                if (to != f.entry && entry[ins.at(to)])
                    f.tail_calls.insert(to);
                else
                    stack.push_back(to);
            }
        }
        g.functions.push_back(f.entry, std::move(f));
    }

    g.block_owner.reserve(owner.size() - static_cast<std::size_t>(std::count(owner.begin(), owner.end(), NONE)));
    for (std::size_t bi = 0; bi < owner.size(); ++bi)
        if (owner[bi] != NONE) g.block_owner.push_back((g.blocks.begin() + static_cast<std::ptrdiff_t>(bi))->first, owner[bi]);
    g.instr_block_.reserve(ins.size() - static_cast<std::size_t>(std::count(placed.begin(), placed.end(), NONE)));
    for (std::uint32_t i = 0; i < ins.size(); ++i)
        if (placed[i] != NONE) g.instr_block_.push_back(ins.addr(i), placed[i]);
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
