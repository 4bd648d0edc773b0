/*
 * Turns ROM bytes into 65816 instructions and their text. `decode` looks up the opcode's row and
 * reads as many operand bytes as the mode needs at the given widths. `linear` chains `decode`,
 * carrying the widths forward through `next_flags`. The `Instr` methods derive control flow and
 * assembler text from the decoded fields alone. Each string-returning method builds its text
 * through the matching `append_` method.
 */
#include "disasm.hpp"

#include "common/text.hpp"

namespace ostrel {

namespace {

// Keeps only the bank byte, so 0x12ABCD gives 0x120000; adding an offset to it never carries into
// the bank.
constexpr std::uint32_t bank_of(std::uint32_t addr) { return addr & 0xFF0000; }

using opcodes::code;

}  // namespace

std::uint32_t Instr::rel_target() const {
    // The displacement is signed: for Rel8 an operand of 0xFE is -2, and for Rel16 0xFFF0 is -16.
    std::int32_t disp = mode == Mode::Rel8 ? static_cast<std::int8_t>(operand & 0xFF)
                                           : static_cast<std::int16_t>(operand & 0xFFFF);
    // The sum is taken from the byte after the instruction, then masked to 16 bits. For example, a
    // two-byte branch at 0x02FFFE with displacement 5 gives (0xFFFE + 2 + 5) & 0xFFFF = 0x0005, so
    // the target is 0x020005.
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>((addr & 0xFFFF) + len) + disp);
    return bank_of(addr) | (offset & 0xFFFF);
}

Flow Instr::flow() const {
    switch (code(mnemonic)) {
    case code("BPL"):
    case code("BMI"):
    case code("BVC"):
    case code("BVS"):
    case code("BCC"):
    case code("BCS"):
    case code("BNE"):
    case code("BEQ"):
        return {FlowKind::Branch, rel_target()};
    case code("BRA"):
    case code("BRL"):
        return {FlowKind::Jump, rel_target()};
    case code("JMP"):
        // An absolute JMP stays in the instruction's own bank; every other JMP mode has no fixed
        // target.
        return mode == Mode::Abs ? Flow{FlowKind::Jump, bank_of(addr) | operand} : Flow{FlowKind::IndirectJump};
    case code("JML"):
        // A long JML carries a full 24-bit target; the other modes jump through memory.
        return mode == Mode::Long ? Flow{FlowKind::Jump, operand & 0xFFFFFF} : Flow{FlowKind::IndirectJump};
    case code("JSR"):
        return mode == Mode::Abs ? Flow{FlowKind::Call, bank_of(addr) | operand} : Flow{FlowKind::IndirectCall};
    case code("JSL"):
        // Every JSL is taken as a long call to the 24-bit operand, whatever its mode.
        return {FlowKind::Call, operand & 0xFFFFFF};
    case code("RTS"):
    case code("RTL"):
    case code("RTI"):
        return {FlowKind::Return};
    case code("BRK"):
    case code("COP"):
    case code("STP"):
        return {FlowKind::Stop};
    default:
        return {FlowKind::Next};
    }
}

Flags Instr::next_flags(Flags f) const {
    // A set flag means 8-bit. Bit 0x20 of the operand is M and bit 0x10 is X.
    const bool m_bit = (operand & 0x20) != 0, x_bit = (operand & 0x10) != 0;
    switch (code(mnemonic)) {
    case code("REP"):
        // REP clears the named bits. From (8,8), REP #$30 gives (16,16), while REP #$20 gives
        // (16,8).
        return Flags{f.m && !m_bit, f.x && !x_bit};
    case code("SEP"):
        // SEP sets the named bits, so a width can only become 8-bit here.
        return Flags{f.m || m_bit, f.x || x_bit};
    default:
        return f;
    }
}

std::string Instr::operand_text() const {
    std::string out;
    {
        TextOut text(out);
        append_operand_text(text);
    }
    return out;
}

void Instr::append_operand_text(TextOut& out) const {
    // The digits follow the operand's length, so a 16-bit immediate shows four.
    const int digits = 2 * (len - 1);
    auto hex = [&](std::string_view before, std::string_view after) {
        out += before;
        out += '$';
        append_hex(out, operand, digits);
        out += after;
    };
    switch (mode) {
    case Mode::Imp:
        return;
    case Mode::Acc:
        out += 'A';
        return;
    case Mode::ImmM:
    case Mode::ImmX:
    case Mode::Imm8:
        return hex("#", "");
    case Mode::Dp:
    case Mode::Abs:
    case Mode::Long:
        return hex("", "");
    case Mode::DpX:
    case Mode::AbsX:
    case Mode::LongX:
        return hex("", ",X");
    case Mode::DpY:
    case Mode::AbsY:
        return hex("", ",Y");
    case Mode::DpInd:
    case Mode::AbsInd:
        return hex("(", ")");
    case Mode::DpIndX:
    case Mode::AbsIndX:
        return hex("(", ",X)");
    case Mode::DpIndY:
        return hex("(", "),Y");
    case Mode::DpIndLong:
    case Mode::AbsIndLong:
        return hex("[", "]");
    case Mode::DpIndLongY:
        return hex("[", "],Y");
    case Mode::Sr:
        return hex("", ",S");
    case Mode::SrIndY:
        return hex("(", ",S),Y");
    case Mode::Rel8:
    // Relative modes show the computed six-digit target rather than the raw displacement.
    case Mode::Rel16:
        out += '$';
        append_hex(out, rel_target(), 6);
        return;
    case Mode::Block:
        // Encoded destination first; written source first.
        out += '$';
        append_hex(out, (operand >> 8) & 0xFF, 2);
        out += ",$";
        append_hex(out, operand & 0xFF, 2);
        return;
    }
}

std::string Instr::text() const {
    std::string out;
    {
        TextOut text(out);
        append_text(text);
    }
    return out;
}

void Instr::append_text(TextOut& out) const {
    out += mnemonic;
    // Imp is the one mode without an operand text.
    if (mode == Mode::Imp) return;
    out += ' ';
    append_operand_text(out);
}

namespace disasm {

std::optional<Instr> decode(const Rom& rom, std::uint32_t addr, Flags flags) {
    auto opcode = rom.read8(addr);
    if (!opcode) return std::nullopt;
    const opcodes::Opcode& row = opcodes::OPCODES[*opcode];
    // The operand length depends on the widths for the immediate modes, so the same bytes can
    // decode to different lengths.
    const std::size_t n = opcodes::operand_len(row.mode, flags);
    std::uint32_t operand = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A plain 24-bit increment: an operand never wraps within the bank.
        auto byte = rom.read8((addr + 1 + static_cast<std::uint32_t>(i)) & 0xFFFFFF);
        if (!byte) return std::nullopt;
        // Bytes are assembled little-endian: the bytes 0x34 then 0x12 give an operand of 0x1234.
        operand |= static_cast<std::uint32_t>(*byte) << (8 * i);
    }
    return Instr{addr, *opcode, row.mnemonic, row.mode, static_cast<std::uint8_t>(1 + n), operand};
}

std::vector<Instr> linear(const Rom& rom, std::uint32_t addr, Flags flags, std::size_t count) {
    // A listing always ends at the bank's non-ROM low half, so it stays short
    // whatever the count.
    std::vector<Instr> out;
    while (out.size() < count) {
        auto ins = decode(rom, addr, flags);
        if (!ins) break;
        out.push_back(*ins);
        // The widths are updated before the next decode, because a REP or SEP changes the length
        // of the next immediate.
        flags = ins->next_flags(flags);
        // The offset wraps within the bank: an instruction of three bytes at 0x01FFFE leads to
        // 0x010001.
        addr = bank_of(addr) | ((addr + ins->len) & 0xFFFF);
    }
    return out;
}

std::string fmt_addr(std::uint32_t addr) {
    std::string out;
    {
        TextOut text(out);
        append_addr(text, addr);
    }
    return out;
}

void append_addr(TextOut& out, std::uint32_t addr) {
    // The bank is shown in two digits and the offset in four, so 0x018000 is written "01:8000".
    append_hex(out, addr >> 16, 2);
    out += ':';
    append_hex(out, addr & 0xFFFF, 4);
}

}  // namespace disasm
}  // namespace ostrel
