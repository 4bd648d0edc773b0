/*
 * Tests Graph::build by assembling small ROMs byte by byte, discovering from given roots and
 * comparing a text dump of the graph with the expected one. Each Case carries code placements,
 * roots, a Config tweak, the expected dump and an optional extra check on the lookups. The
 * parameterized test places the bytes, applies the setup, discovers with reset flags and hands the
 * result to build_checked, which also requires two builds to be equal and graph_faults to report
 * nothing. The last test applies those same guarantees to synthetic games and, when a shared
 * folder exists, to its .sfc ROMs.
 */
#include "graph.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config.hpp"
#include "discover.hpp"
#include "generate.hpp"
#include "graph_check.hpp"
#include "rom_builder.hpp"
#include "support.hpp"
#include "synth_rom.hpp"

namespace ostrel {
namespace {

using config::Config;
using Addrs = std::vector<std::uint32_t>;

// The whole graph as text, one line per block, function and diagnostic:
//   B start owner: instrs -> succs; calls ...; ret
//   F entry: blocks ...; calls ...; tail ...; returns n
//   M from to / S block owner other
std::string dump(const Graph& g) {
    auto hex = [](const auto& addrs) {
        std::string s;
        for (std::uint32_t a : addrs) s += fmt::format(" {:06X}", a);
        return s;
    };
    std::string s;
    // Blocks are listed in map order, with "-" for a block no function owns, as in "B 008030 -:
    // 008030 ->; ret"; an empty successor list leaves a bare "->".
    for (const auto& [start, b] : g.blocks) {
        auto owner = g.block_owner.find(start);
        s += fmt::format("B {:06X} {}:{} ->", start,
                         owner == g.block_owner.end() ? std::string("-") : fmt::format("{:06X}", owner->second),
                         hex(b.instrs));
        // Kinds are printed through succ_kind_name, so the expected dumps depend on those
        // spellings.
        for (const auto& [to, kind] : b.succs) s += fmt::format(" {:06X} {}", to, graph::succ_kind_name(kind));
        if (!b.calls.empty()) s += "; calls" + hex(b.calls);
        if (b.ret) s += "; ret";
        s += "\n";
    }
    // Calls and tail calls appear only when present; the return count is always printed, even when
    // it is 0.
    for (const auto& [entry, f] : g.functions) {
        s += fmt::format("F {:06X}: blocks{}", entry, hex(f.blocks));
        if (!f.calls.empty()) s += "; calls" + hex(f.calls);
        if (!f.tail_calls.empty()) s += "; tail" + hex(f.tail_calls);
        s += fmt::format("; returns {}\n", f.returns);
    }
    // Diagnostics keep their stored order, which lets MissingRoots see the missing roots ahead of
    // the missing jump target; any alternative other than MissingTarget and SharedBlock adds no
    // line.
    for (const Diagnostic& diag : g.diagnostics) {
        if (const auto* m = std::get_if<MissingTarget>(&diag))
            s += fmt::format("M {:06X} {:06X}\n", m->from, m->to);
        else if (const auto* sb = std::get_if<SharedBlock>(&diag))
            s += fmt::format("S {:06X} {:06X} {:06X}\n", sb->block, sb->owner, sb->other);
    }
    return s;
}

// Builds the graph twice (it must come out the same) and checks its
// guarantees.
Graph build_checked(const Discovery& d, const Addrs& roots) {
    // Comparing two builds with == checks that the graph depends only on its inputs, which the
    // fixed expected dumps rely on.
    Graph g = Graph::build(d, roots);
    EXPECT_TRUE(g == Graph::build(d, roots));
    // Each fault becomes its own non-fatal failure, so all of them show and the caller still gets
    // the graph to dump.
    for (const std::string& f : test::graph_faults(d, g, roots)) ADD_FAILURE() << f;
    return g;
}

// An indirect table at address at with count entries of size bytes each; bias shifts each entry,
// so in RtsTable bias 1 turns 800F and 801F into 8010 and 8020, and in RtsTableOutsideRom the
// three-byte entry FF 0F 7E, read as 7E0FFF, becomes 7E1000.
config::Table indirect(std::uint32_t at, std::size_t count, std::int32_t bias = 0, std::uint8_t size = 2) {
    config::Table t;
    t.kind = config::TableKind::Indirect;
    t.at = at;
    t.count = count;
    t.bias = bias;
    t.size = size;
    return t;
}
// A table stored after the call itself: InlineTableStops has two entries after JSR $8200 with no
// fall-through, so they become Dispatch successors; InlineTableFallsThrough has one, whose target
// becomes a call while the following RTS ends the block.
config::Table inline_table(std::size_t count, bool falls_through) {
    config::Table t;
    t.kind = config::TableKind::Inline;
    t.count = count;
    t.falls_through = falls_through;
    return t;
}

using Placement = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

struct Case {
    std::string name;
    std::vector<Placement> code;
    Addrs roots;  // each discovered with both widths 8-bit
    // Adjusts the default Config before discovery, for instance to declare tables, inline helpers
    // or routines that never return.
    std::function<void(Config&)> setup;
    std::string want;  // dump of the graph
    // Extra assertions on the built graph, mostly on block_at and function_at; by default it
    // checks nothing.
    std::function<void(const Graph&)> check = [](const Graph&) {};
};

const Addrs AT_8000{0x008000};
const auto NO_SETUP = [](Config&) {};

class GraphCases : public ::testing::TestWithParam<Case> {};

TEST_P(GraphCases, Example) {
    const Case& c = GetParam();
    // Each placement writes its bytes at its address; the Empty case places nothing, has no roots
    // and expects an empty dump.
    test::RomBuilder b;
    for (const auto& [a, bytes] : c.code) b.at(a, bytes);
    Rom rom = b.build();
    Config cfg;
    c.setup(cfg);
    std::vector<discover::Root> roots;
    // Every root is discovered with Flags::RESET, and the same addresses become the graph's roots.
    for (std::uint32_t a : c.roots) roots.emplace_back(a, Flags::RESET);
    auto d = discover::discover(rom, cfg, roots);
    // A discovery failure ends the case, as there is then no result to build a graph from.
    ASSERT_TRUE(d.ok()) << d.error();
    // Faults found by build_checked do not stop the case, so the dump comparison and the extra
    // check still run.
    Graph g = build_checked(*d, c.roots);
    EXPECT_EQ(dump(g), c.want);
    c.check(g);
}

// gtest appends this to the test name, so each case name must be unique and use only letters,
// digits and underscores.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
// Lets gtest show a failing parameter by its name instead of printing the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Where blocks start and end, and their successors.
INSTANTIATE_TEST_SUITE_P(
    Blocks, GraphCases,
    ::testing::Values(
        // BEQ $8003; NOP; RTS.
        Case{"BranchOverOne", {{0x008000, {0xF0, 0x01, 0xEA, 0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008002 Fall 008003 Branch\n"
             "B 008002 008000: 008002 -> 008003 Fall\n"
             "B 008003 008000: 008003 ->; ret\n"
             "F 008000: blocks 008000 008002 008003; returns 1\n"},
        // NOP; NOP; BNE $8001; RTS: the branch target splits the straight run.
        Case{"BranchBackSplits", {{0x008000, {0xEA, 0xEA, 0xD0, 0xFD, 0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008001 Fall\n"
             "B 008001 008000: 008001 008002 -> 008001 Branch 008004 Fall\n"
             "B 008004 008000: 008004 ->; ret\n"
             "F 008000: blocks 008000 008001 008004; returns 1\n"},
        Case{"NopRts", {{0x008000, {0xEA, 0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 008001 ->; ret\n"
             "F 008000: blocks 008000; returns 1\n",
             [](const Graph& g) { EXPECT_EQ(g.blocks.at(0x008000).end(), 0x008001u); }},
        Case{"BranchToNext", {{0x008000, {0xF0, 0x00, 0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008002 Fall 008002 Branch\n"
             "B 008002 008000: 008002 ->; ret\n"
             "F 008000: blocks 008000 008002; returns 1\n"},
        // Two instructions fall into 00:8003: LDA $EAEA from 00:8000, and
        // the second NOP of the bytes EA EA read from 00:8001.
        Case{"TwoFallIntoOne", {{0x008000, {0xAD, 0xEA, 0xEA, 0x60}}}, {0x008000, 0x008001}, NO_SETUP,
             "B 008000 008000: 008000 -> 008003 Fall\n"
             "B 008001 008001: 008001 008002 -> 008003 Fall\n"
             "B 008003 008000: 008003 ->; ret\n"
             "F 008000: blocks 008000 008003; returns 1\n"
             "F 008001: blocks 008001; returns 0\n"
             "S 008003 008000 008001\n"},
        Case{"JumpOutOfRom", {{0x008000, {0x4C, 0x00, 0x40}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 ->\n"
             "F 008000: blocks 008000; returns 0\n"
             "M 008000 004000\n"},
        // An instruction that discovery read two ways (BEQ around REP lets
        // LDA # run with both widths, and the path walked last keeps its
        // fall-through): the JMP of the wide reading lies in no block, and
        // its target is a block that no function reaches.
        Case{"BlockNoFunctionReaches",
             {{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0xEA, 0x80, 0x4C, 0x30, 0x80}},
              {0x008030, {0x60}},
              {0x008054, {0x60}}},
             AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008002 Fall 008004 Branch\n"
             "B 008002 008000: 008002 -> 008004 Fall\n"
             "B 008004 008000: 008004 008006 -> 008054 Jump\n"
             "B 008030 -: 008030 ->; ret\n"
             "B 008054 008000: 008054 ->; ret\n"
             "F 008000: blocks 008000 008002 008004 008054; returns 1\n",
             [](const Graph& g) {
                 // 00:8007 was decoded in the wide reading but lies in no block, so the lookup
                 // misses it; 00:8030 is a block with no owner, so block_at finds it while
                 // function_at does not.
                 EXPECT_EQ(g.block_at(0x008007), nullptr);
                 ASSERT_NE(g.block_at(0x008030), nullptr);
                 EXPECT_EQ(g.function_at(0x008030), nullptr);
             }},
        Case{"Empty", {}, {}, NO_SETUP, ""}),
    case_name);

// Calls, tables and what they make of blocks and functions.
INSTANTIATE_TEST_SUITE_P(
    Transfers, GraphCases,
    ::testing::Values(
        Case{"CallStaysInBlock", {{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 008003 ->; calls 008010; ret\n"
             "B 008010 008010: 008010 ->; ret\n"
             "F 008000: blocks 008000; calls 008010; returns 1\n"
             "F 008010: blocks 008010; returns 1\n"},
        Case{"BranchOverReturn", {{0x008000, {0xF0, 0x01, 0x60, 0x60}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008002 Fall 008003 Branch\n"
             "B 008002 008000: 008002 ->; ret\n"
             "B 008003 008000: 008003 ->; ret\n"
             "F 008000: blocks 008000 008002 008003; returns 2\n"},
        Case{"JumpIsTailCall", {{0x008000, {0x4C, 0x10, 0x80}}, {0x008010, {0x60}}}, {0x008000, 0x008010}, NO_SETUP,
             "B 008000 008000: 008000 -> 008010 Jump\n"
             "B 008010 008010: 008010 ->; ret\n"
             "F 008000: blocks 008000; tail 008010; returns 0\n"
             "F 008010: blocks 008010; returns 1\n"},
        Case{"RunsIntoEntry", {{0x008000, {0xEA, 0x60}}}, {0x008000, 0x008001}, NO_SETUP,
             "B 008000 008000: 008000 -> 008001 Fall\n"
             "B 008001 008001: 008001 ->; ret\n"
             "F 008000: blocks 008000; tail 008001; returns 0\n"
             "F 008001: blocks 008001; returns 1\n"},
        // NOP; BRA $8000: back to its own entry, walked, no tail call.
        Case{"BranchToOwnEntry", {{0x008000, {0xEA, 0x80, 0xFD}}}, AT_8000, NO_SETUP,
             "B 008000 008000: 008000 008001 -> 008000 Jump\n"
             "F 008000: blocks 008000; returns 0\n"},
        Case{"IndirectJumpTable",
             {{0x008000, {0x7C, 0x00, 0x90}}, {0x009000, {0x10, 0x80, 0x20, 0x80}}, {0x008010, {0x60}},
              {0x008020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = indirect(0x009000, 2); },
             "B 008000 008000: 008000 -> 008010 Dispatch 008020 Dispatch\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008020 008020: 008020 ->; ret\n"
             "F 008000: blocks 008000; tail 008010 008020; returns 0\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008020: blocks 008020; returns 1\n"},
        // JSR ($9000,X); RTS: the call comes back, so its targets are calls.
        Case{"CallTableComesBack",
             {{0x008000, {0xFC, 0x00, 0x90, 0x60}}, {0x009000, {0x10, 0x80, 0x20, 0x80}}, {0x008010, {0x60}},
              {0x008020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = indirect(0x009000, 2); },
             "B 008000 008000: 008000 008003 ->; calls 008010 008020; ret\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008020 008020: 008020 ->; ret\n"
             "F 008000: blocks 008000; calls 008010 008020; returns 1\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008020: blocks 008020; returns 1\n"},
        // RTS through pushed addresses (entries are the targets less one).
        Case{"RtsTable",
             {{0x008000, {0x60}}, {0x009000, {0x0F, 0x80, 0x1F, 0x80}}, {0x008010, {0x60}}, {0x008020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = indirect(0x009000, 2, 1); },
             "B 008000 008000: 008000 -> 008010 Dispatch 008020 Dispatch\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008020 008020: 008020 ->; ret\n"
             "F 008000: blocks 008000; tail 008010 008020; returns 0\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008020: blocks 008020; returns 1\n"},
        Case{"RtsTableOutsideRom", {{0x008000, {0x60}}, {0x009000, {0xFF, 0x0F, 0x7E, 0xFF, 0x1F, 0x7E}}}, AT_8000,
             [](Config& c) { c.tables[0x008000] = indirect(0x009000, 2, 1, 3); },
             "B 008000 008000: 008000 ->; ret\n"
             "F 008000: blocks 008000; returns 1\n"
             "M 008000 7E1000\n"
             "M 008000 7E2000\n"},
        Case{"InlineTableStops",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x20, 0x80}}, {0x008200, {0x60}}, {0x008010, {0x60}},
              {0x008020, {0x60}}},
             AT_8000, [](Config& c) { c.tables[0x008000] = inline_table(2, false); },
             "B 008000 008000: 008000 -> 008010 Dispatch 008020 Dispatch; calls 008200\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008020 008020: 008020 ->; ret\n"
             "B 008200 008200: 008200 ->; ret\n"
             "F 008000: blocks 008000; calls 008200; tail 008010 008020; returns 0\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008020: blocks 008020; returns 1\n"
             "F 008200: blocks 008200; returns 1\n"},
        Case{"InlineTableFallsThrough",
             {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80, 0x60}}, {0x008200, {0x60}}, {0x008010, {0x60}}}, AT_8000,
             [](Config& c) { c.tables[0x008000] = inline_table(1, true); },
             "B 008000 008000: 008000 008005 ->; calls 008010 008200; ret\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008200 008200: 008200 ->; ret\n"
             "F 008000: blocks 008000; calls 008010 008200; returns 1\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008200: blocks 008200; returns 1\n"},
        Case{"InlineHelper", {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80}}, {0x008200, {0x60}}, {0x008010, {0x60}}},
             AT_8000, [](Config& c) { c.inline_helpers[0x008200] = config::InlineHelper{2, "", std::nullopt}; },
             "B 008000 008000: 008000 -> 008010 Dispatch; calls 008200\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008200 008200: 008200 ->; ret\n"
             "F 008000: blocks 008000; calls 008200; tail 008010; returns 0\n"
             "F 008010: blocks 008010; returns 1\n"
             "F 008200: blocks 008200; returns 1\n"},
        // JSR to a routine declared not to return: the block ends there.
        Case{"CallWithoutReturnEndsBlock", {{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x80, 0xFE}}}, AT_8000,
             [](Config& c) { c.no_return.insert(0x008010); },
             "B 008000 008000: 008000 ->; calls 008010\n"
             "B 008010 008010: 008010 -> 008010 Jump\n"
             "F 008000: blocks 008000; calls 008010; returns 0\n"
             "F 008010: blocks 008010; returns 0\n"}),
    case_name);

// Ownership, shared blocks and roots that did not decode.
INSTANTIATE_TEST_SUITE_P(
    Owners, GraphCases,
    ::testing::Values(
        Case{"SharedBlock", {{0x008000, {0x4C, 0x00, 0x81}}, {0x008010, {0x4C, 0x00, 0x81}}, {0x008100, {0x60}}},
             {0x008000, 0x008010}, NO_SETUP,
             "B 008000 008000: 008000 -> 008100 Jump\n"
             "B 008010 008010: 008010 -> 008100 Jump\n"
             "B 008100 008000: 008100 ->; ret\n"
             "F 008000: blocks 008000 008100; returns 1\n"
             "F 008010: blocks 008010; returns 0\n"
             "S 008100 008000 008010\n",
             [](const Graph& g) {
                 // The block reached from both 8000 and 8010 belongs to the lower entry, so
                 // function_at on it names 8000.
                 ASSERT_NE(g.function_at(0x008100), nullptr);
                 EXPECT_EQ(g.function_at(0x008100)->entry, 0x008000u);
             }},
        // The second function reaches the shared block on two paths.
        Case{"SharedOncePerFunction",
             {{0x008000, {0x4C, 0x00, 0x81}}, {0x008010, {0xF0, 0x03, 0x4C, 0x00, 0x81, 0x4C, 0x00, 0x81}},
              {0x008100, {0x60}}},
             {0x008010, 0x008000}, NO_SETUP,
             "B 008000 008000: 008000 -> 008100 Jump\n"
             "B 008010 008010: 008010 -> 008012 Fall 008015 Branch\n"
             "B 008012 008010: 008012 -> 008100 Jump\n"
             "B 008015 008010: 008015 -> 008100 Jump\n"
             "B 008100 008000: 008100 ->; ret\n"
             "F 008000: blocks 008000 008100; returns 1\n"
             "F 008010: blocks 008010 008012 008015; returns 0\n"
             "S 008100 008000 008010\n"},
        // A root listed twice that is not ROM; missing roots come first.
        Case{"MissingRoots", {{0x008000, {0x4C, 0x00, 0x40}}}, {0x001234, 0x008000, 0x001234}, NO_SETUP,
             "B 008000 008000: 008000 ->\n"
             "F 008000: blocks 008000; returns 0\n"
             "M 001234 001234\n"
             "M 001234 001234\n"
             "M 008000 004000\n"},
        // BNE $8004 lands inside JSR $8010 (on BRA $8052); JMP $8020 follows
        // the JSR. The instruction after the call is found in its block
        // although another block starts between them.
        Case{"OverlappingBlocks",
             {{0x008000, {0xD0, 0x02, 0x20, 0x10, 0x80, 0x4C, 0x20, 0x80}}, {0x008010, {0x60}},
              {0x008020, {0x60}}},
             AT_8000, NO_SETUP,
             "B 008000 008000: 008000 -> 008002 Fall 008004 Branch\n"
             "B 008002 008000: 008002 008005 -> 008020 Jump; calls 008010\n"
             "B 008004 008000: 008004 -> 008052 Jump\n"
             "B 008010 008010: 008010 ->; ret\n"
             "B 008020 008000: 008020 ->; ret\n"
             "B 008052 008000: 008052 ->\n"
             "F 008000: blocks 008000 008002 008004 008020 008052; calls 008010; returns 1\n"
             "F 008010: blocks 008010; returns 1\n",
             [](const Graph& g) {
                 // 8005 follows the three-byte JSR at 8002 and is found in block 8002, although
                 // block 8004 starts between the two.
                 ASSERT_NE(g.block_at(0x008005), nullptr);
                 EXPECT_EQ(g.block_at(0x008005)->start, 0x008002u);
                 ASSERT_NE(g.function_at(0x008005), nullptr);
                 EXPECT_EQ(g.function_at(0x008005)->entry, 0x008000u);
                 // 8004 is an operand byte of the JSR and also a decoded BRA, so it finds its own
                 // block rather than none.
                 EXPECT_EQ(g.block_at(0x008004)->start, 0x008004u);
                 // Operand bytes of the BNE, JSR and JMP find no block, nor do addresses beyond
                 // any instruction, up to the largest 32-bit value.
                 for (std::uint32_t operand : {0x008001u, 0x008003u, 0x008006u, 0x008007u, 0x7FFFFFu, 0xFFFFFFFFu})
                     EXPECT_EQ(g.block_at(operand), nullptr) << fmt::format("{:06X}", operand);
             }}),
    case_name);

// These spellings appear verbatim in every expected dump above.
TEST(Graph, SuccKindNames) {
    EXPECT_EQ(graph::succ_kind_name(SuccKind::Fall), "Fall");
    EXPECT_EQ(graph::succ_kind_name(SuccKind::Branch), "Branch");
    EXPECT_EQ(graph::succ_kind_name(SuccKind::Jump), "Jump");
    EXPECT_EQ(graph::succ_kind_name(SuccKind::Dispatch), "Dispatch");
}

// Synthetic games with their profiles (tables, inline helpers, shared tails,
// tens of thousands of blocks) and the shared test ROMs from their reset
// vectors: every guarantee holds.
TEST(Graph, GuaranteesOnWholeGames) {
    for (std::uint64_t seed : {1u, 2u}) {
        // Any failure inside this loop is tagged with the seed that produced the ROM.
        SCOPED_TRACE(fmt::format("synthetic ROM, seed {}", seed));
        const bench::SynthRom synth = bench::make_synth_rom(seed, 4);
        Rom rom = Rom::from_bytes(synth.image).value();
        // default_roots yields pairs whose first member is the address; discovery takes the pairs,
        // the graph only the addresses.
        const auto roots = generate::default_roots(rom, synth.cfg);
        auto d = discover::discover(rom, synth.cfg, roots);
        ASSERT_TRUE(d.ok()) << d.error();
        Addrs addrs;
        for (const auto& r : roots) addrs.push_back(r.first);
        Graph g = build_checked(*d, addrs);
        // More than 100 functions and at least one SharedBlock per seed show that the synthetic
        // game exercises many functions and shared blocks, not a trivial graph.
        EXPECT_GT(g.functions.size(), 100u);
        bool shared = false;
        for (const Diagnostic& diag : g.diagnostics) shared |= std::holds_alternative<SharedBlock>(diag);
        EXPECT_TRUE(shared);
    }
    // Without a shared folder the test is skipped here, after the synthetic ROMs have already been
    // checked.
    const auto dir = test::shared_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared folder";
    for (const auto& entry : std::filesystem::directory_iterator(dir / "roms")) {
        if (entry.path().extension() != ".sfc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto rom = Rom::load(entry.path().string());
        ASSERT_TRUE(rom.ok()) << rom.error();
        // Shared ROMs are discovered with a default Config, so no tables, inline helpers or
        // no-return routines are declared.
        const auto roots = generate::default_roots(*rom, Config{});
        auto d = discover::discover(*rom, Config{}, roots);
        ASSERT_TRUE(d.ok()) << d.error();
        // Discovery walks every default root, but the graph is given only the first, so only that
        // one is checked as a root and must become a function.
        Graph g = build_checked(*d, {roots[0].first});
        EXPECT_TRUE(g.functions.contains(roots[0].first));
    }
}

}  // namespace
}  // namespace ostrel
