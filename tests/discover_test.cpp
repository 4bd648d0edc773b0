/*
 * Exercises discovery, which walks code from root addresses with their M and X widths and records
 * decoded instructions, edges, fall-throughs, widths per address, width conflicts, transitions
 * between (address, widths) states, unresolved indirect sites, calls without return, unpaired PLPs
 * and the deepest tracked stack. Most cases place bytes with test::RomBuilder, edit a Config
 * (not_code, assume, no_return, tables, inline helpers) and go through run, which discovers twice,
 * compares both dumps, checks the invariants and asks test::graph_faults about the graph built
 * from the result. Separate tests cover the table readers, next_addr, stack_bytes, default roots
 * from the vectors, and real ROMs.
 */
#include "discover.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ca65_listing.hpp"
#include "config.hpp"
#include "disasm.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "graph_check.hpp"
#include "rom_builder.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

using config::Config;
using discover::Root;

// Widths by name: M then X.
constexpr Flags M8X8{true, true}, M8X16{true, false}, M16X8{false, true}, M16X16{false, false};

// Prints widths as in the constant names: {false, true} gives M16X8.
std::string flags_text(Flags f) { return fmt::format("M{}X{}", f.m ? 8 : 16, f.x ? 8 : 16); }

// Everything in a Discovery as text: for comparing two runs and for messages.
std::string dump(const Discovery& d) {
    // One line per record with a one-letter tag and six-digit hex addresses; containers are listed
    // in their own iteration order, so two runs dump alike only when they hold the same entries in
    // the same order.
    std::string s;
    for (const auto& [a, i] : d.instrs) s += fmt::format("I {:06X} {} {}\n", a, i.text(), i.len);
    for (const auto& [a, es] : d.edges)
        for (const Edge& e : es) s += fmt::format("E {:06X} {:06X} {}\n", a, e.to, static_cast<int>(e.kind));
    for (const auto& [a, n] : d.fallthrough) s += fmt::format("F {:06X} {:06X}\n", a, n);
    for (const auto& [a, f] : d.flags) s += fmt::format("W {:06X} {}\n", a, flags_text(f));
    for (const auto& [a, fs] : d.flag_conflicts)
        for (Flags f : fs) s += fmt::format("C {:06X} {}\n", a, flags_text(f));
    // Transitions are keyed by an (address, widths) state, and each lists the states reached from
    // it.
    for (const auto& [from, tos] : d.transitions)
        for (const auto& to : tos)
            s += fmt::format("T {:06X} {} {:06X} {}\n", from.first, flags_text(from.second), to.first,
                             flags_text(to.second));
    for (auto a : d.unresolved) s += fmt::format("U {:06X}\n", a);
    for (auto a : d.calls_without_return) s += fmt::format("R {:06X}\n", a);
    for (auto a : d.untracked_plp) s += fmt::format("P {:06X}\n", a);
    s += fmt::format("S {}\n", d.max_stack);
    return s;
}

// What every Discovery must satisfy, whatever the ROM and configuration.
void check_invariants(const Discovery& d, const Config& cfg) {
    // All widths seen at an address: its conflict set, if any, plus the widths kept in flags;
    // transitions must start and end in one of these.
    auto all_flags = [&](std::uint32_t a) {
        std::set<Flags> s;
        if (auto c = d.flag_conflicts.find(a); c != d.flag_conflicts.end()) s.insert(c->second.begin(), c->second.end());
        if (auto f = d.flags.find(a); f != d.flags.end()) s.insert(f->second);
        return s;
    };
    // Each decoded instruction sits under its own address, has widths recorded, and never lies on
    // an address the profile marks not_code.
    for (const auto& [a, ins] : d.instrs) {
        EXPECT_EQ(ins.addr, a);
        EXPECT_TRUE(d.flags.contains(a)) << disasm::fmt_addr(a);
        EXPECT_FALSE(cfg.not_code.contains(a)) << disasm::fmt_addr(a);
    }
    // Edges start only at decoded instructions and never end in not_code; fall-throughs likewise
    // start at decoded instructions.
    for (const auto& [a, es] : d.edges) {
        EXPECT_TRUE(d.instrs.contains(a)) << disasm::fmt_addr(a);
        for (const Edge& e : es) EXPECT_FALSE(cfg.not_code.contains(e.to)) << disasm::fmt_addr(e.to);
    }
    for (const auto& [a, n] : d.fallthrough) EXPECT_TRUE(d.instrs.contains(a)) << disasm::fmt_addr(a);
    // A conflict holds at least two width sets, one being those kept in flags.
    for (const auto& [a, fs] : d.flag_conflicts) {
        EXPECT_GE(fs.size(), 2u);
        EXPECT_TRUE(fs.contains(d.flags.at(a)));
    }
    for (const auto& [from, tos] : d.transitions) {
        EXPECT_TRUE(d.instrs.contains(from.first)) << disasm::fmt_addr(from.first);
        EXPECT_TRUE(all_flags(from.first).contains(from.second)) << disasm::fmt_addr(from.first);
        for (const auto& to : tos) EXPECT_TRUE(all_flags(to.first).contains(to.second)) << disasm::fmt_addr(to.first);
    }
    auto flow_of = [&](std::uint32_t a) { return d.instrs.at(a).flow().kind; };
    // Each report names only matching instructions: unresolved holds indirect jumps and calls,
    // untracked_plp holds PLPs, calls_without_return holds direct or indirect calls.
    for (auto a : d.unresolved) {
        ASSERT_TRUE(d.instrs.contains(a));
        EXPECT_TRUE(flow_of(a) == FlowKind::IndirectJump || flow_of(a) == FlowKind::IndirectCall);
    }
    for (auto a : d.untracked_plp) {
        ASSERT_TRUE(d.instrs.contains(a));
        EXPECT_EQ(d.instrs.at(a).mnemonic, "PLP");
    }
    for (auto a : d.calls_without_return) {
        ASSERT_TRUE(d.instrs.contains(a));
        EXPECT_TRUE(flow_of(a) == FlowKind::Call || flow_of(a) == FlowKind::IndirectCall);
    }
    // max_stack may pass MAX_STACK by up to two bytes, the size of the 16-bit pushes checked in
    // StackBytes.
    EXPECT_LE(d.max_stack, discover::MAX_STACK + 2);
}

// Runs discovery twice (it must give the same result) and checks the
// invariants, and the guarantees of the graph built from the result.
Discovery run(const Rom& rom, const Config& cfg, const std::vector<Root>& roots) {
    // Discovery must be deterministic: a second run on the same input dumps identically.
    auto first = discover::discover(rom, cfg, roots);
    EXPECT_TRUE(first.ok()) << first.error();
    auto second = discover::discover(rom, cfg, roots);
    EXPECT_EQ(dump(*first), dump(*second));
    check_invariants(*first, cfg);
    std::vector<std::uint32_t> addrs;
    for (const Root& r : roots) addrs.push_back(r.first);
    // The graph gets only the roots' addresses; each message graph_faults returns becomes a
    // failure without ending the case.
    for (const std::string& f : test::graph_faults(*first, Graph::build(*first, addrs), addrs))
        ADD_FAILURE() << "graph: " << f;
    // Moves the first result out for the case's own checks.
    return std::move(first).value();
}

// Keys in the map's iteration order, to compare with the address lists in the cases.
template <class Map>
std::vector<std::uint32_t> keys(const Map& m) {
    std::vector<std::uint32_t> out;
    for (const auto& kv : m) out.push_back(kv.first);
    return out;
}
// Sets hold plain addresses with no .first, so they take their own overload.
std::vector<std::uint32_t> keys(const std::set<std::uint32_t>& s) { return {s.begin(), s.end()}; }

using Addrs = std::vector<std::uint32_t>;
using Edges = std::vector<Edge>;
using FlagList = std::vector<Flags>;
using Steps = std::vector<AddrFlags>;
using Placement = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

// One parameterised example: bytes placed at addresses, roots with their widths, a profile edit
// and the checks on the result.
struct Case {
    std::string name;
    std::vector<Placement> code;
    std::vector<Root> roots;
    std::function<void(Config&)> setup;
    std::function<void(const Discovery&)> check;
    // Banks in the built ROM; cases that place or expect code in bank 01 ask for two.
    std::size_t banks = 1;
};

// Roots for most cases: 00:8000 starting with both widths 8-bit, or both 16-bit.
const std::vector<Root> AT_8000{{0x008000, M8X8}};
const std::vector<Root> AT_8000_16{{0x008000, M16X16}};
// For cases that keep the default Config.
const auto NO_SETUP = [](Config&) {};

class DiscoverCases : public ::testing::TestWithParam<Case> {};

TEST_P(DiscoverCases, Example) {
    const Case& c = GetParam();
    test::RomBuilder b(c.banks);
    for (const auto& [a, bytes] : c.code) b.at(a, bytes);
    Rom rom = b.build();
    Config cfg;
    // The profile is edited before discovery, so setup can add not_code, assume, no_return, tables
    // or helpers.
    c.setup(cfg);
    Discovery d = run(rom, cfg, c.roots);
    // The whole dump goes into the trace, so a failed check shows everything found.
    SCOPED_TRACE(dump(d));
    c.check(d);
}

// Test names come from each Case's name, and PrintTo shows that name in place of the Case's raw
// contents.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The path walk: edges, fall-throughs, widths, transitions and roots.
INSTANTIATE_TEST_SUITE_P(
    Walk, DiscoverCases,
    ::testing::Values(
        Case{"NoRoots", {}, {}, NO_SETUP,
             [](const Discovery& d) { EXPECT_EQ(dump(d), dump(Discovery{})); }},
        Case{"RootInNotCode", {{0x008000, {0xEA, 0x60}}}, AT_8000,
             [](Config& c) { c.not_code.insert(0x008000); },
             [](const Discovery& d) { EXPECT_EQ(dump(d), dump(Discovery{})); }},
        Case{"RootsOutsideRom", {}, {{0x001234, M8X8}, {0x7E8000, M8X8}, {0x7F9000, M16X16}}, NO_SETUP,
             [](const Discovery& d) {
                 // Roots outside ROM still get their widths recorded, but nothing there is
                 // decoded.
                 EXPECT_EQ(keys(d.flags), (Addrs{0x001234, 0x7E8000, 0x7F9000}));
                 EXPECT_TRUE(d.instrs.empty());
             }},
        // Both roots reach 00:A000; the last root is walked first, so its
        // 8-bit M decodes the LDA there.
        Case{"LastRootFirst",
             {{0x008000, {0xC2, 0x20, 0x4C, 0x00, 0xA0}}, {0x009000, {0x4C, 0x00, 0xA0}},
              {0x00A000, {0xA9, 0x12, 0x60, 0x60}}},
             {{0x008000, M8X8}, {0x009000, M8X8}}, NO_SETUP,
             [](const Discovery& d) {
                 // Root 00:8000 runs REP #$20 before its JMP, so it reaches 00:A000 with M16X8,
                 // while 00:9000 reaches it with M8X8. The M8X8 walk decodes LDA #$12 as two
                 // bytes, and the other arrival adds M16X8 to the conflict.
                 EXPECT_EQ(d.flags.at(0x00A000), M8X8);
                 EXPECT_EQ(d.instrs.at(0x00A000).len, 2);
                 EXPECT_EQ(d.flag_conflicts.at(0x00A000), (FlagList{M16X8, M8X8}));
             }},
        Case{"EdgesAndFallthrough",
             {{0x008000, {0xD0, 0x02, 0x20, 0x10, 0x80, 0x4C, 0x20, 0x80}}, {0x008010, {0x60}}, {0x008020, {0x60}}},
             AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // BNE at 8000 targets 8002+2 = 8004, JSR at 8002 calls 8010, JMP at 8005 goes to
                 // 8020. Only the branch and the call fall through, to 8002 and 8005; the JMP has
                 // none.
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008004, EdgeKind::Branch}}));
                 EXPECT_EQ(d.edges.at(0x008002), (Edges{{0x008010, EdgeKind::Call}}));
                 EXPECT_EQ(d.edges.at(0x008005), (Edges{{0x008020, EdgeKind::Jump}}));
                 EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>(d.fallthrough.begin(), d.fallthrough.end())),
                           (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x008000, 0x008002}, {0x008002, 0x008005}}));
             }},
        Case{"RepSepFollowed", {{0x008000, {0xC2, 0x20, 0xA9, 0x34, 0x12, 0xE2, 0x20, 0xA9, 0x12, 0x60}}}, AT_8000,
             NO_SETUP,
             [](const Discovery& d) {
                 // Widths are kept per address: 8002 decodes after REP #$20 with 16-bit M, 8007
                 // after SEP #$20 with 8-bit M again.
                 EXPECT_EQ(d.flags.at(0x008000), M8X8);
                 EXPECT_EQ(d.flags.at(0x008002), M16X8);
                 EXPECT_EQ(d.flags.at(0x008007), M8X8);
                 EXPECT_TRUE(d.flag_conflicts.empty());
             }},
        Case{"ConflictAndTransitions", {{0x008000, {0xE2, 0x20, 0xF0, 0x02, 0xC2, 0x20, 0xEE, 0x00, 0x02, 0x60}}},
             AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // SEP #$20, BEQ to 8006, REP #$20, INC $0200, RTS. 8006 is reached with M8X8 from
                 // the branch and M16X8 from the REP, and the RTS after it inherits both; each
                 // (address, widths) state keeps its own transitions.
                 EXPECT_EQ(keys(d.flag_conflicts), (Addrs{0x008006, 0x008009}));
                 EXPECT_EQ(d.flag_conflicts.at(0x008006), (FlagList{M16X8, M8X8}));
                 EXPECT_EQ(d.transitions.at({0x008002, M8X8}), (Steps{{0x008004, M8X8}, {0x008006, M8X8}}));
                 EXPECT_EQ(d.transitions.at({0x008004, M8X8}), (Steps{{0x008006, M16X8}}));
                 EXPECT_EQ(d.transitions.at({0x008006, M8X8}), (Steps{{0x008009, M8X8}}));
                 EXPECT_EQ(d.transitions.at({0x008006, M16X8}), (Steps{{0x008009, M16X8}}));
             }},
        Case{"ConflictAfterBranch", {{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // The BEQ at 8000 skips the REP, so the NOP at 8004 is reached with M8X8 and
                 // M16X8, while the root is reached only once.
                 EXPECT_EQ(d.flag_conflicts.at(0x008004), (FlagList{M16X8, M8X8}));
                 EXPECT_FALSE(d.flag_conflicts.contains(0x008000));
             }},
        Case{"CallThenLoop", {{0x008000, {0x20, 0x10, 0x80, 0x80, 0xFE}}, {0x008010, {0xA9, 0x01, 0x60}}}, AT_8000,
             NO_SETUP,
             [](const Discovery& d) {
                 // The BRA * at 8003 is decoded only because the callee's RTS at 8012 returns; the
                 // LDA before it is two bytes under 8-bit M.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008003, 0x008010, 0x008012}));
             }},
        Case{"JumpIntoNotCode", {{0x008000, {0x4C, 0x10, 0x80}}, {0x008010, {0x60}}}, AT_8000,
             [](Config& c) { c.not_code.insert(0x008010); },
             [](const Discovery& d) {
                 // A target in not_code gets no edge, no widths and no transition; the jump itself
                 // stays decoded.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000}));
                 EXPECT_TRUE(d.edges.empty());
                 EXPECT_FALSE(d.flags.contains(0x008010));
                 EXPECT_TRUE(d.transitions.empty());
             }},
        Case{"AssumeAtRoot", {{0x008000, {0xA9, 0x34, 0x12, 0x60}}}, AT_8000,
             [](Config& c) { c.assume[0x008000] = M16X16; },
             [](const Discovery& d) {
                 // assume overrides the root's widths: with M16X16 the LDA takes three bytes and
                 // the RTS lands at 8003.
                 EXPECT_EQ(d.flags.at(0x008000), M16X16);
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008003}));
             }},
        Case{"OffsetWrapsInBank", {{0x00FFFF, {0xEA}}}, {{0x00FFFF, M8X8}}, NO_SETUP,
             [](const Discovery& d) {
                 // The NOP at 00:FFFF falls through to 00:0000, wrapping in the bank; that address
                 // gets widths but, lying outside ROM, no instruction.
                 EXPECT_EQ(d.fallthrough.at(0x00FFFF), 0x000000u);
                 EXPECT_TRUE(d.flags.contains(0x000000));
                 EXPECT_FALSE(d.instrs.contains(0x000000));
             }},
        // An operand that runs out of ROM space decodes nothing.
        Case{"OperandPastBank", {{0x00FFFE, {0xA9}}}, {{0x00FFFE, M16X8}}, NO_SETUP,
             [](const Discovery& d) {
                 // Widths are recorded at 00:FFFE even though the 16-bit LDA there can't be
                 // decoded.
                 EXPECT_TRUE(d.flags.contains(0x00FFFE));
                 EXPECT_TRUE(d.instrs.empty());
             }}),
    case_name);

// The abstract stack: PHP and PLP pair up by bytes.
INSTANTIATE_TEST_SUITE_P(
    Stack, DiscoverCases,
    ::testing::Values(
        Case{"PhpPlp", {{0x008000, {0x08, 0xC2, 0x20, 0x28, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // PHP at 8000 saves M8X8; after REP #$20 the PLP at 8003 runs with M16X8 and
                 // restores M8X8 for the NOP at 8004.
                 EXPECT_EQ(d.flags.at(0x008003), M16X8);
                 EXPECT_EQ(d.flags.at(0x008004), M8X8);
                 EXPECT_TRUE(d.untracked_plp.empty());
             }},
        Case{"Nested", {{0x008000, {0x08, 0xC2, 0x20, 0x08, 0xE2, 0x30, 0x28, 0xEA, 0x28, 0xEA, 0x60}}}, AT_8000,
             NO_SETUP,
             [](const Discovery& d) {
                 // Two PHPs save M8X8, then M16X8 after the REP; SEP #$30 makes both widths 8-bit.
                 // The first PLP restores the inner M16X8 at 8007, the second the outer M8X8 at
                 // 8009.
                 EXPECT_EQ(d.flags.at(0x008007), M16X8);
                 EXPECT_EQ(d.flags.at(0x008009), M8X8);
             }},
        Case{"PhaPlaBetween", {{0x008000, {0x08, 0xC2, 0x20, 0x48, 0x68, 0x28, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // A 16-bit PHA pushes two bytes and PLA pops two, leaving the PHP byte on top for
                 // the PLP.
                 EXPECT_EQ(d.flags.at(0x008006), M8X8);
                 EXPECT_TRUE(d.untracked_plp.empty());
             }},
        Case{"Unpaired", {{0x008000, {0xC2, 0x20, 0x28, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // A PLP with nothing tracked on the stack is reported, and the widths it runs
                 // with carry on.
                 EXPECT_EQ(keys(d.untracked_plp), (Addrs{0x008002}));
                 EXPECT_EQ(d.flags.at(0x008003), M16X8);
             }},
        Case{"UnpairedWithAssume", {{0x008000, {0xC2, 0x20, 0x28, 0xEA, 0x60}}}, AT_8000,
             [](Config& c) { c.assume[0x008003] = M8X8; },
             [](const Discovery& d) {
                 // An assume at the address after an unpaired PLP sets the widths there.
                 EXPECT_EQ(keys(d.untracked_plp), (Addrs{0x008002}));
                 EXPECT_EQ(d.flags.at(0x008003), M8X8);
             }},
        Case{"BytesNotInstructions",
             {{0x008000, {0x08, 0xC2, 0x20, 0x48, 0xE2, 0x20, 0x68, 0x68, 0x28, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) { EXPECT_EQ(d.flags.at(0x008009), M8X8); }},
        Case{"WidePhxPlx", {{0x008000, {0x08, 0xC2, 0x10, 0xDA, 0xFA, 0x28, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) { EXPECT_EQ(d.flags.at(0x008006), M8X8); }},
        Case{"OldestDropped",
             {{0x008000, [] {
                   // PHP, 24 PHB, 24 PLB, PLP, RTS.
                   std::vector<std::uint8_t> v{0x08};
                   v.insert(v.end(), 24, 0x8B);  // PHB
                   v.insert(v.end(), 24, 0xAB);  // PLB
                   v.push_back(0x28);
                   v.push_back(0x60);
                   return v;
               }()}},
             AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // The PLP sits at 8000+1+48 = 8031. The stack reached 25 bytes, and the PLP is
                 // untracked because the PHP byte, the oldest, was dropped when the tracked stack
                 // was full.
                 EXPECT_EQ(keys(d.untracked_plp), (Addrs{0x008031}));
                 EXPECT_EQ(d.max_stack, 25u);
             }},
        Case{"WidePushOnFullStack",
             {{0x008000, [] {
                   // REP #$20, 24 PHB, then a 16-bit PHA of two bytes: the deepest point is 24+2 =
                   // 26.
                   std::vector<std::uint8_t> v{0xC2, 0x20};
                   v.insert(v.end(), 24, 0x8B);
                   v.push_back(0x48);
                   v.push_back(0x60);
                   return v;
               }()}},
             AT_8000, NO_SETUP, [](const Discovery& d) { EXPECT_EQ(d.max_stack, 26u); }},
        Case{"CalleeStartsEmpty", {{0x008000, {0x08, 0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x28, 0x60}}}, AT_8000,
             NO_SETUP, [](const Discovery& d) { EXPECT_EQ(keys(d.untracked_plp), (Addrs{0x008010})); }},
        // 00:800B is reached with the same widths and context twice: after a
        // PHP and after a PHA. Each stack is walked.
        Case{"StackIsPartOfThePath",
             {{0x008000, {0xF0, 0x05, 0x08, 0xC2, 0x20, 0x80, 0x04, 0x48, 0xC2, 0x20, 0xEA, 0x28, 0xEA, 0x60}}},
             AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // BEQ to 8007, else PHP, REP, BRA to 800B; the other path is PHA, REP, NOP. Both
                 // reach the PLP at 800B with M16X8, but one stack holds the PHP's M8X8 and the
                 // other a PHA byte, so 800C gets M8X8 and M16X8 and the PLP is untracked on one
                 // path.
                 EXPECT_EQ(d.flag_conflicts.at(0x00800C), (FlagList{M16X8, M8X8}));
                 EXPECT_EQ(keys(d.untracked_plp), (Addrs{0x00800B}));
             }}),
    case_name);

// Calls, returns and continuations.
INSTANTIATE_TEST_SUITE_P(
    Calls, DiscoverCases,
    ::testing::Values(
        Case{"CalleeReturnsWidths", {{0x008000, {0x20, 0x10, 0x80, 0xA9, 0x80, 0x60}}, {0x008010, {0xE2, 0x20, 0x60}}},
             AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // The callee's SEP #$20 returns M8X16 to 8003, so LDA #$80 is two bytes and the
                 // RTS is at 8005.
                 EXPECT_EQ(d.flags.at(0x008003), M8X16);
                 EXPECT_EQ(d.instrs.at(0x008003).len, 2);
                 EXPECT_TRUE(d.instrs.contains(0x008005));
                 EXPECT_TRUE(d.flag_conflicts.empty());
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        Case{"CalleeKeepsWidths", {{0x008000, {0x20, 0x10, 0x80, 0xA9, 0x80, 0x60}}, {0x008010, {0xEA, 0x60}}},
             AT_8000_16, NO_SETUP, [](const Discovery& d) { EXPECT_EQ(d.flags.at(0x008003), M16X16); }},
        Case{"ContextPerEntryWidths",
             {{0x008000, {0xE2, 0x20, 0x20, 0x20, 0x80, 0xC2, 0x20, 0x20, 0x20, 0x80, 0x60}},
              {0x008020, {0xEA, 0x60}}},
             AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // SEP #$20 then JSR 8020, REP #$20 then JSR 8020 again. The callee keeps widths,
                 // so each return site gets what its own call passed in: 8005 M8X16, 800A M16X16,
                 // while the callee's NOP and RTS hold both.
                 EXPECT_EQ(d.flags.at(0x008005), M8X16);
                 EXPECT_EQ(d.flags.at(0x00800A), M16X16);
                 EXPECT_EQ(keys(d.flag_conflicts), (Addrs{0x008020, 0x008021}));
             }},
        Case{"TwoReturnWidths",
             {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0xF0, 0x03, 0xE2, 0x20, 0x60, 0x60}}},
             AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // BEQ to the RTS at 8015 returns unchanged; otherwise SEP #$20 returns 8-bit M,
                 // so the return site gets both width sets.
                 EXPECT_EQ(d.flag_conflicts.at(0x008003), (FlagList{M16X16, M8X16}));
             }},
        Case{"CallWithoutReturn", {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0x80, 0xFE}}},
             AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // The callee loops with BRA *, so the call is reported, yet 8003 is still walked
                 // with the caller's widths and linked by a transition.
                 EXPECT_EQ(d.flags.at(0x008003), M16X16);
                 EXPECT_EQ(keys(d.calls_without_return), (Addrs{0x008000}));
                 EXPECT_TRUE(d.transitions.at({0x008000, M16X16}).contains({0x008003, M16X16}));
             }},
        Case{"DeclaredNoReturn", {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0x80, 0xFE}}}, AT_8000,
             [](Config& c) { c.no_return.insert(0x008010); },
             [](const Discovery& d) {
                 // Declared no_return: the call gets no fall-through, 8003 isn't decoded, and the
                 // call isn't reported as lacking a return.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010}));
                 EXPECT_TRUE(d.calls_without_return.empty());
                 EXPECT_FALSE(d.fallthrough.contains(0x008000));
             }},
        Case{"DeclaredNoReturnThatReturns", {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0x60}}},
             AT_8000, [](Config& c) { c.no_return.insert(0x008010); },
             [](const Discovery& d) { EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010})); }},
        Case{"Recursion", {{0x008000, {0xF0, 0x03, 0x20, 0x00, 0x80, 0x60}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // BEQ to the RTS at 8005, else a JSR to 8000 itself: the recursive call returns
                 // through that RTS, so it isn't reported.
                 EXPECT_TRUE(d.calls_without_return.empty());
                 EXPECT_TRUE(d.instrs.contains(0x008005));
             }},
        Case{"RtiReturns", {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0xE2, 0x20, 0x40}}}, AT_8000_16,
             NO_SETUP,
             [](const Discovery& d) {
                 // RTI counts as a return and hands back the widths it runs with, M8X16 after the
                 // SEP.
                 EXPECT_EQ(d.flags.at(0x008003), M8X16);
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        // A callee that returns only once a later phase continued the code it
        // waits on: the first call is continued without a return, then again
        // with the widths the callee returns, and stays reported.
        Case{"LateReturn",
             {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}},
              // 00:8010: JSR $8020; SEP #$20; RTS. 00:8020: loops forever.
              {0x008010, {0x20, 0x20, 0x80, 0xE2, 0x20, 0x60}},
              {0x008020, {0x80, 0xFE}}},
             AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // Both calls are reported; 8003 is walked with the caller's M16X16 and again with
                 // the M8X16 the callee returns once 8013 has been continued.
                 EXPECT_EQ(keys(d.calls_without_return), (Addrs{0x008000, 0x008010}));
                 EXPECT_EQ(d.flag_conflicts.at(0x008003), (FlagList{M16X16, M8X16}));
             }}),
    case_name);

// Tables of the profile.
config::Table indirect(std::uint32_t at, std::size_t count, std::uint8_t size = 2, std::int32_t bias = 0) {
    // count entries of size bytes from address at, each plus bias.
    config::Table t;
    t.kind = config::TableKind::Indirect;
    t.at = at;
    t.count = count;
    t.size = size;
    t.bias = bias;
    return t;
}
// Entries placed right after the calling instruction; falls_through makes execution go on after
// them.
config::Table inline_table(std::size_t count, bool falls_through = false) {
    config::Table t;
    t.kind = config::TableKind::Inline;
    t.count = count;
    t.falls_through = falls_through;
    return t;
}
// Low and high bytes come from separate runs; with no bank table the bank comes from the site, as
// SplitTableInSiteBank and EntriesAndBias show.
config::Table split(std::uint32_t lo, std::uint32_t hi, std::optional<std::uint32_t> bank, std::size_t count) {
    config::Table t;
    t.kind = config::TableKind::Split;
    t.split = config::Split{lo, hi, bank};
    t.count = count;
    return t;
}
// Registers an inline helper with its entry size; an exit address also goes into helper_exits.
void helper(Config& c, std::uint32_t addr, std::uint8_t size, std::optional<std::uint32_t> exit) {
    c.inline_helpers[addr] = config::InlineHelper{size, "", exit};
    if (exit) c.helper_exits.insert(*exit);
}

constexpr EdgeKind DISPATCH = EdgeKind::Dispatch;

// Jump and call tables.
INSTANTIATE_TEST_SUITE_P(
    Tables, DiscoverCases,
    ::testing::Values(
        Case{"JumpWithoutTable",
             {{0x008000, {0x7C, 0x00, 0x81}}, {0x008100, {0x10, 0x80, 0x20, 0x80}}, {0x008010, {0x60}},
              {0x008020, {0xEA, 0x60}}},
             AT_8000, NO_SETUP,
             [](const Discovery& d) {
                 // Without a table the JMP (abs,X) is unresolved and none of its possible targets
                 // is walked.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000}));
                 EXPECT_EQ(keys(d.unresolved), (Addrs{0x008000}));
             }},
        Case{"JumpTable",
             {{0x008000, {0x7C, 0x00, 0x81}}, {0x008100, {0x10, 0x80, 0x20, 0x80}}, {0x008010, {0x60}},
              {0x008020, {0xEA, 0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = indirect(0x008100, 2); },
             [](const Discovery& d) {
                 // Entries 10 80 and 20 80 give dispatch edges to 8010 and 8020; the jump doesn't
                 // fall through, and each target starts with the site's widths.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x008020, 0x008021}));
                 EXPECT_TRUE(d.unresolved.empty());
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008010, DISPATCH}, {0x008020, DISPATCH}}));
                 EXPECT_FALSE(d.fallthrough.contains(0x008000));
                 EXPECT_TRUE(d.transitions.at({0x008000, M8X8}).contains({0x008020, M8X8}));
             }},
        Case{"SplitTable",
             {{0x008000, {0xDC, 0x03, 0x00}}, {0x008100, {0x10, 0x20}}, {0x008110, {0x80, 0x80}},
              {0x008120, {0x00, 0x01}}, {0x008010, {0x60}}, {0x018020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = split(0x008100, 0x008110, 0x008120, 2); },
             [](const Discovery& d) { EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x018020})); }, 2},
        Case{"SplitTableInSiteBank",
             {{0x018000, {0xDC, 0x03, 0x00}}, {0x018100, {0x10}}, {0x018110, {0x80}}, {0x018010, {0x60}}},
             {{0x018000, M8X8}}, [](Config& c) { c.tables[0x018000] = split(0x018100, 0x018110, std::nullopt, 1); },
             [](const Discovery& d) { EXPECT_EQ(keys(d.instrs), (Addrs{0x018000, 0x018010})); }, 2},
        Case{"InlineTable",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x20, 0x80}}, {0x008200, {0x60}}, {0x008010, {0x60}},
              {0x008020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = inline_table(2); },
             [](const Discovery& d) {
                 // Two inline words follow JSR $8200; the routine is called and both entries are
                 // walked, and the call isn't reported as lacking a return.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x008020, 0x008200}));
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        Case{"InlineTableFallsThrough",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x60}}, {0x008200, {0x60}}, {0x008010, {0x60}}}, AT_8000,
             [](Config& c) { c.tables[0x008000] = inline_table(1, true); },
             [](const Discovery& d) {
                 // One entry at 8003, then execution goes on at 8003+2 = 8005; the edges list the
                 // dispatch target before the call to the routine.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008005, 0x008010, 0x008200}));
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008010, DISPATCH}, {0x008200, EdgeKind::Call}}));
                 EXPECT_EQ(d.fallthrough.at(0x008000), 0x008005u);
             }},
        Case{"CallTableReturnsWidths",
             {{0x008000, {0xFC, 0x00, 0x81, 0xEA, 0x60}}, {0x008100, {0x10, 0x80}}, {0x008010, {0xE2, 0x20, 0x60}}},
             AT_8000_16, [](Config& c) { c.tables[0x008000] = indirect(0x008100, 1); },
             [](const Discovery& d) {
                 // A JSR (abs,X) through a one-entry table returns the callee's M8X16 to 8003, and
                 // the site counts as resolved.
                 EXPECT_EQ(d.flags.at(0x008003), M8X16);
                 EXPECT_TRUE(d.flag_conflicts.empty());
                 EXPECT_TRUE(d.unresolved.empty());
             }},
        Case{"LongEntryOutsideRom", {{0x008000, {0x7C, 0x00, 0x81}}, {0x008100, {0x34, 0x12, 0x00}}}, AT_8000,
             [](Config& c) { c.tables[0x008000] = indirect(0x008100, 1, 3); },
             [](const Discovery& d) {
                 // The three-byte entry 34 12 00 gives 00:1234: an edge and widths there, but
                 // nothing decoded.
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x001234, DISPATCH}}));
                 EXPECT_TRUE(d.flags.contains(0x001234));
                 EXPECT_FALSE(d.instrs.contains(0x001234));
             }},
        Case{"TargetInNotCode", {{0x008000, {0x7C, 0x00, 0x81}}, {0x008100, {0x10, 0x80, 0x20, 0x80}},
                                 {0x008010, {0x60}}, {0x008020, {0x60}}},
             AT_8000,
             [](Config& c) {
                 c.tables[0x008000] = indirect(0x008100, 2);
                 c.not_code.insert(0x008010);
             },
             [](const Discovery& d) {
                 // Entries in not_code are left out of the edges.
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008020, DISPATCH}}));
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008020}));
             }},
        Case{"LongIndirectWithoutTable", {{0x008000, {0xDC, 0x00, 0x00}}}, AT_8000, NO_SETUP,
             [](const Discovery& d) { EXPECT_EQ(keys(d.unresolved), (Addrs{0x008000})); }},
        Case{"HelperExitIsNotUnresolved", {{0x008000, {0xDC, 0x00, 0x00}}}, AT_8000,
             [](Config& c) { helper(c, 0x009000, 2, 0x008000); },
             [](const Discovery& d) { EXPECT_TRUE(d.unresolved.empty()); }},
        Case{"CallWithoutTable", {{0x008000, {0xFC, 0x00, 0x81, 0xEA, 0x60}}}, AT_8000_16, NO_SETUP,
             [](const Discovery& d) {
                 // An unresolved indirect call still falls through to 8003 with the caller's
                 // widths and isn't counted among calls without return.
                 EXPECT_EQ(keys(d.unresolved), (Addrs{0x008000}));
                 EXPECT_EQ(d.flags.at(0x008003), M16X16);
                 EXPECT_EQ(d.fallthrough.at(0x008000), 0x008003u);
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        // RTS through pushed addresses: its targets continue the function,
        // and the context returns only where they return.
        Case{"ReturnTable",
             {{0x008000, {0x20, 0x00, 0x81, 0xEA, 0x60}}, {0x008100, {0x60}}, {0x008200, {0x0F, 0x80, 0x1F, 0x80}},
              {0x008010, {0xE2, 0x20, 0x60}}, {0x008020, {0xE2, 0x20, 0x60}}},
             AT_8000_16, [](Config& c) { c.tables[0x008100] = indirect(0x008200, 2, 2, 1); },
             [](const Discovery& d) {
                 // The RTS at 8100 acts as a table at 8200 with bias 1: 800F+1 = 8010 and 801F+1 =
                 // 8020. Both targets SEP and return, so the call at 8000 gets M8X16 from each,
                 // with no conflict.
                 EXPECT_EQ(d.edges.at(0x008100), (Edges{{0x008010, DISPATCH}, {0x008020, DISPATCH}}));
                 EXPECT_EQ(d.flags.at(0x008003), M8X16);
                 EXPECT_FALSE(d.flag_conflicts.contains(0x008003));
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        // The return at 00:8022 (after the two-byte SEP) counts for the
        // context of 00:8010.
        Case{"ReturnThroughJumpTable",
             {{0x008000, {0x20, 0x10, 0x80, 0xEA, 0x60}}, {0x008010, {0x7C, 0x00, 0x81}}, {0x008100, {0x20, 0x80}},
              {0x008020, {0xE2, 0x20, 0x60}}},
             AT_8000_16, [](Config& c) { c.tables[0x008010] = indirect(0x008100, 1); },
             [](const Discovery& d) {
                 // The JMP through the table at 8010 reaches SEP #$20 and an RTS at 8022; that RTS
                 // returns for the function at 8010, giving 8003 M8X16.
                 EXPECT_EQ(d.instrs.at(0x008022).mnemonic, "RTS");
                 EXPECT_EQ(d.flags.at(0x008003), M8X16);
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        // A call whose table targets all never return goes straight on.
        Case{"CallTableAllNoReturn",
             {{0x008000, {0xFC, 0x00, 0x81, 0xEA, 0x60}}, {0x008100, {0x10, 0x80}}, {0x008010, {0x80, 0xFE}}},
             AT_8000,
             [](Config& c) {
                 c.tables[0x008000] = indirect(0x008100, 1);
                 c.no_return.insert(0x008010);
             },
             [](const Discovery& d) {
                 // Every target is no_return, yet execution goes on at 8003 with the site's widths
                 // and no report.
                 EXPECT_TRUE(d.instrs.contains(0x008003));
                 EXPECT_TRUE(d.calls_without_return.empty());
                 EXPECT_TRUE(d.transitions.at({0x008000, M8X8}).contains({0x008003, M8X8}));
             }}),
    case_name);

// Inline helpers.
INSTANTIATE_TEST_SUITE_P(
    Helpers, DiscoverCases,
    ::testing::Values(
        Case{"TableEndsAtFirstTarget", {{0x008000, {0x20, 0x00, 0x82, 0x05, 0x80, 0xA9, 0x90, 0x60}},
                                        {0x008200, {0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 2, std::nullopt); },
             [](const Discovery& d) {
                 // JSR to the helper at 8000; its two-byte entries start at 8003. The first entry,
                 // 8005, ends the table, so there is one entry: LDA #$90 at 8005 and RTS at 8007
                 // are walked as its target, and the call has no fall-through.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008005, 0x008007, 0x008200}));
                 EXPECT_FALSE(d.fallthrough.contains(0x008000));
                 EXPECT_TRUE(d.calls_without_return.empty());
             }},
        Case{"ZeroSlotSkipped",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x00, 0x00, 0x20, 0x80}}, {0x008200, {0x60}},
              {0x008010, {0x60}}, {0x008020, {0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 2, std::nullopt); },
             [](const Discovery& d) {
                 // The zero entry between 8010 and 8020 yields no target.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x008020, 0x008200}));
             }},
        Case{"LongEntries",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x00, 0x20, 0x80, 0x01}}, {0x008200, {0x60}},
              {0x008010, {0x60}}, {0x018020, {0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 3, std::nullopt); },
             [](const Discovery& d) {
                 // Three-byte entries give 00:8010 and 01:8020; the two-bank ROM holds the latter.
                 EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x008200, 0x018020}));
             },
             2},
        Case{"LongEntryPastRomEnd",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x00, 0x20, 0x80, 0x01}}, {0x008200, {0x60}},
              {0x008010, {0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 3, std::nullopt); },
             [](const Discovery& d) { EXPECT_EQ(keys(d.instrs), (Addrs{0x008000, 0x008010, 0x008200})); }},
        Case{"ExitEdgesFromEveryCall",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x60}}, {0x009000, {0x20, 0x00, 0x82, 0x20, 0x80, 0x60}},
              {0x008010, {0x60}}, {0x008020, {0x60}}, {0x008200, {0xDC, 0x00, 0x00}}},
             {{0x008000, M8X8}, {0x009000, M8X8}}, [](Config& c) { helper(c, 0x008200, 2, 0x008200); },
             [](const Discovery& d) {
                 // Both calls share a helper whose exit is its own JML at 8200, so the exit gets
                 // dispatch edges to each call's entries. The call at 8000 has its entry plus the
                 // call edge, but no transition of its own.
                 EXPECT_EQ(d.edges.at(0x008200), (Edges{{0x008010, DISPATCH}, {0x008020, DISPATCH}}));
                 EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008010, DISPATCH}, {0x008200, EdgeKind::Call}}));
                 EXPECT_TRUE(d.unresolved.empty());
                 EXPECT_FALSE(d.transitions.contains({0x008000, M8X8}));
             }},
        Case{"HelperAloneHasNoExitEdges", {{0x008200, {0xDC, 0x00, 0x00}}}, {{0x008200, M8X8}},
             [](Config& c) { helper(c, 0x008200, 2, 0x008200); },
             [](const Discovery& d) {
                 // Entered as a root with no call, the helper has no entries to hand its exit, and
                 // the exit isn't reported unresolved.
                 EXPECT_TRUE(d.edges.empty());
                 EXPECT_TRUE(d.unresolved.empty());
             }},
        Case{"TargetsRunWithExitWidths",
             {{0x008000, {0xC2, 0x30, 0x20, 0x00, 0x82, 0x10, 0x80, 0x60}}, {0x008200, {0xE2, 0x30, 0xDC, 0x00, 0x00}},
              {0x008010, {0xA9, 0x12, 0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 2, 0x008202); },
             [](const Discovery& d) {
                 // The caller runs with M16X16, but the helper's SEP #$30 sets M8X8 before its
                 // exit at 8202, and target 8010 runs with those: LDA #$12 is two bytes, and the
                 // caller's widths cause no conflict.
                 EXPECT_EQ(d.flags.at(0x008010), M8X8);
                 EXPECT_EQ(d.instrs.at(0x008010).len, 2);
                 EXPECT_FALSE(d.flag_conflicts.contains(0x008010));
                 EXPECT_EQ(d.edges.at(0x008202), (Edges{{0x008010, DISPATCH}}));
             }},
        Case{"ConfiguredInlineTableToHelper",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x60}}, {0x008300, {0x20, 0x00, 0x82, 0x20, 0x80, 0x60}},
              {0x008200, {0xE2, 0x30, 0xDC, 0x00, 0x00}}, {0x008010, {0xA9, 0x12, 0x60}},
              {0x008020, {0xA9, 0x34, 0x60}}},
             {{0x008000, M8X8}, {0x008300, M8X8}},
             [](Config& c) {
                 c.tables[0x008000] = inline_table(1);
                 helper(c, 0x008200, 2, 0x008202);
             },
             [](const Discovery& d) {
                 // The call at 8000 has a configured inline table as well as the helper; the exit
                 // still collects both calls' entries.
                 EXPECT_EQ(d.edges.at(0x008202), (Edges{{0x008010, DISPATCH}, {0x008020, DISPATCH}}));
                 EXPECT_EQ(d.flags.at(0x008010), M8X8);
             }},
        Case{"ExitNeverReached",
             {{0x008000, {0xC2, 0x20, 0x20, 0x00, 0x82, 0x10, 0x80}}, {0x008200, {0x60}},
              {0x008010, {0xA9, 0x12, 0x00, 0x60}}},
             AT_8000, [](Config& c) { helper(c, 0x008200, 2, 0x008300); },
             [](const Discovery& d) {
                 // The exit at 8300 is never reached, since the helper just returns; target 8010
                 // then runs with the caller's M16X8, so the LDA takes three bytes, A9 12 00.
                 EXPECT_EQ(d.flags.at(0x008010), M16X8);
                 EXPECT_EQ(d.instrs.at(0x008010).len, 3);
                 EXPECT_FALSE(d.edges.contains(0x008300));
             }}),
    case_name);

// Entries that read past the bank, and biases at their extremes: unsigned
// sums that wrap, no signed overflow.
TEST(DiscoverTables, EntriesAndBias) {
    test::RomBuilder b;
    // Words 0000, 7FFF, FFFF and 8001 at 8100; long entries 123456 and FFFFFF at 8200; 10 80 in
    // the bank's last two bytes.
    b.at(0x008100, {0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x80});
    b.at(0x008200, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF});
    b.at(0x00FFFE, {0x10, 0x80});
    Rom rom = b.build();
    struct Row {
        std::uint32_t at;
        std::size_t count;
        std::uint8_t size;
        std::int32_t bias;
        std::vector<std::uint32_t> want;
    };
    // Sums wrap in the entry's width: INT32_MIN ends in 16 or 24 zero bits and adds nothing,
    // INT32_MAX ends in all ones and acts as -1, so 8001 gives 8000 and 123456 gives 123455. With
    // bias 0 the words 0000 and 7FFF give no target, while a long sum of 000000 is kept.
    const std::vector<Row> rows{
        {0x008100, 4, 2, 1, {0x008000, 0x008002}},   // 0000+1 and FFFF+1 are unused slots
        {0x008100, 4, 2, 0, {0x00FFFF, 0x008001}},
        {0x008106, 1, 2, -1, {0x008000}},
        {0x008106, 1, 2, INT32_MIN, {0x008001}},
        {0x008106, 1, 2, INT32_MAX, {0x008000}},     // 8001 + 7FFFFFFF keeps 8000 in the low word
        {0x008200, 2, 3, INT32_MIN, {0x123456, 0xFFFFFF}},
        {0x008200, 2, 3, 1, {0x123457, 0x000000}},
        {0x008200, 2, 3, INT32_MAX, {0x123455, 0xFFFFFE}},
        {0x00FFFF, 1, 2, 0, {}},                     // the word's second byte is in the next bank
        {0x00FFFE, 1, 3, 0, {}},                     // the bank byte would be at 00:0000
        {0x00FFFE, 2, 2, 0, {0x008010}},             // the second entry wraps to 00:0000
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fmt::format("{:06X} count {} size {} bias {}", r.at, r.count, r.size, r.bias));
        EXPECT_EQ(discover::table_targets(rom, 0x000000, r.at, indirect(r.at, r.count, r.size, r.bias)), r.want);
    }
    // Low bytes come from 8100 and 8101 (00 00), high bytes from 8101 and 8102 (00 FF); with no
    // bank table the site 05:0000 gives bank 05, so FFFF and FEFF become 05:FFFF and 05:FEFF.
    config::Table s = split(0x008100, 0x008101, std::nullopt, 2);
    s.bias = INT32_MAX;
    // 0000 and FF00, plus 7FFFFFFF.
    EXPECT_EQ(discover::split_targets(rom, 0x050000, s), (std::vector<std::uint32_t>{0x05FFFF, 0x05FEFF}));
}

TEST(DiscoverTables, InlineHelperTableLength) {
    test::RomBuilder b(2);
    std::vector<std::uint8_t> far;
    // 300 triples 00 80 01, each naming 01:8000 little-endian, more than the reader takes.
    for (int i = 0; i < 300; ++i) far.insert(far.end(), {0x00, 0x80, 0x01});
    b.at(0x008003, far);
    b.at(0x00FF00, far);
    // From 00:8003 no target lies in this bank to end the table, so the reader stops at its cap of
    // 256; from 00:FF00, 85 triples fill FF00 to FFFE and the next would cross the bank end.
    Rom rom = b.build();
    // Entries into another bank set no limit: 256 are read.
    EXPECT_EQ(discover::inline_helper_targets(rom, 0x008003, 3).size(), 256u);
    // Fewer when the bank ends first: FF00 to FFFC; the word at FFFF ends it.
    EXPECT_EQ(discover::inline_helper_targets(rom, 0x00FF00, 3).size(), 85u);
}

// A dispatch through JMP (tbl,X), a call through JSR (tbl,X) and an inline
// helper: every target is found when the profile names them; otherwise the
// indirect sites are unresolved.
TEST(DiscoverTables, DispatchCallTableAndHelper) {
    // JSR ($9000,X) at 8000 reads entries 8300 and 8310 from 9000; the JSR at 8003 calls the
    // helper at 8400, whose inline entries 8040 and 8050 follow at 8006; the helper's JMP
    // ($0000,X) at 8402 is the exit named below.
    test::RomBuilder b;
    b.at(0x008000, {0xFC, 0x00, 0x90,        // JSR ($9000,X)
                    0x20, 0x00, 0x84,        // JSR helper
                    0x40, 0x80, 0x50, 0x80,  // its inline table
                    0x7C, 0x10, 0x90});      // (reached only as 00:800A below)
    b.at(0x008040, {0x7C, 0x10, 0x90});      // JMP ($9010,X)
    b.at(0x008050, {0x60});
    // Call table entries 8300 and 8310, then dispatch table entries 8500 and 8510.
    b.at(0x009000, {0x00, 0x83, 0x10, 0x83});
    b.at(0x009010, {0x00, 0x85, 0x10, 0x85});
    b.at(0x008300, {0x60});
    b.at(0x008310, {0xE2, 0x20, 0x60});
    b.at(0x008400, {0x0A, 0xAA, 0x7C, 0x00, 0x00});  // ASL; TAX; JMP ($0000,X): the exit
    b.at(0x008500, {0x60});
    b.at(0x008510, {0x60});
    Rom rom = b.build();

    Config cfg;
    cfg.tables[0x008000] = indirect(0x009000, 2);
    cfg.tables[0x008040] = indirect(0x009010, 2);
    helper(cfg, 0x008400, 2, 0x008402);
    Discovery d = run(rom, cfg, AT_8000);
    EXPECT_TRUE(d.unresolved.empty());
    for (std::uint32_t a : {0x008300, 0x008310, 0x008400, 0x008402, 0x008040, 0x008050, 0x008500, 0x008510})
        EXPECT_TRUE(d.instrs.contains(a)) << disasm::fmt_addr(a);
    EXPECT_EQ(d.edges.at(0x008000), (Edges{{0x008300, DISPATCH}, {0x008310, DISPATCH}}));
    // The call at 8003 gets the inline entries as dispatch edges plus the call to the helper; the
    // exit at 8402 gets the same entries.
    EXPECT_EQ(d.edges.at(0x008003), (Edges{{0x008040, DISPATCH}, {0x008050, DISPATCH}, {0x008400, EdgeKind::Call}}));
    EXPECT_EQ(d.edges.at(0x008402), (Edges{{0x008040, DISPATCH}, {0x008050, DISPATCH}}));
    EXPECT_EQ(d.edges.at(0x008040), (Edges{{0x008500, DISPATCH}, {0x008510, DISPATCH}}));

    // Without a profile the JSR (abs,X) and the helper's JMP (abs,X) stay unresolved, and 8040 is
    // never reached.
    Discovery bare = run(rom, Config{}, AT_8000);
    EXPECT_EQ(keys(bare.unresolved), (Addrs{0x008000, 0x008402}));
    EXPECT_FALSE(bare.instrs.contains(0x008040));
}

// A short loop that pushes either a PHP's widths or another byte makes a
// new stack on every turn: discovery stops at its limit of path states.
TEST(Discover, StopsAtPathStateLimit) {
    // BEQ +1; PHP; PHA; BRA back to the start.
    Rom rom = test::RomBuilder().at(0x008000, {0xF0, 0x01, 0x08, 0x48, 0x80, 0xFA}).build();
    // The last argument is the path-state limit; each turn pushes one more byte, a PHP's or a
    // PHA's, so states keep growing and discovery fails with a message instead of running on.
    auto r = discover::discover(rom, Config{}, AT_8000, 1000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "discovery stopped: more than 1000 path states");
}

// The offset adds in 16 bits and the bank stays: 01:FFFE + 4 is 01:0002.
TEST(Discover, NextAddrWrapsWithinBank) {
    EXPECT_EQ(discover::next_addr(0x01FFFF, 1), 0x010000u);
    EXPECT_EQ(discover::next_addr(0x01FFFE, 4), 0x010002u);
    EXPECT_EQ(discover::next_addr(0xFF8000, 3), 0xFF8003u);
}

TEST(Discover, StackBytes) {
    // PHA and PLA follow M, PHX, PHY and PLX follow X, while D and the PE* pushes take two bytes
    // under any widths.
    EXPECT_EQ(discover::stack_bytes("PHA", M8X16), 1u);
    EXPECT_EQ(discover::stack_bytes("PLA", M16X8), 2u);
    EXPECT_EQ(discover::stack_bytes("PHY", M16X8), 1u);
    EXPECT_EQ(discover::stack_bytes("PLX", M8X16), 2u);
    for (auto m : {"PHD", "PLD", "PEA", "PEI", "PER"}) EXPECT_EQ(discover::stack_bytes(m, M8X8), 2u) << m;
    // Each of these counts one byte even with both widths 16-bit.
    for (auto m : {"PHP", "PLP", "PHB", "PLB", "PHK", "NOP"}) EXPECT_EQ(discover::stack_bytes(m, M16X16), 1u) << m;
}

// Without entries the interrupt vectors that the console can take into the
// ROM are roots after the reset, each address once, with both widths 8-bit
// (as the runtime enters a handler); BRK and COP, which stop the run, and
// vectors outside the ROM are not.
TEST(GenerateDefaultRoots, InterruptVectorsIntoTheRom) {
    // Vector words sit at FFE4 to FFFE; in each case the reset word is 8000.
    struct VectorCase {
        const char* name;
        // native COP, BRK, NMI, IRQ; emulation COP, NMI, IRQ (reset 8000)
        std::uint16_t ncop, nbrk, nnmi, nirq, ecop, enmi, eirq;
        std::vector<std::uint32_t> roots;
    };
    // Roots come as reset first, then native NMI, native IRQ, emulation NMI and emulation IRQ,
    // each address once; here vectors below 8000 give no root while FFFF does.
    const VectorCase cases[] = {
        {"all zero", 0, 0, 0, 0, 0, 0, 0, {0x8000}},
        {"each its own", 0, 0, 0x8100, 0x8200, 0, 0x8300, 0x8400, {0x8000, 0x8100, 0x8200, 0x8300, 0x8400}},
        {"shared handlers once", 0, 0, 0x8100, 0x8100, 0, 0x8100, 0x8000, {0x8000, 0x8100}},
        {"RAM and the ROM's edge", 0, 0, 0x0100, 0x7FFF, 0, 0x1FFF, 0xFFFF, {0x8000, 0xFFFF}},
        {"BRK and COP are stops", 0x8500, 0x8600, 0, 0, 0x8700, 0, 0, {0x8000}},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Little-endian: low byte first.
        auto word = [](std::uint16_t w) {
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
        };
        test::RomBuilder b;
        b.at(0x00FFE4, word(c.ncop)).at(0x00FFE6, word(c.nbrk)).at(0x00FFEA, word(c.nnmi));
        b.at(0x00FFEE, word(c.nirq)).at(0x00FFF4, word(c.ecop)).at(0x00FFFA, word(c.enmi));
        b.at(0x00FFFC, word(0x8000)).at(0x00FFFE, word(c.eirq));
        const Rom rom = b.build();
        std::vector<Root> want;
        for (std::uint32_t a : c.roots) want.emplace_back(a, M8X8);
        EXPECT_EQ(generate::default_roots(rom, Config{}), want);
        // A profile's entries stay the only roots.
        Config cfg;
        // Profile entries replace the vectors, each keeping its own widths.
        cfg.entries = {{0x008100, "nmi", M16X16}};
        EXPECT_EQ(generate::default_roots(rom, cfg), (std::vector<Root>{{0x008100, M16X16}}));
    }
}

// A handler that nothing in the reset's code reaches is discovered from its
// vector, as a function of its own.
TEST(GenerateDefaultRoots, HandlerFoundFromItsVector) {
    test::RomBuilder b;
    // The reset loops forever and never reaches 8100, so only its vector makes the NMI handler a
    // root.
    b.at(0x008000, {0x80, 0xFE});                    // reset: BRA *
    b.at(0x008100, {0xAD, 0x10, 0x42, 0xE6, 0x00, 0x40}); // nmi: LDA $4210; INC $00; RTI
    b.at(0x00FFEA, {0x00, 0x81}).at(0x00FFFC, {0x00, 0x80});
    const Rom rom = b.build();
    const auto roots = generate::default_roots(rom, Config{});
    // The handler's three instructions are decoded, and the graph makes 8100 a function with no
    // diagnostics.
    Discovery d = run(rom, Config{}, roots);
    for (std::uint32_t a : {0x008100u, 0x008103u, 0x008105u}) EXPECT_TRUE(d.instrs.contains(a)) << std::hex << a;
    std::vector<std::uint32_t> addrs;
    for (const auto& [a, f] : roots) addrs.push_back(a);
    const Graph g = Graph::build(d, addrs);
    EXPECT_TRUE(g.functions.contains(0x008100));
    EXPECT_TRUE(g.diagnostics.empty());
}

TEST(GenerateDefaultRoots, EntriesElseResetVector) {
    test::RomBuilder b;
    b.at(0x00FFFC, {0x34, 0x92});
    Rom rom = b.build();
    Config cfg;
    // Reset word 34 92 is 9234 little-endian.
    EXPECT_EQ(generate::default_roots(rom, cfg), (std::vector<Root>{{0x009234, M8X8}}));
    // Entries are used in their order, duplicates kept.
    cfg.entries = {{0x018000, "b", M16X8}, {0x008000, "a", M8X16}, {0x018000, "b", M16X8}};
    EXPECT_EQ(generate::default_roots(rom, cfg),
              (std::vector<Root>{{0x018000, M16X8}, {0x008000, M8X16}, {0x018000, M16X8}}));
}

// The demo game from its reset, NMI and IRQ vectors (its default roots):
// every instruction ca65 assembled, with the widths its source declares.
// The handlers start with the widths ca65 assumed there.
TEST(Discover, DemoRomAgreesWithCa65Listing) {
    auto rom = Rom::load(OSTREL_DEMO_ROM);
    ASSERT_TRUE(rom.ok()) << rom.error();
    test::Listing listing =
        test::read_listing(OSTREL_DEMO_LIST, {{"CODE", 0x008000}, {"ZEROPAGE", 0}, {"BSS", 0x0100}});
    // Looks an address up in the listing; an address not there fails the test and falls back to
    // M8X8.
    auto listed_widths = [&](std::uint32_t addr) {
        for (const auto& i : listing.instrs)
            if (i.addr == addr) return i.widths;
        ADD_FAILURE() << disasm::fmt_addr(addr) << " is not in the listing";
        return M8X8;
    };
    const Vectors v = rom->vectors();
    std::vector<Root> roots = generate::default_roots(*rom, Config{});
    // By default each vector root starts 8-bit; the handlers are then given the widths the listing
    // declares there.
    EXPECT_EQ(roots, (std::vector<Root>{{v.emu_reset, M8X8}, {v.native_nmi, M8X8}, {v.native_irq, M8X8}}));
    roots = {roots.front(), {v.native_nmi, listed_widths(v.native_nmi)}, {v.native_irq, listed_widths(v.native_irq)}};
    Discovery d = run(*rom, Config{}, roots);

    std::size_t code = 0;
    // Each CODE instruction must be decoded with the listed mnemonic, length and widths; the count
    // check after the loop rules out anything decoded beyond them.
    for (const auto& want : listing.instrs) {
        if (want.segment != "CODE") continue;
        ++code;
        SCOPED_TRACE(fmt::format("{} {} {}", disasm::fmt_addr(want.addr), want.mnemonic, want.operand));
        auto got = d.instrs.find(want.addr);
        ASSERT_NE(got, d.instrs.end());
        EXPECT_EQ(got->second.mnemonic, want.mnemonic);
        EXPECT_EQ(got->second.len, want.bytes.size());
        EXPECT_EQ(d.flags.at(want.addr), want.widths);
    }
    EXPECT_EQ(d.instrs.size(), code);
    EXPECT_TRUE(d.flag_conflicts.empty());
    EXPECT_TRUE(d.unresolved.empty());
}

// The shared test ROMs from their reset vectors: discovery ends and its
// result holds together.
TEST(Discover, SharedRomsFromReset) {
    // Skipped without the shared folder; every .sfc in its roms directory must load, give more
    // than ten instructions from its default roots and pass run's checks.
    const auto dir = test::shared_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared folder";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "roms")) {
        if (entry.path().extension() != ".sfc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto rom = Rom::load(entry.path().string());
        ASSERT_TRUE(rom.ok()) << rom.error();
        Discovery d = run(*rom, Config{}, generate::default_roots(*rom, Config{}));
        EXPECT_GT(d.instrs.size(), 10u);
        ++seen;
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace ostrel
