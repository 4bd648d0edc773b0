// Translation of 65816 code into C over the runtime interface header
// snes_rt.h: one instruction under given register widths becomes a list of
// lines; calls, returns, indirect jumps and tables of pushed addresses become
// the call protocol of the generated functions; and the Emitter joins them
// into the C function of each function of the graph, with a copy of a block
// per register widths where its C depends on them, and the profile's hooks.
//
// Lines carry no indentation of their own; lines inside a braced group carry
// four spaces. Failures are one-line messages naming the instruction's
// address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "config.hpp"
#include "disasm.hpp"
#include "discover.hpp"
#include "graph.hpp"
#include "opcodes.hpp"

namespace ostrel {

// Why a function became a stub; also the order in which summaries count them.
enum class Cause : std::uint8_t { Widths, NoTranslation, NotCode, Indirect, Other };

// A function emitted as a stub that reports itself when called.
struct Unsupported {
    std::uint32_t entry = 0;
    Cause cause = Cause::Other;
    std::string message;  // may hold several lines

    bool operator==(const Unsupported&) const = default;
};

// The C of a whole ROM: snes_funcs.h, snes_entry.c and one file per bank that
// holds a function entry.
struct FullOutput {
    std::string header;
    std::string entry;
    std::map<std::uint8_t, std::string> banks;
    std::size_t functions = 0;  // of the graph, stubs included
    std::vector<Unsupported> unsupported;  // by entry
    // Called, so declared, but not functions of the graph: code that
    // discovery did not decode. Nothing generated defines them.
    std::vector<std::uint32_t> undefined;  // ascending
};

}  // namespace ostrel

namespace ostrel::codegen {

using Lines = std::vector<std::string>;

// An effective address: a C expression of the operand's 24-bit address, and
// whether a 16-bit access there wraps inside bank 0.
struct Ea {
    std::string expr;
    bool bank0 = false;

    bool operator==(const Ea&) const = default;
};

// The data bank as the top byte of a 24-bit address.
inline constexpr std::string_view DB = "((uint32_t)c->db << 16)";

// The lines of every instruction that does not decide where execution goes
// next, of calls, and of BRK, COP, STP, WAI and WDM, under the widths `f`.
// `targets` are the known targets of an indirect call, ascending.
Result<Lines> instr_lines(const Instr& ins, Flags f, const std::vector<std::uint32_t>& targets);

// The value an arithmetic, logic, load or compare instruction works on: the
// immediate in as many digits as it was decoded with, else the bus read.
Result<std::string> operand_value(const Instr& ins, bool w8);

Result<Ea> ea(const Instr& ins);
std::string read(const Ea& ea, bool w8);
std::string write(const Ea& ea, bool w8, std::string_view value);
// "(uint8_t)c->{name}" or "c->{name}".
std::string reg(std::string_view name, bool w8);
// An assignment to A; at 8 bits it keeps B.
std::string set_a(std::string_view value, bool m8);
Lines transfer(std::string_view dst, std::string_view src, bool w8);
std::string_view width(bool w8);
std::string_view ty(bool w8);

// ---- calls, returns and indirect control ----

// "f_BB_AAAA".
std::string func_name(std::uint32_t entry);
// The offset of the next instruction within the bank.
std::uint16_t after(const Instr& ins);

// "rt_call(c, {name});": a call that comes back once the callee and every
// function it jumped into have returned.
std::string call(std::string_view name);
// "RT_JUMP(c, {name});": control goes on in another function without
// growing the native stack.
std::string tail_jump(std::string_view name);

// JSR or JSL: push the return address, call, and leave unless the callee
// came back to this very call.
Result<Lines> call_lines(const Instr& ins, const std::vector<std::uint32_t>& targets);

// The C expression (uint32_t) of the address an indirect jump or call reaches.
Result<std::string> indirect_target(const Instr& ins);

// One case of a dispatch switch: the target and the C that goes there
// ("goto L_00_8010;" or "f_00_8010(c); return;").
struct Case {
    std::uint32_t target = 0;
    std::string jump;
};

// RTS, RTL or RTI with no table.
Result<Lines> return_lines(const Instr& ins);

// A return with a table of pushed addresses: the pulled address plus one is
// looked up among the cases; any other address is a plain return.
Result<Lines> table_return_lines(const Instr& ins, const std::vector<Case>& cases);

// JMP (a), JMP (a,X) or JML [a] as a switch over the known targets.
Result<Lines> indirect_jump_lines(const Instr& ins, const std::vector<Case>& cases);

// ---- whole functions ----

// "L_BB_AAAA".
std::string label(std::uint32_t addr);
// The C condition under which a conditional branch is taken; empty for any
// other mnemonic.
std::string_view branch_condition(std::string_view mnemonic);

// ---- the whole ROM ----

// The cause that a translation's failure message names.
Cause classify(std::string_view message);
// "register widths in conflict", "no translation", ...
std::string_view describe(Cause cause);

// The first line of every generated file.
inline constexpr std::string_view BANNER = "/* Generated by ostrel from the ROM: do not commit or distribute. */";

// A C string literal of a text from the profile: backslashes and double
// quotes escaped, and question marks, so that no trigraph forms under -std=c11.
std::string c_string(std::string_view text);

}  // namespace ostrel::codegen

namespace ostrel {

// The C of one function and the entries of the functions it calls or jumps
// to.
struct FunctionText {
    std::string text;
    std::set<std::uint32_t> refs;

    bool operator==(const FunctionText&) const = default;
};

// A block copy: a block's start and the widths it starts with.
using BlockCopy = std::pair<std::uint32_t, Flags>;

// The copies of a function emitted in copies.
struct Variants {
    std::set<BlockCopy> all;
    std::set<std::uint32_t> multi;  // starts with more than one copy
    // The last instruction of the copy being emitted and the widths before
    // it: where a jump out of the copy looks up the copy it goes to.
    AddrFlags cur{};

    // The block's label, with the widths ("_m8x16") when it has several
    // copies.
    std::string label(std::uint32_t start, Flags f) const;
};

// One function while its text is made.
struct Body {
    std::uint32_t entry = 0;
    std::set<std::uint32_t> blocks;      // reachable block starts
    std::set<std::string> used_labels;   // named by some goto
    std::set<std::uint32_t> refs;        // functions called or jumped to
    std::optional<Variants> var;         // when emitted in copies
};

// The C generator of one run: read-only views of the discovery and the graph
// (which must outlive it) and the profile's settings that change the C. Made
// with the constructor, configured by the with_ chain, then only asked.
class Emitter {
public:
    Emitter(const Discovery& d, const Graph& g);
    Emitter(Discovery&&, const Graph&) = delete;
    Emitter(const Discovery&, Graph&&) = delete;

    // Files before, after and replace hooks under their function's entry and
    // guards under their instruction, in profile order.
    Result<Emitter> with_hooks(const std::vector<config::Hook>& hooks) &&;
    Emitter with_options(std::vector<config::GameOption> options) &&;
    // The block where the runtime may save and load states.
    Result<Emitter> with_resume(std::optional<std::uint32_t> addr) &&;
    Emitter with_audio_sfx_mask(std::optional<std::uint16_t> addr) &&;
    // The places discovery started from with their widths: the runtime
    // enters an interrupt handler with its root's widths.
    Emitter with_roots(const std::vector<discover::Root>& roots) &&;

    // The C of the function at `entry` with its hooks, and its references.
    Result<FunctionText> function(std::uint32_t entry) const;
    // "int {}(Cpu *c);" for guards, "void {}(Cpu *c);" for the other hooks,
    // each distinct line once, in byte order.
    std::set<std::string> hook_calls() const;

    // ---- whole outputs ----

    // Every function of the graph as C, with stubs for those that cannot be
    // translated: snes_funcs.h, snes_entry.c and one file per bank.
    FullOutput generate_all() const;
    // The function at `entry` and, up to `depth` levels, the functions it
    // calls or jumps to, as one text; the error of `entry`'s translation.
    Result<std::string> generate(std::uint32_t entry, std::size_t depth) const;
    // The options table of snes_entry.c, from its comment line on.
    std::string options_c() const;

    const Discovery& discovery() const { return *d_; }
    const Graph& graph() const { return *g_; }
    const std::vector<config::GameOption>& options() const { return options_; }
    std::optional<std::uint32_t> resume() const { return resume_; }
    std::optional<std::uint16_t> audio_sfx_mask() const { return audio_sfx_mask_; }
    const std::map<std::uint32_t, Flags>& roots() const { return roots_; }

    // ---- the steps of a function, in the order they run ----

    // The function's text without hooks: every block once, or in copies when
    // the C of some instruction depends on widths that differ.
    Result<FunctionText> plain_function(std::uint32_t entry) const;
    // The blocks reachable from the entry without entering another function.
    std::set<std::uint32_t> reachable_blocks(std::uint32_t entry) const;
    // Whether the instruction at `a` has another C, or length, under `set`.
    bool depends_on_widths(std::uint32_t a, std::span<const Flags> set) const;
    // Fails with one line per instruction whose C depends on the different
    // widths that reach it.
    Result<void> check_widths(const std::set<std::uint32_t>& blocks) const;
    // The entry's first widths, then the others that reach it.
    Result<std::vector<Flags>> entry_widths(std::uint32_t entry) const;
    // The widths before each instruction of `block` when it starts with `f`.
    Result<std::vector<Flags>> chain(const Block& block, Flags f) const;
    Result<std::set<BlockCopy>> variants(std::uint32_t entry, const std::set<std::uint32_t>& blocks) const;
    Result<FunctionText> function_text(std::uint32_t entry, const std::set<std::uint32_t>& blocks,
                                       const std::optional<std::set<BlockCopy>>& copies) const;
    // The lines of a block, or of its copy starting with `copy`, appended to
    // `text` with their indent and line ends; `next` is the label of the
    // group laid out right after it.
    Result<void> block_lines(Body& body, const Block& block, const std::optional<std::string>& next,
                             std::optional<Flags> copy, std::string& text) const;
    // The label of the block (or its copy) at `to` that control reaches from
    // the block being emitted.
    Result<std::string> target_label(const Body& body, std::uint32_t to) const;
    // "goto {label};" inside the function, the tail jump to another
    // function's entry, or the not-code message.
    Result<std::string> jump(Body& body, std::uint32_t target) const;

private:
    Result<std::string> guard_line(Body& body, const config::Hook& guard) const;

    const Discovery* d_;
    const Graph* g_;
    std::map<std::uint32_t, std::vector<config::Hook>> hooks_;  // by function entry
    std::map<std::uint32_t, config::Hook> guards_;               // by instruction
    std::vector<config::GameOption> options_;
    std::optional<std::uint32_t> resume_;
    std::optional<std::uint16_t> audio_sfx_mask_;
    std::map<std::uint32_t, Flags> roots_;  // by address, the first of repeats
};

}  // namespace ostrel
