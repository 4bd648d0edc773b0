// The 65816 register widths, addressing modes and opcode table.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace ostrel {

// The M and X widths: true is 8-bit, false 16-bit. Ordered by m, then x,
// 16-bit before 8-bit.
struct Flags {
    bool m = true;
    bool x = true;

    static const Flags RESET;
    auto operator<=>(const Flags&) const = default;
};

inline constexpr Flags Flags::RESET{true, true};

// Addressing modes. Code generation names them in its messages, so the
// order and the names (see opcodes::mode_name) are fixed.
enum class Mode : std::uint8_t {
    Imp,
    Acc,
    ImmM,  // immediate sized by M
    ImmX,  // immediate sized by X
    Imm8,
    Dp,
    DpX,
    DpY,
    Abs,
    AbsX,
    AbsY,
    Long,
    LongX,
    DpInd,
    DpIndX,
    DpIndY,
    DpIndLong,
    DpIndLongY,
    Sr,
    SrIndY,
    AbsInd,
    AbsIndX,
    AbsIndLong,
    Rel8,
    Rel16,
    Block,
};

// What an instruction does to control. Only Branch, Jump and Call carry a
// target (a 24-bit address); it is 0 for the others.
enum class FlowKind : std::uint8_t { Next, Branch, Jump, Call, IndirectJump, IndirectCall, Return, Stop };

struct Flow {
    FlowKind kind = FlowKind::Next;
    std::uint32_t target = 0;

    bool operator==(const Flow&) const = default;
};

}  // namespace ostrel

template <>
struct std::hash<ostrel::Flags> {
    std::size_t operator()(ostrel::Flags f) const noexcept {
        return static_cast<std::size_t>(f.m) << 1 | static_cast<std::size_t>(f.x);
    }
};

namespace ostrel::opcodes {

struct Opcode {
    std::string_view mnemonic;  // three capital letters
    Mode mode;
};

// The WDC 65816 opcode map, indexed by opcode. Every opcode decodes.
extern const std::array<Opcode, 256> OPCODES;

// The enumerator's own name ("DpIndLongY").
std::string_view mode_name(Mode mode);

// A mnemonic as one number, its first letter highest, so that code can switch
// on it instead of comparing texts one by one; 0 for a text that is not
// three characters long.
constexpr std::uint32_t code(std::string_view mnemonic) {
    if (mnemonic.size() != 3) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(mnemonic[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(mnemonic[1])) << 8 |
           static_cast<unsigned char>(mnemonic[2]);
}

// The number of bytes after the opcode; the immediates sized by M and X
// take one byte when that width is 8-bit and two when it is 16-bit.
constexpr std::size_t operand_len(Mode mode, Flags flags) {
    switch (mode) {
    case Mode::Imp:
    case Mode::Acc:
        return 0;
    case Mode::ImmM:
        return flags.m ? 1 : 2;
    case Mode::ImmX:
        return flags.x ? 1 : 2;
    case Mode::Abs:
    case Mode::AbsX:
    case Mode::AbsY:
    case Mode::AbsInd:
    case Mode::AbsIndX:
    case Mode::AbsIndLong:
    case Mode::Rel16:
    case Mode::Block:
        return 2;
    case Mode::Long:
    case Mode::LongX:
        return 3;
    default:
        return 1;
    }
}

}  // namespace ostrel::opcodes
