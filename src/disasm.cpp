#include "disasm.hpp"

#include <initializer_list>

#include <fmt/format.h>

namespace ostrel {

namespace {

constexpr std::uint32_t bank_of(std::uint32_t addr) { return addr & 0xFF0000; }

bool is_one_of(std::string_view m, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (m == n) return true;
    return false;
}

}  // namespace

std::uint32_t Instr::rel_target() const {
    std::int32_t disp = mode == Mode::Rel8 ? static_cast<std::int8_t>(operand & 0xFF)
                                           : static_cast<std::int16_t>(operand & 0xFFFF);
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>((addr & 0xFFFF) + len) + disp);
    return bank_of(addr) | (offset & 0xFFFF);
}

Flow Instr::flow() const {
    const std::string_view m = mnemonic;
    if (is_one_of(m, {"BPL", "BMI", "BVC", "BVS", "BCC", "BCS", "BNE", "BEQ"}))
        return {FlowKind::Branch, rel_target()};
    if (m == "BRA" || m == "BRL") return {FlowKind::Jump, rel_target()};
    if (m == "JMP")
        return mode == Mode::Abs ? Flow{FlowKind::Jump, bank_of(addr) | operand} : Flow{FlowKind::IndirectJump};
    if (m == "JML")
        return mode == Mode::Long ? Flow{FlowKind::Jump, operand & 0xFFFFFF} : Flow{FlowKind::IndirectJump};
    if (m == "JSR")
        return mode == Mode::Abs ? Flow{FlowKind::Call, bank_of(addr) | operand} : Flow{FlowKind::IndirectCall};
    if (m == "JSL") return {FlowKind::Call, operand & 0xFFFFFF};
    if (is_one_of(m, {"RTS", "RTL", "RTI"})) return {FlowKind::Return};
    if (is_one_of(m, {"BRK", "COP", "STP"})) return {FlowKind::Stop};
    return {FlowKind::Next};
}

Flags Instr::next_flags(Flags f) const {
    const bool m_bit = (operand & 0x20) != 0, x_bit = (operand & 0x10) != 0;
    if (mnemonic == "REP") return Flags{f.m && !m_bit, f.x && !x_bit};
    if (mnemonic == "SEP") return Flags{f.m || m_bit, f.x || x_bit};
    return f;
}

std::string Instr::operand_text() const {
    // The digits follow the operand's length, so a 16-bit immediate shows four.
    const int digits = 2 * (len - 1);
    auto hex = [&](std::string_view before, std::string_view after) {
        return fmt::format("{}${:0{}X}{}", before, operand, digits, after);
    };
    switch (mode) {
    case Mode::Imp:
        return {};
    case Mode::Acc:
        return "A";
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
    case Mode::Rel16:
        return fmt::format("${:06X}", rel_target());
    case Mode::Block:
        // Encoded destination first; written source first.
        return fmt::format("${:02X},${:02X}", (operand >> 8) & 0xFF, operand & 0xFF);
    }
    return {};
}

std::string Instr::text() const {
    std::string operand_part = operand_text();
    if (operand_part.empty()) return std::string(mnemonic);
    return fmt::format("{} {}", mnemonic, operand_part);
}

namespace disasm {

std::optional<Instr> decode(const Rom& rom, std::uint32_t addr, Flags flags) {
    auto opcode = rom.read8(addr);
    if (!opcode) return std::nullopt;
    const opcodes::Opcode& row = opcodes::OPCODES[*opcode];
    const std::size_t n = opcodes::operand_len(row.mode, flags);
    std::uint32_t operand = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A plain 24-bit increment: an operand never wraps within the bank.
        auto byte = rom.read8((addr + 1 + static_cast<std::uint32_t>(i)) & 0xFFFFFF);
        if (!byte) return std::nullopt;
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
        flags = ins->next_flags(flags);
        addr = bank_of(addr) | ((addr + ins->len) & 0xFFFF);
    }
    return out;
}

std::string fmt_addr(std::uint32_t addr) { return fmt::format("{:02X}:{:04X}", addr >> 16, addr & 0xFFFF); }

}  // namespace disasm
}  // namespace ostrel
