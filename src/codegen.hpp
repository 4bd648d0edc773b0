// Translation of 65816 instructions into C statements over the runtime
// interface header snes_rt.h: one instruction under given register widths
// becomes a list of lines, and calls, returns, indirect jumps and tables of
// pushed addresses become the call protocol of the generated functions.
//
// Lines carry no indentation of their own; lines inside a braced group carry
// four spaces. Failures are one-line messages naming the instruction's
// address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "disasm.hpp"
#include "opcodes.hpp"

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

}  // namespace ostrel::codegen
