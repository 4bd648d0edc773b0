#include "discover.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/flat_hash.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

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

// A call to an inline helper that has an exit: its targets wait for the
// widths at the exit.
struct Deferred {
    std::uint32_t helper = 0;
    std::vector<std::uint32_t> targets;
    Flags f;  // at the call, for when the exit is never reached
    Stack stack;
    Ctx ctx;
    std::uint8_t started = 0;  // bit code_of(w) once the targets ran with w
};

struct StateKey {
    std::uint64_t a = 0, b = 0;
    bool operator==(const StateKey&) const = default;
};

// Free slots of the working tables: no context or packed key reaches these
// values.
constexpr std::uint32_t NO_ADDR = 0xFFFFFFFF;
constexpr StateKey NO_STATE{~0ULL, ~0ULL};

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
    // The first path state walked here, without the address: most addresses
    // see only one, so the table of states seldom needs a probe. `rest` is
    // NO_REST until then.
    std::uint32_t stack_lo = 0, stack_hi = 0;
    std::uint32_t rest = NO_REST;
    static constexpr std::uint8_t NONE = 0xFF;
    static constexpr std::uint32_t NO_REST = 0xFFFFFFFF;  // a rest has 28 bits
};

// A record per address of the 24-bit space, kept in pages that are made when
// first written: the walk goes mostly on to nearby addresses, a lookup is an
// index instead of a hash probe, and the pages list the addresses in order.
template <class T>
class AddrTable {
public:
    static constexpr unsigned PAGE_BITS = 12;
    static constexpr std::uint32_t PAGE = 1u << PAGE_BITS;

    AddrTable() : pages_(std::size_t{1} << (24 - PAGE_BITS)) {}

    // The record of a 24-bit address, made as T{} when its page is new.
    T& at(std::uint32_t addr) {
        if (addr > 0xFFFFFF) std::abort();  // every address is built 24-bit
        std::unique_ptr<T[]>& page = pages_[addr >> PAGE_BITS];
        if (!page) page = std::make_unique<T[]>(PAGE);
        return page[addr & (PAGE - 1)];
    }
    // The record, or nothing when its page was never made.
    const T* find(std::uint32_t addr) const {
        if (addr > 0xFFFFFF) return nullptr;
        const std::unique_ptr<T[]>& page = pages_[addr >> PAGE_BITS];
        return page ? &page[addr & (PAGE - 1)] : nullptr;
    }
    // Calls f(addr, record) for every record of every page, in address order.
    template <class F>
    void for_each(F&& f) const {
        for (std::uint32_t p = 0; p < pages_.size(); ++p)
            if (pages_[p])
                for (std::uint32_t i = 0; i < PAGE; ++i) f(p << PAGE_BITS | i, pages_[p][i]);
    }

private:
    std::vector<std::unique_ptr<T[]>> pages_;
};

// Sorts keys by their low `bits` bits (the others are zero), eleven bits a
// pass, through a buffer as large as the keys.
void radix_sort(std::vector<std::uint64_t>& keys, unsigned bits) {
    constexpr unsigned DIGIT = 11;
    constexpr std::size_t BUCKETS = std::size_t{1} << DIGIT;
    std::vector<std::uint64_t> other(keys.size());
    std::vector<std::size_t> start(BUCKETS);
    for (unsigned shift = 0; shift < bits; shift += DIGIT) {
        std::fill(start.begin(), start.end(), 0);
        for (std::uint64_t k : keys) ++start[(k >> shift) & (BUCKETS - 1)];
        std::size_t sum = 0;
        for (std::size_t& n : start) sum += std::exchange(n, sum);
        for (std::uint64_t k : keys) other[start[(k >> shift) & (BUCKETS - 1)]++] = k;
        keys.swap(other);
    }
}

// A set of keys gathered by appending: an insertion is a write at the end of
// a list, not a probe at a random place of a large table. The repeats go
// whenever the list has doubled since they last went, and at the end.
class KeyLog {
public:
    void insert(std::uint64_t key) {
        keys_.push_back(key);
        used_ |= key;
        if (keys_.size() >= limit_) compact();
    }
    // The distinct keys in ascending order; the log is left empty.
    std::vector<std::uint64_t> take_sorted() {
        compact();
        limit_ = MIN;
        return std::exchange(keys_, {});
    }

private:
    static constexpr std::size_t MIN = std::size_t{1} << 22;

    void compact() {
        radix_sort(keys_, static_cast<unsigned>(std::bit_width(used_)));
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        limit_ = std::max(MIN, 2 * keys_.size());
    }

    std::vector<std::uint64_t> keys_;
    std::uint64_t used_ = 0;  // every bit set in some key
    std::size_t limit_ = MIN;
};

// What a profile says of an address, looked up once per instruction.
enum Mark : std::uint8_t { NOT_CODE = 1, ASSUME = 2, TABLE = 4, HELPER = 8, NO_RETURN = 16, HELPER_EXIT = 32 };

// An internal invariant broken: no input can get here.
[[noreturn]] void broken(std::string_view what) {
    platform::write_stderr(what);
    platform::write_stderr("\n");
    std::abort();
}

bool one_of(std::string_view m, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), m) != names.end();
}

bool is_push(std::string_view m) {
    return one_of(m, {"PHP", "PHA", "PHX", "PHY", "PHB", "PHD", "PHK", "PEA", "PEI", "PER"});
}

enum class StackOp : std::uint8_t { None, Push, Plp, Pull };

// What the walk asks of every instruction, worked out once per opcode.
struct OpInfo {
    StackOp stack = StackOp::None;
    bool control = false;  // a flow other than Next
};

const std::array<OpInfo, 256>& op_info() {
    static const std::array<OpInfo, 256> table = [] {
        std::array<OpInfo, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            const opcodes::Opcode& row = opcodes::OPCODES[i];
            const std::string_view m = row.mnemonic;
            t[i].stack = is_push(m)                                       ? StackOp::Push
                         : m == "PLP"                                     ? StackOp::Plp
                         : one_of(m, {"PLA", "PLX", "PLY", "PLB", "PLD"}) ? StackOp::Pull
                                                                          : StackOp::None;
            const Instr ins{0, static_cast<std::uint8_t>(i), m, row.mode, 1, 0};
            t[i].control = ins.flow().kind != FlowKind::Next;
        }
        return t;
    }();
    return table;
}

class Walker {
public:
    Walker(const Rom& rom, const Config& cfg, std::size_t max_states) : rom_(rom), cfg_(cfg), max_states_(max_states) {
        // An address above 24 bits is never reached.
        auto mark = [&](std::uint32_t a, Mark m) {
            if (a <= 0xFFFFFF) marks_.at(a) |= m;
        };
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
            if (deferred_targets()) continue;
            if (!calls_without_return()) break;
        }
        exit_edges();
        // What the result no longer needs goes before it is built.
        seen_ = {};
        conts_ = {};
        work_ = {};
        finish();
        return std::move(out_);
    }

private:
    std::uint8_t marks(std::uint32_t addr) const {
        const std::uint8_t* m = marks_.find(addr);
        return m ? *m : 0;
    }

    // No edge leads into not-code: data a table points at is no node of the
    // graph.
    void edge(std::uint32_t from, std::uint32_t to, EdgeKind kind) {
        if (marks(to) & NOT_CODE) return;
        edges_.insert(static_cast<std::uint64_t>(from) << 26 | static_cast<std::uint64_t>(to) << 2 |
                      static_cast<std::uint64_t>(kind));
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

    // Whether the state is walked for the first time: the address's own
    // first state, else the table of the others.
    bool first_visit(AddrInfo& info, const StateKey& key) {
        const auto lo = static_cast<std::uint32_t>(key.a), hi = static_cast<std::uint32_t>(key.a >> 32);
        const auto rest = static_cast<std::uint32_t>(key.b >> 24);
        if (info.rest == AddrInfo::NO_REST) {
            info.stack_lo = lo;
            info.stack_hi = hi;
            info.rest = rest;
        } else if (info.stack_lo == lo && info.stack_hi == hi && info.rest == rest) {
            return false;
        } else if (!seen_.insert(key)) {
            return false;
        }
        ++states_;
        return true;
    }

    void stack_step(const Instr& ins, StackOp op, std::uint32_t addr, Flags f, Stack& stack, Flags& nf) {
        switch (op) {
        case StackOp::None:
            break;
        case StackOp::Push: {
            const std::uint8_t digit = opcodes::code(ins.mnemonic) == opcodes::code("PHP") ? code_of(f) : Stack::OTHER;
            for (std::size_t i = stack_bytes(ins.mnemonic, f); i > 0; --i) stack.push(digit);
            out_.max_stack = std::max<std::size_t>(out_.max_stack, stack.len);
            stack.trim();
            break;
        }
        case StackOp::Plp:
            if (auto top = stack.pop(); top && *top != Stack::OTHER)
                nf = flags_of(*top);
            else
                out_.untracked_plp.insert(addr);
            break;
        case StackOp::Pull:
            for (std::size_t i = stack_bytes(ins.mnemonic, f); i > 0; --i) stack.pop();
            break;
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
            AddrInfo& info = addrs_.at(addr);
            if (!first_visit(info, state_key(addr, f, stack, ctx))) return;
            if (states_ > max_states_) {
                stopped_ = true;
                return;
            }
            if (info.mask == 0) {
                info.first = code_of(f);
                ++reached_;
            }
            info.mask = static_cast<std::uint8_t>(info.mask | 1u << code_of(f));
            const std::optional<Instr> ins = disasm::decode(rom_, addr, f);
            if (!ins) return;
            if (info.decoded == AddrInfo::NONE) info.decoded = code_of(f);

            const std::uint32_t after = next_addr(addr, ins->len);
            Flags nf = ins->next_flags(f);
            const OpInfo& op = op_info()[ins->opcode];
            stack_step(*ins, op.stack, addr, f, stack, nf);
            const config::Table* table = (mk & TABLE) ? &cfg_.tables.at(addr) : nullptr;

            called_.clear();
            bool stop = false;
            const Flow flow = op.control ? ins->flow() : Flow{};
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
                // With a table it is a dispatch through pushed addresses.
                if (!table) add_return(ctx, nf);
                stop = true;
                break;
            case FlowKind::Stop:
                stop = true;
                break;
            case FlowKind::Next:
            case FlowKind::IndirectJump:
            case FlowKind::IndirectCall:
                break;
            }

            // Helper step: the measured table after a call to an inline helper.
            if (!table && flow.kind == FlowKind::Call && (marks(flow.target) & HELPER)) {
                const config::InlineHelper& h = cfg_.inline_helpers.at(flow.target);
                const std::vector<std::uint32_t>& targets =
                    targets_of(addr, after, [&] { return inline_helper_targets(rom_, after, h.size); });
                for (std::uint32_t t : targets) edge(addr, t, EdgeKind::Dispatch);
                if (h.exit)
                    deferred_.push_back(Deferred{flow.target, targets, nf, stack, ctx});
                else
                    for (std::uint32_t t : targets) here(t, nf, stack, ctx, addr, f);
                called_.clear();
                stop = true;
            }

            // Table step.
            std::uint32_t next = after;
            if (table) {
                table_step(*table, flow, addr, f, after, nf, stack, ctx, stop, next);
            } else if (flow.kind == FlowKind::IndirectJump) {
                // A helper's own jump takes its targets from the helper's calls.
                if (!(mk & HELPER_EXIT)) out_.unresolved.insert(addr);
                stop = true;
            } else if (flow.kind == FlowKind::IndirectCall) {
                out_.unresolved.insert(addr);
            }
            if (stop) return;

            info.fall = next;
            info.has_fall = true;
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

    void table_step(const config::Table& table, Flow flow, std::uint32_t addr, Flags f, std::uint32_t after, Flags nf,
                    const Stack& stack, const Ctx& ctx, bool& stop, std::uint32_t& next) {
        const std::uint32_t bank = addr & 0xFF0000;
        if (table.kind == config::TableKind::Inline) {
            const std::vector<std::uint32_t>& targets =
                targets_of(addr, after, [&] { return table_targets(rom_, bank, after, table); });
            // A helper with an exit takes the targets: they wait for its widths.
            bool to_helper = false;
            if (flow.kind == FlowKind::Call && (marks(flow.target) & HELPER))
                to_helper = cfg_.inline_helpers.at(flow.target).exit.has_value();
            for (std::uint32_t t : targets) {
                edge(addr, t, EdgeKind::Dispatch);
                if (!to_helper) here(t, nf, stack, ctx, addr, f);
            }
            if (to_helper) {
                deferred_.push_back(Deferred{flow.target, targets, nf, stack, ctx});
                stop = true;
            }
            if (!table.falls_through) stop = true;
            if (stop)
                called_.clear();
            else
                next = bank | ((after + static_cast<std::uint32_t>(table.count) * table.size) & 0xFFFF);
            return;
        }
        if (flow.kind != FlowKind::IndirectJump && flow.kind != FlowKind::IndirectCall && flow.kind != FlowKind::Return)
            return;
        const std::vector<std::uint32_t>& targets = targets_of(addr, after, [&] {
            if (table.kind == config::TableKind::Split) {
                if (!table.split) broken("validated by Config::parse");
                return split_targets(rom_, bank, table);
            }
            if (!table.at) broken("validated by Config::parse");
            return table_targets(rom_, bank, *table.at, table);
        });
        for (std::uint32_t t : targets) {
            edge(addr, t, EdgeKind::Dispatch);
            if (flow.kind == FlowKind::IndirectCall) {
                callee(t, nf);
                if (!(marks(t) & NO_RETURN)) called_.push_back(t);
            } else {
                here(t, nf, stack, ctx, addr, f);
            }
        }
        if (flow.kind == FlowKind::IndirectJump) stop = true;
    }

    // The targets of the table at `site` (reading on from `after`), read once:
    // a site is often reached with many path states, and a table may hold
    // tens of thousands of entries.
    template <class Read>
    const std::vector<std::uint32_t>& targets_of(std::uint32_t site, std::uint32_t after, Read read) {
        const std::uint64_t key = static_cast<std::uint64_t>(site) << 24 | after;
        auto it = targets_.find(key);
        if (it == targets_.end()) it = targets_.emplace(key, read()).first;
        return it->second;
    }

    // Starts the targets of deferred helper calls with every width pair
    // found at the helper's exit (or the call's, while the exit is not
    // reached). False when nothing new started.
    bool deferred_targets() {
        // Each call has started every widths that its helper's exit had at
        // the last look: only the calls deferred since, and all of them when
        // some exit has new widths, can start more. A game defers thousands
        // of calls and comes here thousands of times.
        bool exits_changed = false;
        for (const auto& [helper, h] : cfg_.inline_helpers) {
            if (!h.exit) continue;
            const AddrInfo* at_exit = addrs_.find(*h.exit);
            const std::uint8_t now = at_exit ? at_exit->mask : 0;
            std::uint8_t& last = exit_widths_[helper];
            if (now != last) exits_changed = true;
            last = now;
        }
        const std::size_t first = exits_changed ? 0 : deferred_looked_;
        deferred_looked_ = deferred_.size();
        bool pushed = false;
        for (std::size_t i = first; i < deferred_.size(); ++i) {
            Deferred& d = deferred_[i];
            const auto& exit = cfg_.inline_helpers.at(d.helper).exit;
            if (!exit) broken("deferred helpers have an exit");
            const AddrInfo* at_exit = addrs_.find(*exit);
            const std::uint8_t widths =
                at_exit && at_exit->mask ? at_exit->mask : static_cast<std::uint8_t>(1u << code_of(d.f));
            if (d.started == 0) helper_targets_[d.helper].insert(d.targets.begin(), d.targets.end());
            for (unsigned code = 0; code < 4; ++code) {
                const std::uint8_t bit = static_cast<std::uint8_t>(1u << code);
                if (!(widths & bit) || (d.started & bit)) continue;
                d.started |= bit;
                for (std::uint32_t t : d.targets) {
                    work_.push_back(Path{t, flags_of(code), d.stack, d.ctx, false, 0, {}});
                    pushed = true;
                }
            }
        }
        return pushed;
    }

    // A helper's own jump reaches every target of every call of the helper.
    void exit_edges() {
        for (const auto& [helper, targets] : helper_targets_) {
            const std::uint32_t exit = *cfg_.inline_helpers.at(helper).exit;
            const AddrInfo* info = addrs_.find(exit);
            if (!info || info->decoded == AddrInfo::NONE) continue;
            for (std::uint32_t t : targets) edge(exit, t, EdgeKind::Dispatch);
        }
    }

    // The result maps, built in address order from the working tables.
    void finish() {
        {
            // Reserved, not touched: only what is filled costs memory.
            out_.flags.reserve(reached_);
            out_.instrs.reserve(reached_);
            out_.fallthrough.reserve(reached_);
            addrs_.for_each([&](std::uint32_t a, const AddrInfo& info) {
                if (info.mask == 0) return;  // not reached
                out_.flags.push_back(a, flags_of(info.first));
                if ((info.mask & (info.mask - 1)) != 0)  // more than one widths
                    for (unsigned code = 0; code < 4; ++code)
                        if (info.mask & (1u << code)) out_.flag_conflicts.push_back(a, flags_of(code));
                if (info.decoded != AddrInfo::NONE)
                    out_.instrs.push_back(a, *disasm::decode(rom_, a, flags_of(info.decoded)));
                if (info.has_fall) out_.fallthrough.push_back(a, info.fall);
            });
            addrs_ = {};
        }
        {
            const std::vector<std::uint64_t> edges = edges_.take_sorted();
            out_.edges.reserve(edges.size(), edges.size());
            for (std::uint64_t e : edges)
                out_.edges.push_back(static_cast<std::uint32_t>(e >> 26),
                                     Edge{static_cast<std::uint32_t>(e >> 2) & 0xFFFFFF, static_cast<EdgeKind>(e & 3)});
        }
        auto at = [](std::uint64_t v) {
            return AddrFlags{static_cast<std::uint32_t>(v >> 2) & 0xFFFFFF, flags_of(v & 3)};
        };
        const std::vector<std::uint64_t> trans = transitions_.take_sorted();
        out_.transitions.reserve(trans.size(), trans.size());
        for (std::uint64_t t : trans) out_.transitions.push_back(at(t >> 26), at(t));
    }

    const Rom& rom_;
    const Config& cfg_;
    const std::size_t max_states_;
    Discovery out_;
    bool stopped_ = false;

    AddrTable<std::uint8_t> marks_;
    std::vector<Path> work_;
    FlatSet<StateKey, StateHash, NO_STATE> seen_;  // states beyond each address's first
    std::size_t states_ = 0;                        // walked, all told
    AddrTable<AddrInfo> addrs_;
    std::size_t reached_ = 0;  // addresses of addrs_ with a mask
    KeyLog transitions_;
    KeyLog edges_;
    // Return summaries and waiting continuations by callee context.
    FlatMap<std::uint32_t, std::uint8_t, IntHash, NO_ADDR> returns_;
    FlatMap<std::uint32_t, std::set<Cont>, IntHash, NO_ADDR> conts_;
    // Continuations whose callee has returned nothing so far and that were
    // not yet continued without a return: the index that keeps that phase
    // linear.
    std::map<Ctx, std::set<Cont>> pending_;
    std::vector<std::uint32_t> called_;
    std::vector<Deferred> deferred_;
    std::size_t deferred_looked_ = 0;  // deferred_ at the last look
    // The widths at each helper's exit at the last look.
    std::map<std::uint32_t, std::uint8_t> exit_widths_;
    std::map<std::uint64_t, std::vector<std::uint32_t>> targets_;
    std::map<std::uint32_t, std::set<std::uint32_t>> helper_targets_;
};

}  // namespace

Result<Discovery> discover(const Rom& rom, const Config& cfg, const std::vector<Root>& roots, std::size_t max_states) {
    return Walker(rom, cfg, max_states).run(roots);
}

std::size_t stack_bytes(std::string_view mnemonic, Flags f) {
    using opcodes::code;
    switch (code(mnemonic)) {
    case code("PHA"):
    case code("PLA"):
        return f.m ? 1 : 2;
    case code("PHX"):
    case code("PLX"):
    case code("PHY"):
    case code("PLY"):
        return f.x ? 1 : 2;
    case code("PHD"):
    case code("PLD"):
    case code("PEA"):
    case code("PEI"):
    case code("PER"):
        return 2;
    default:
        return 1;
    }
}

std::vector<std::uint32_t> table_targets(const Rom& rom, std::uint32_t bank, std::uint32_t at,
                                         const config::Table& table) {
    // Unsigned throughout: the bias wraps like the machine's own sums.
    const auto bias = static_cast<std::uint32_t>(table.bias);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < table.count; ++i) {
        const std::uint32_t p = (at & 0xFF0000) | ((at + static_cast<std::uint32_t>(i) * table.size) & 0xFFFF);
        const auto lo = rom.read16(p);
        if (!lo) continue;
        if (table.size == 2) {
            const std::uint32_t t = bank | ((*lo + bias) & 0xFFFF);
            // Below $8000 is an unused slot, not code.
            if (t & 0x8000) out.push_back(t);
        } else {
            const auto hi = rom.read8((p & 0xFF0000) | ((p + 2) & 0xFFFF));
            if (!hi) continue;
            out.push_back(((*lo | static_cast<std::uint32_t>(*hi) << 16) + bias) & 0xFFFFFF);
        }
    }
    return out;
}

std::vector<std::uint32_t> split_targets(const Rom& rom, std::uint32_t site_bank, const config::Table& table) {
    const config::Split& split = *table.split;
    const auto bias = static_cast<std::uint32_t>(table.bias);
    auto at = [](std::uint32_t base, std::size_t i) {
        return (base & 0xFF0000) | ((base + static_cast<std::uint32_t>(i)) & 0xFFFF);
    };
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto lo = rom.read8(at(split.lo, i)), hi = rom.read8(at(split.hi, i));
        if (!lo || !hi) continue;
        std::uint32_t bank = site_bank;
        if (split.bank) {
            const auto b = rom.read8(at(*split.bank, i));
            if (!b) continue;
            bank = static_cast<std::uint32_t>(*b) << 16;
        }
        out.push_back(bank | (((static_cast<std::uint32_t>(*hi) << 8 | *lo) + bias) & 0xFFFF));
    }
    return out;
}

std::vector<std::uint32_t> inline_helper_targets(const Rom& rom, std::uint32_t start, std::uint8_t size) {
    const std::uint32_t bank = start & 0xFF0000;
    std::uint32_t limit = 0x10000;
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < MAX_INLINE_ENTRIES; ++i) {
        const std::uint32_t off = (start & 0xFFFF) + i * size;
        if (off >= limit || off > 0xFFFF) break;
        const auto lo = rom.read16(bank | off);
        if (!lo) break;
        if (*lo == 0) continue;  // an unused slot
        if (*lo < 0x8000) break;
        std::uint32_t target = bank | *lo;
        if (size == 3) {
            const auto b = rom.read8(bank | ((off + 2) & 0xFFFF));
            if (!b) break;
            target = static_cast<std::uint32_t>(*b) << 16 | *lo;
        }
        // A bank past the end of the ROM would only mirror unrelated data.
        if ((((target >> 16) & 0x7F) << 15) >= rom.len()) break;
        // The code after the table begins at its lowest target above it.
        if ((target & 0xFF0000) == bank && (target & 0xFFFF) > (start & 0xFFFF)) limit = std::min(limit, target & 0xFFFF);
        out.push_back(target);
    }
    return out;
}

namespace {

// Why discovery reads no code at an address, if it reads none.
std::optional<std::string> not_in_rom(std::uint32_t addr) {
    const std::uint32_t bank = addr >> 16, offset = addr & 0xFFFF;
    if ((bank & 0xFE) == 0x7E) return std::string("in WRAM");
    if (offset < 0x8000) return std::string("below 8000, where RAM and I/O are mapped");
    return std::nullopt;
}

// Where the bytes of an address past the end of the image come from: the
// console repeats a smaller image through the banks above it, and so do
// the reads of discovery.
std::optional<std::uint32_t> mirror_of(const Rom& rom, std::uint32_t addr) {
    const std::uint32_t offset = ((addr >> 16) & 0x7F) << 15 | (addr & 0x7FFF);
    if (offset < rom.len()) return std::nullopt;
    const std::uint32_t at = static_cast<std::uint32_t>(offset % rom.len());
    return (at >> 15) << 16 | 0x8000 | (at & 0x7FFF);
}

// Why the instruction at an address of the ROM cannot be read, if it cannot:
// its bytes run past the end of the bank, and the next bank begins with RAM
// and I/O.
std::optional<std::string> cut_by_bank_end(const Rom& rom, std::uint32_t addr, Flags flags) {
    const auto byte = rom.read8(addr);
    if (!byte) return std::nullopt;
    const opcodes::Opcode& row = opcodes::OPCODES[*byte];
    const std::size_t len = 1 + opcodes::operand_len(row.mode, flags);
    if ((addr & 0xFFFF) + len <= 0x10000) return std::nullopt;
    return fmt::format("{} takes {} bytes", row.mnemonic, len);
}

}  // namespace

std::vector<std::string> outside_rom(const Rom& rom, const config::Config& cfg) {
    std::vector<std::string> out;
    auto named = [](std::string_view what, std::string_view name, std::uint32_t addr) {
        if (name.empty()) return fmt::format("{} at {}", what, disasm::fmt_addr(addr));
        return fmt::format("{} {} at {}", what, quote(name), disasm::fmt_addr(addr));
    };
    auto check = [&](std::string_view what, std::string_view name, std::uint32_t addr) {
        if (auto why = not_in_rom(addr))
            out.push_back(fmt::format("warning: {} is not in the ROM ({}): no code is read there",
                                      named(what, name, addr), *why));
        else if (auto at = mirror_of(rom, addr))
            out.push_back(fmt::format("warning: {} is past the end of the {}-byte image, which repeats there: its "
                                      "code is read at {}",
                                      named(what, name, addr), rom.len(), disasm::fmt_addr(*at)));
    };
    for (const config::Entry& e : cfg.entries) {
        check("entry", e.name, e.addr);
        if (cfg.not_code.contains(e.addr)) continue;
        const auto assumed = cfg.assume.find(e.addr);
        if (auto why = cut_by_bank_end(rom, e.addr, assumed != cfg.assume.end() ? assumed->second : e.flags))
            out.push_back(fmt::format("warning: {} is too near the end of its bank for its instruction ({}): no "
                                      "code is read there",
                                      named("entry", e.name, e.addr), *why));
    }
    for (const auto& [site, t] : cfg.tables) {
        check("the site of table", t.name, site);
        // The first array of pointers that is outside names the table.
        std::vector<std::uint32_t> arrays;
        if (t.at) arrays.push_back(*t.at);
        if (t.split) {
            arrays.push_back(t.split->lo);
            arrays.push_back(t.split->hi);
            if (t.split->bank) arrays.push_back(*t.split->bank);
        }
        const std::string table = disasm::fmt_addr(site);
        for (std::uint32_t a : arrays) {
            if (auto why = not_in_rom(a)) {
                out.push_back(fmt::format("warning: the pointers of table {} at {} are not in the ROM ({}): no target "
                                          "is read there",
                                          table, disasm::fmt_addr(a), *why));
                break;
            }
            if (auto at = mirror_of(rom, a)) {
                out.push_back(fmt::format("warning: the pointers of table {} at {} are past the end of the {}-byte "
                                          "image, which repeats there: they are read at {}",
                                          table, disasm::fmt_addr(a), rom.len(), disasm::fmt_addr(*at)));
                break;
            }
        }
    }
    for (const auto& [addr, h] : cfg.inline_helpers) check("inline helper", h.name, addr);
    return out;
}

}  // namespace ostrel::discover
