#include "discover.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include <fmt/format.h>

#include "common/flat_hash.hpp"

namespace ostrel::discover {

namespace {

using config::Config;

// Width pairs as two bits, numbered in their order: (16,16) (16,8) (8,16) (8,8).
constexpr std::uint8_t code_of(Flags f) { return static_cast<std::uint8_t>((f.m ? 2 : 0) | (f.x ? 1 : 0)); }
constexpr Flags flags_of(unsigned code) { return Flags{(code & 2) != 0, (code & 1) != 0}; }

constexpr std::uint64_t pow5(std::size_t n) {
    std::uint64_t v = 1;
    for (std::size_t i = 0; i < n; ++i) v *= 5;
    return v;
}

// The abstract stack, packed so that a whole path state is a fixed-size key:
// one base-5 digit per byte, the top least significant. Digits 0 to 3 are the
// widths a PHP saved (by code_of), 4 any other byte; so digit order is item
// order.
struct Stack {
    static constexpr std::uint8_t OTHER = 4;
    static constexpr std::uint64_t KEEP = pow5(MAX_STACK);  // 5^24 < 2^56

    std::uint64_t v = 0;
    std::uint8_t len = 0;

    bool operator==(const Stack&) const = default;

    // At most two pushes before trim(): v stays below 5^26 < 2^64.
    void push(std::uint8_t digit) {
        v = v * 5 + digit;
        ++len;
    }
    // Drops the oldest items beyond MAX_STACK.
    void trim() {
        if (len > MAX_STACK) {
            v %= KEEP;
            len = static_cast<std::uint8_t>(MAX_STACK);
        }
    }
    std::optional<std::uint8_t> pop() {
        if (len == 0) return std::nullopt;
        auto digit = static_cast<std::uint8_t>(v % 5);
        v /= 5;
        --len;
        return digit;
    }
    std::uint64_t packed() const { return v | static_cast<std::uint64_t>(len) << 56; }
};

// Item by item from the oldest; a stack that begins a longer one comes first.
std::strong_ordering compare(const Stack& a, const Stack& b) {
    const std::uint8_t k = std::min(a.len, b.len);
    const std::uint64_t pa = a.v / pow5(a.len - k), pb = b.v / pow5(b.len - k);
    if (pa != pb) return pa <=> pb;
    return a.len <=> b.len;
}

// A function context: entry address and entry widths.
struct Ctx {
    std::uint32_t addr = 0;
    Flags f;
    auto operator<=>(const Ctx&) const = default;
    std::uint32_t key() const { return addr | static_cast<std::uint32_t>(code_of(f)) << 24; }
};

struct Path {
    std::uint32_t addr = 0;
    Flags f;
    Stack stack;
    Ctx ctx;
    // The instruction and widths this path continues from, if any.
    bool has_from = false;
    std::uint32_t from_addr = 0;
    Flags from_f;
};

// What a caller does once its callee returns: go on at `ret`.
struct Cont {
    std::uint32_t site = 0;
    Flags before;
    std::uint32_t ret = 0;
    Stack stack;
    Ctx ctx;

    bool operator==(const Cont&) const = default;
    std::strong_ordering operator<=>(const Cont& o) const {
        if (auto c = site <=> o.site; c != 0) return c;
        if (auto c = before <=> o.before; c != 0) return c;
        if (auto c = ret <=> o.ret; c != 0) return c;
        if (auto c = compare(stack, o.stack); c != 0) return c;
        return ctx <=> o.ctx;
    }

    Path resume(Flags f) const { return Path{ret, f, stack, ctx, true, site, before}; }
};

struct StateKey {
    std::uint64_t a = 0, b = 0;
    bool operator==(const StateKey&) const = default;
};

struct StateHash {
    std::uint64_t operator()(const StateKey& k) const { return mix64(k.a ^ mix64(k.b)); }
};
struct IntHash {
    std::uint64_t operator()(std::uint64_t k) const { return mix64(k); }
};

// The whole identity of a path: address, widths, stack and context.
StateKey state_key(std::uint32_t addr, Flags f, const Stack& stack, const Ctx& ctx) {
    return {stack.packed(), static_cast<std::uint64_t>(addr) | static_cast<std::uint64_t>(code_of(f)) << 24 |
                                static_cast<std::uint64_t>(ctx.key()) << 26};
}

// One reached address. Its instruction is decoded again at the end from the
// widths of the first path that decoded it, which keeps this record small.
struct AddrInfo {
    std::uint32_t fall = 0;
    std::uint8_t mask = 0;  // bit code_of(f) for every f it was reached with
    std::uint8_t first = 0;
    std::uint8_t decoded = NONE;
    bool has_fall = false;
    static constexpr std::uint8_t NONE = 0xFF;
};

// What a profile says of an address, looked up once per instruction.
enum Mark : std::uint8_t { NOT_CODE = 1, ASSUME = 2, TABLE = 4, HELPER = 8, NO_RETURN = 16, HELPER_EXIT = 32 };

bool one_of(std::string_view m, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), m) != names.end();
}

bool is_push(std::string_view m) {
    return one_of(m, {"PHP", "PHA", "PHX", "PHY", "PHB", "PHD", "PHK", "PEA", "PEI", "PER"});
}

class Walker {
public:
    Walker(const Rom& rom, const Config& cfg, std::size_t max_states) : rom_(rom), cfg_(cfg), max_states_(max_states) {
        auto mark = [&](std::uint32_t a, Mark m) { *marks_.insert(a).first |= m; };
        for (std::uint32_t a : cfg.not_code) mark(a, NOT_CODE);
        for (const auto& [a, f] : cfg.assume) mark(a, ASSUME);
        for (const auto& [a, t] : cfg.tables) mark(a, TABLE);
        for (const auto& [a, h] : cfg.inline_helpers) mark(a, HELPER);
        for (std::uint32_t a : cfg.no_return) mark(a, NO_RETURN);
        for (std::uint32_t a : cfg.helper_exits) mark(a, HELPER_EXIT);
    }

    Result<Discovery> run(const std::vector<Root>& roots) {
        for (const auto& [addr, f] : roots) {
            const std::uint32_t a = addr & 0xFFFFFF;
            work_.push_back(Path{a, f, {}, Ctx{a, f}, false, 0, {}});
        }
        for (;;) {
            while (!work_.empty()) {
                Path p = work_.back();
                work_.pop_back();
                walk(p);
                if (stopped_) return err(fmt::format("discovery stopped: more than {} path states", max_states_));
            }
            if (!calls_without_return()) break;
        }
        finish();
        return std::move(out_);
    }

private:
    std::uint8_t marks(std::uint32_t addr) const {
        const std::uint8_t* m = marks_.find(addr);
        return m ? *m : 0;
    }

    void edge(std::uint32_t from, std::uint32_t to, EdgeKind kind) {
        const std::uint64_t k = static_cast<std::uint64_t>(from) << 26 | static_cast<std::uint64_t>(to) << 2 |
                                static_cast<std::uint64_t>(kind);
        if (edges_.insert(k)) add_edge(out_, cfg_, from, to, kind);
    }

    void transition(std::uint32_t from, Flags ff, std::uint32_t to, Flags tf) {
        transitions_.insert(static_cast<std::uint64_t>(from) << 28 | static_cast<std::uint64_t>(code_of(ff)) << 26 |
                            static_cast<std::uint64_t>(to) << 2 | code_of(tf));
    }

    // A path that continues the same function.
    void here(std::uint32_t target, Flags nf, const Stack& stack, const Ctx& ctx, std::uint32_t addr, Flags f) {
        work_.push_back(Path{target, nf, stack, ctx, true, addr, f});
    }
    // The entry of a called function.
    void callee(std::uint32_t target, Flags nf) { work_.push_back(Path{target, nf, {}, Ctx{target, nf}, false, 0, {}}); }

    void add_return(const Ctx& ctx, Flags f) {
        std::uint8_t& mask = *returns_.insert(ctx.key()).first;
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << code_of(f));
        if (mask & bit) return;
        if (mask == 0) pending_.erase(ctx);
        mask |= bit;
        if (const std::set<Cont>* conts = conts_.find(ctx.key()))
            for (const Cont& c : *conts) work_.push_back(c.resume(f));
    }

    void subscribe(const Ctx& callee_ctx, const Cont& c) {
        if (!conts_.insert(callee_ctx.key()).first->insert(c).second) return;
        const std::uint8_t* r = returns_.find(callee_ctx.key());
        const std::uint8_t mask = r ? *r : 0;
        for (unsigned code = 0; code < 4; ++code)
            if (mask & (1u << code)) work_.push_back(c.resume(flags_of(code)));
        // Waits for a return; the phase of calls without return releases it
        // if none comes.
        if (mask == 0) pending_[callee_ctx].insert(c);
    }

    // The continuations whose callee returns nothing, resumed with the widths
    // from before their call. False when there were none.
    bool calls_without_return() {
        if (pending_.empty()) return false;
        std::map<Ctx, std::set<Cont>> pending = std::move(pending_);
        pending_.clear();
        for (const auto& [ctx, conts] : pending)
            for (const Cont& c : conts) {
                out_.calls_without_return.insert(c.site);
                work_.push_back(c.resume(c.before));
            }
        return true;
    }

    void stack_step(const Instr& ins, std::uint32_t addr, Flags f, Stack& stack, Flags& nf) {
        const std::string_view m = ins.mnemonic;
        if (m[0] != 'P') return;
        if (is_push(m)) {
            const std::uint8_t digit = m == "PHP" ? code_of(f) : Stack::OTHER;
            for (std::size_t i = stack_bytes(m, f); i > 0; --i) stack.push(digit);
            out_.max_stack = std::max<std::size_t>(out_.max_stack, stack.len);
            stack.trim();
        } else if (m == "PLP") {
            auto top = stack.pop();
            if (top && *top != Stack::OTHER)
                nf = flags_of(*top);
            else
                out_.untracked_plp.insert(addr);
        } else if (one_of(m, {"PLA", "PLX", "PLY", "PLB", "PLD"})) {
            for (std::size_t i = stack_bytes(m, f); i > 0; --i) stack.pop();
        }
    }

    void walk(const Path& start) {
        std::uint32_t addr = start.addr;
        Flags f = start.f;
        Stack stack = start.stack;
        const Ctx ctx = start.ctx;
        bool has_prev = start.has_from;
        std::uint32_t prev_addr = start.from_addr;
        Flags prev_f = start.from_f;
        for (;;) {
            const std::uint8_t mk = marks(addr);
            if (mk & NOT_CODE) return;
            if (mk & ASSUME) f = cfg_.assume.at(addr);
            // Before the test of seen: every way into an address counts.
            if (has_prev) {
                transition(prev_addr, prev_f, addr, f);
                has_prev = false;
            }
            if (!seen_.insert(state_key(addr, f, stack, ctx))) return;
            if (seen_.size() > max_states_) {
                stopped_ = true;
                return;
            }
            AddrInfo& info = *addrs_.insert(addr).first;
            if (info.mask == 0) info.first = code_of(f);
            info.mask = static_cast<std::uint8_t>(info.mask | 1u << code_of(f));
            const std::optional<Instr> ins = disasm::decode(rom_, addr, f);
            if (!ins) return;
            if (info.decoded == AddrInfo::NONE) info.decoded = code_of(f);

            const std::uint32_t after = next_addr(addr, ins->len);
            Flags nf = ins->next_flags(f);
            stack_step(*ins, addr, f, stack, nf);

            called_.clear();
            bool stop = false;
            const Flow flow = ins->flow();
            switch (flow.kind) {
            case FlowKind::Branch:
                edge(addr, flow.target, EdgeKind::Branch);
                here(flow.target, nf, stack, ctx, addr, f);
                break;
            case FlowKind::Call:
                edge(addr, flow.target, EdgeKind::Call);
                callee(flow.target, nf);
                if (marks(flow.target) & NO_RETURN)
                    stop = true;
                else
                    called_.push_back(flow.target);
                break;
            case FlowKind::Jump:
                edge(addr, flow.target, EdgeKind::Jump);
                here(flow.target, nf, stack, ctx, addr, f);
                stop = true;
                break;
            case FlowKind::Return:
                add_return(ctx, nf);
                stop = true;
                break;
            case FlowKind::Stop:
                stop = true;
                break;
            case FlowKind::IndirectJump:
                out_.unresolved.insert(addr);
                stop = true;
                break;
            case FlowKind::IndirectCall:
                out_.unresolved.insert(addr);
                break;
            case FlowKind::Next:
                break;
            }
            if (stop) return;

            const std::uint32_t next = after;
            AddrInfo& again = *addrs_.find(addr);
            again.fall = next;
            again.has_fall = true;
            if (!called_.empty()) {
                const Cont c{addr, nf, next, stack, ctx};
                for (std::uint32_t t : called_) subscribe(Ctx{t, nf}, c);
                return;
            }
            has_prev = true;
            prev_addr = addr;
            prev_f = f;
            addr = next;
            f = nf;
        }
    }

    // The result maps, built in address order from the working tables.
    void finish() {
        std::vector<std::pair<std::uint32_t, AddrInfo>> reached;
        reached.reserve(addrs_.size());
        addrs_.for_each([&](std::uint32_t a, const AddrInfo& info) { reached.emplace_back(a, info); });
        std::sort(reached.begin(), reached.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [a, info] : reached) {
            out_.flags.emplace_hint(out_.flags.end(), a, flags_of(info.first));
            if (std::popcount(info.mask) > 1) {
                std::set<Flags> all;
                for (unsigned code = 0; code < 4; ++code)
                    if (info.mask & (1u << code)) all.insert(all.end(), flags_of(code));
                out_.flag_conflicts.emplace_hint(out_.flag_conflicts.end(), a, std::move(all));
            }
            if (info.decoded != AddrInfo::NONE)
                out_.instrs.emplace_hint(out_.instrs.end(), a, *disasm::decode(rom_, a, flags_of(info.decoded)));
            if (info.has_fall) out_.fallthrough.emplace_hint(out_.fallthrough.end(), a, info.fall);
        }

        std::vector<std::uint64_t> trans;
        trans.reserve(transitions_.size());
        transitions_.for_each([&](std::uint64_t t) { trans.push_back(t); });
        std::sort(trans.begin(), trans.end());
        auto at = [](std::uint64_t v) {
            return AddrFlags{static_cast<std::uint32_t>(v >> 2) & 0xFFFFFF, flags_of(v & 3)};
        };
        auto group = out_.transitions.end();
        std::uint64_t group_key = ~0ULL;
        for (std::uint64_t t : trans) {
            if (t >> 26 != group_key) {
                group_key = t >> 26;
                group = out_.transitions.emplace_hint(out_.transitions.end(), at(group_key), std::set<AddrFlags>{});
            }
            group->second.insert(group->second.end(), at(t));
        }
    }

    const Rom& rom_;
    const Config& cfg_;
    const std::size_t max_states_;
    Discovery out_;
    bool stopped_ = false;

    FlatMap<std::uint32_t, std::uint8_t, IntHash> marks_;
    std::vector<Path> work_;
    FlatSet<StateKey, StateHash> seen_;
    FlatMap<std::uint32_t, AddrInfo, IntHash> addrs_;
    FlatSet<std::uint64_t, IntHash> transitions_;
    FlatSet<std::uint64_t, IntHash> edges_;
    // Return summaries and waiting continuations by callee context.
    FlatMap<std::uint32_t, std::uint8_t, IntHash> returns_;
    FlatMap<std::uint32_t, std::set<Cont>, IntHash> conts_;
    // Continuations whose callee has returned nothing so far and that were
    // not yet continued without a return: the index that keeps that phase
    // linear.
    std::map<Ctx, std::set<Cont>> pending_;
    std::vector<std::uint32_t> called_;
};

}  // namespace

Result<Discovery> discover(const Rom& rom, const Config& cfg, const std::vector<Root>& roots, std::size_t max_states) {
    return Walker(rom, cfg, max_states).run(roots);
}

void add_edge(Discovery& out, const Config& cfg, std::uint32_t from, std::uint32_t to, EdgeKind kind) {
    if (cfg.not_code.contains(to)) return;
    out.edges[from].insert(Edge{to, kind});
}

std::size_t stack_bytes(std::string_view mnemonic, Flags f) {
    if (mnemonic == "PHA" || mnemonic == "PLA") return f.m ? 1 : 2;
    if (one_of(mnemonic, {"PHX", "PLX", "PHY", "PLY"})) return f.x ? 1 : 2;
    if (one_of(mnemonic, {"PHD", "PLD", "PEA", "PEI", "PER"})) return 2;
    return 1;
}

}  // namespace ostrel::discover
