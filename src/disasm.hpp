// The 65816 decoder: one instruction at a SNES address for given widths, its
// control flow and assembler text, and linear listings that follow REP and
// SEP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "opcodes.hpp"
#include "rom.hpp"

namespace ostrel {

// One decoded instruction.
struct Instr {
    std::uint32_t addr = 0;  // of the opcode, bank << 16 | offset
    std::uint8_t opcode = 0;
    std::string_view mnemonic;  // static text of the opcode table
    Mode mode = Mode::Imp;
    std::uint8_t len = 1;       // opcode and operand bytes, 1 to 4
    std::uint32_t operand = 0;  // little-endian; 0 when there is none

    // Where a relative branch (or PER) leads: it wraps within its bank.
    std::uint32_t rel_target() const;
    Flow flow() const;
    // The widths after the instruction: only REP and SEP change them.
    Flags next_flags(Flags flags) const;
    // Empty for Imp.
    std::string operand_text() const;
    std::string text() const;
    // The same texts appended to `out`.
    void append_operand_text(TextOut& out) const;
    void append_text(TextOut& out) const;
};

namespace disasm {

// The instruction at `addr` (24-bit); nothing when the opcode or any operand
// byte is not ROM.
std::optional<Instr> decode(const Rom& rom, std::uint32_t addr, Flags flags);

// At most `count` instructions one after the other from `addr`, following REP
// and SEP and wrapping within the bank; stops at the first address that does
// not decode.
std::vector<Instr> linear(const Rom& rom, std::uint32_t addr, Flags flags, std::size_t count);

// "BB:AAAA".
std::string fmt_addr(std::uint32_t addr);
void append_addr(TextOut& out, std::uint32_t addr);

}  // namespace disasm
}  // namespace ostrel
