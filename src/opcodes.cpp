/*
 * Maps each of the 256 opcode bytes to a mnemonic and an addressing mode, and gives each mode its
 * text name. In OPCODES, row N holds opcodes N0 to NF in order. For example, 0xA9 is row Ax,
 * column 9: {"LDA", ImmM}. With that mode, the header's operand_len gives one operand byte when M
 * is 8-bit and two when it is 16-bit. The table and the name array are read-only once initialised,
 * so lookups need no order of calls and share no changing state.
 */
#include "opcodes.hpp"

#include <iterator>

namespace ostrel::opcodes {

namespace {
using M = Mode;

// In the order of the enumeration.
constexpr std::string_view MODE_NAMES[] = {
    "Imp", "Acc", "ImmM", "ImmX", "Imm8", "Dp", "DpX", "DpY", "Abs", "AbsX", "AbsY", "Long", "LongX",
    "DpInd", "DpIndX", "DpIndY", "DpIndLong", "DpIndLongY", "Sr", "SrIndY", "AbsInd", "AbsIndX",
    "AbsIndLong", "Rel8", "Rel16", "Block",
};
// Requires one name for each enumerator from Imp (0) through Block (25), that is 26 entries.
// Adding or removing a name without matching the enumeration stops compilation. It checks only the
// count against Block, not that each name sits at its enumerator's position. That position is what
// the "in the order of the enumeration" rule above depends on.
static_assert(std::size(MODE_NAMES) == static_cast<std::size_t>(Mode::Block) + 1);
}  // namespace

// BRK, COP and WDM carry a signature byte (Imm8); REP and SEP always take one
// byte; PER is relative so that its text shows the address it pushes.
const std::array<Opcode, 256> OPCODES = {{
    // 0x
    {"BRK", M::Imm8}, {"ORA", M::DpIndX}, {"COP", M::Imm8}, {"ORA", M::Sr},
    {"TSB", M::Dp}, {"ORA", M::Dp}, {"ASL", M::Dp}, {"ORA", M::DpIndLong},
    {"PHP", M::Imp}, {"ORA", M::ImmM}, {"ASL", M::Acc}, {"PHD", M::Imp},
    {"TSB", M::Abs}, {"ORA", M::Abs}, {"ASL", M::Abs}, {"ORA", M::Long},
    // 1x
    {"BPL", M::Rel8}, {"ORA", M::DpIndY}, {"ORA", M::DpInd}, {"ORA", M::SrIndY},
    {"TRB", M::Dp}, {"ORA", M::DpX}, {"ASL", M::DpX}, {"ORA", M::DpIndLongY},
    {"CLC", M::Imp}, {"ORA", M::AbsY}, {"INC", M::Acc}, {"TCS", M::Imp},
    {"TRB", M::Abs}, {"ORA", M::AbsX}, {"ASL", M::AbsX}, {"ORA", M::LongX},
    // 2x
    {"JSR", M::Abs}, {"AND", M::DpIndX}, {"JSL", M::Long}, {"AND", M::Sr},
    {"BIT", M::Dp}, {"AND", M::Dp}, {"ROL", M::Dp}, {"AND", M::DpIndLong},
    {"PLP", M::Imp}, {"AND", M::ImmM}, {"ROL", M::Acc}, {"PLD", M::Imp},
    {"BIT", M::Abs}, {"AND", M::Abs}, {"ROL", M::Abs}, {"AND", M::Long},
    // 3x
    {"BMI", M::Rel8}, {"AND", M::DpIndY}, {"AND", M::DpInd}, {"AND", M::SrIndY},
    {"BIT", M::DpX}, {"AND", M::DpX}, {"ROL", M::DpX}, {"AND", M::DpIndLongY},
    {"SEC", M::Imp}, {"AND", M::AbsY}, {"DEC", M::Acc}, {"TSC", M::Imp},
    {"BIT", M::AbsX}, {"AND", M::AbsX}, {"ROL", M::AbsX}, {"AND", M::LongX},
    // 4x
    {"RTI", M::Imp}, {"EOR", M::DpIndX}, {"WDM", M::Imm8}, {"EOR", M::Sr},
    {"MVP", M::Block}, {"EOR", M::Dp}, {"LSR", M::Dp}, {"EOR", M::DpIndLong},
    {"PHA", M::Imp}, {"EOR", M::ImmM}, {"LSR", M::Acc}, {"PHK", M::Imp},
    {"JMP", M::Abs}, {"EOR", M::Abs}, {"LSR", M::Abs}, {"EOR", M::Long},
    // 5x
    {"BVC", M::Rel8}, {"EOR", M::DpIndY}, {"EOR", M::DpInd}, {"EOR", M::SrIndY},
    {"MVN", M::Block}, {"EOR", M::DpX}, {"LSR", M::DpX}, {"EOR", M::DpIndLongY},
    {"CLI", M::Imp}, {"EOR", M::AbsY}, {"PHY", M::Imp}, {"TCD", M::Imp},
    {"JML", M::Long}, {"EOR", M::AbsX}, {"LSR", M::AbsX}, {"EOR", M::LongX},
    // 6x
    {"RTS", M::Imp}, {"ADC", M::DpIndX}, {"PER", M::Rel16}, {"ADC", M::Sr},
    {"STZ", M::Dp}, {"ADC", M::Dp}, {"ROR", M::Dp}, {"ADC", M::DpIndLong},
    {"PLA", M::Imp}, {"ADC", M::ImmM}, {"ROR", M::Acc}, {"RTL", M::Imp},
    {"JMP", M::AbsInd}, {"ADC", M::Abs}, {"ROR", M::Abs}, {"ADC", M::Long},
    // 7x
    {"BVS", M::Rel8}, {"ADC", M::DpIndY}, {"ADC", M::DpInd}, {"ADC", M::SrIndY},
    {"STZ", M::DpX}, {"ADC", M::DpX}, {"ROR", M::DpX}, {"ADC", M::DpIndLongY},
    {"SEI", M::Imp}, {"ADC", M::AbsY}, {"PLY", M::Imp}, {"TDC", M::Imp},
    {"JMP", M::AbsIndX}, {"ADC", M::AbsX}, {"ROR", M::AbsX}, {"ADC", M::LongX},
    // 8x
    {"BRA", M::Rel8}, {"STA", M::DpIndX}, {"BRL", M::Rel16}, {"STA", M::Sr},
    {"STY", M::Dp}, {"STA", M::Dp}, {"STX", M::Dp}, {"STA", M::DpIndLong},
    {"DEY", M::Imp}, {"BIT", M::ImmM}, {"TXA", M::Imp}, {"PHB", M::Imp},
    {"STY", M::Abs}, {"STA", M::Abs}, {"STX", M::Abs}, {"STA", M::Long},
    // 9x
    {"BCC", M::Rel8}, {"STA", M::DpIndY}, {"STA", M::DpInd}, {"STA", M::SrIndY},
    {"STY", M::DpX}, {"STA", M::DpX}, {"STX", M::DpY}, {"STA", M::DpIndLongY},
    {"TYA", M::Imp}, {"STA", M::AbsY}, {"TXS", M::Imp}, {"TXY", M::Imp},
    {"STZ", M::Abs}, {"STA", M::AbsX}, {"STZ", M::AbsX}, {"STA", M::LongX},
    // Ax
    {"LDY", M::ImmX}, {"LDA", M::DpIndX}, {"LDX", M::ImmX}, {"LDA", M::Sr},
    {"LDY", M::Dp}, {"LDA", M::Dp}, {"LDX", M::Dp}, {"LDA", M::DpIndLong},
    {"TAY", M::Imp}, {"LDA", M::ImmM}, {"TAX", M::Imp}, {"PLB", M::Imp},
    {"LDY", M::Abs}, {"LDA", M::Abs}, {"LDX", M::Abs}, {"LDA", M::Long},
    // Bx
    {"BCS", M::Rel8}, {"LDA", M::DpIndY}, {"LDA", M::DpInd}, {"LDA", M::SrIndY},
    {"LDY", M::DpX}, {"LDA", M::DpX}, {"LDX", M::DpY}, {"LDA", M::DpIndLongY},
    {"CLV", M::Imp}, {"LDA", M::AbsY}, {"TSX", M::Imp}, {"TYX", M::Imp},
    {"LDY", M::AbsX}, {"LDA", M::AbsX}, {"LDX", M::AbsY}, {"LDA", M::LongX},
    // Cx
    {"CPY", M::ImmX}, {"CMP", M::DpIndX}, {"REP", M::Imm8}, {"CMP", M::Sr},
    {"CPY", M::Dp}, {"CMP", M::Dp}, {"DEC", M::Dp}, {"CMP", M::DpIndLong},
    {"INY", M::Imp}, {"CMP", M::ImmM}, {"DEX", M::Imp}, {"WAI", M::Imp},
    {"CPY", M::Abs}, {"CMP", M::Abs}, {"DEC", M::Abs}, {"CMP", M::Long},
    // Dx
    {"BNE", M::Rel8}, {"CMP", M::DpIndY}, {"CMP", M::DpInd}, {"CMP", M::SrIndY},
    {"PEI", M::DpInd}, {"CMP", M::DpX}, {"DEC", M::DpX}, {"CMP", M::DpIndLongY},
    {"CLD", M::Imp}, {"CMP", M::AbsY}, {"PHX", M::Imp}, {"STP", M::Imp},
    {"JML", M::AbsIndLong}, {"CMP", M::AbsX}, {"DEC", M::AbsX}, {"CMP", M::LongX},
    // Ex
    {"CPX", M::ImmX}, {"SBC", M::DpIndX}, {"SEP", M::Imm8}, {"SBC", M::Sr},
    {"CPX", M::Dp}, {"SBC", M::Dp}, {"INC", M::Dp}, {"SBC", M::DpIndLong},
    {"INX", M::Imp}, {"SBC", M::ImmM}, {"NOP", M::Imp}, {"XBA", M::Imp},
    {"CPX", M::Abs}, {"SBC", M::Abs}, {"INC", M::Abs}, {"SBC", M::Long},
    // Fx
    {"BEQ", M::Rel8}, {"SBC", M::DpIndY}, {"SBC", M::DpInd}, {"SBC", M::SrIndY},
    {"PEA", M::Abs}, {"SBC", M::DpX}, {"INC", M::DpX}, {"SBC", M::DpIndLongY},
    {"SED", M::Imp}, {"SBC", M::AbsY}, {"PLX", M::Imp}, {"XCE", M::Imp},
    {"JSR", M::AbsIndX}, {"SBC", M::AbsX}, {"INC", M::AbsX}, {"SBC", M::LongX},
}};

// The enumerator's underlying value is the array index. Mode::DpIndLongY is 17, and MODE_NAMES[17]
// is "DpIndLongY". A Mode value cast from a number above 25 is not checked here and would index
// past the array. The view refers to a string literal, so it stays valid for the whole run.
std::string_view mode_name(Mode mode) { return MODE_NAMES[static_cast<std::size_t>(mode)]; }

}  // namespace ostrel::opcodes
