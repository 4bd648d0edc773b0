// The opcode table against ca65, and the register widths.
#include "opcodes.hpp"

#include <set>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ca65_listing.hpp"
#include "disasm.hpp"
#include "rom.hpp"

namespace ostrel {
namespace {

// The fixture holds every opcode once, in opcode order, assembled by ca65 at
// the widths its .a8/.a16/.i8/.i16 lines set; decoding the linked image must
// give ca65's bytes, lengths, mnemonics and operands.
TEST(OpcodeTable, AgreesWithCa65) {
    test::Listing listing = test::read_listing(OSTREL_OPCODES_LIST, {});
    auto rom = Rom::load(OSTREL_OPCODES_ROM);
    ASSERT_TRUE(rom.ok()) << rom.error();
    ASSERT_EQ(listing.instrs.size(), 257u) << "256 opcodes and the closing NOP";

    std::set<int> seen;
    for (const test::ListedInstr& want : listing.instrs) {
        SCOPED_TRACE(fmt::format("{} {} {}", disasm::fmt_addr(want.addr), want.mnemonic, want.operand));
        auto ins = disasm::decode(*rom, want.addr, want.widths);
        ASSERT_TRUE(ins.has_value());
        std::uint32_t operand = 0;
        for (std::size_t i = 1; i < want.bytes.size(); ++i) {
            ASSERT_TRUE(want.bytes[i].has_value());
            operand |= static_cast<std::uint32_t>(*want.bytes[i]) << (8 * (i - 1));
        }
        EXPECT_EQ(ins->opcode, want.bytes.at(0));
        EXPECT_EQ(ins->len, want.bytes.size());
        EXPECT_EQ(ins->operand, operand);
        EXPECT_EQ(ins->mnemonic, want.mnemonic);

        // The written operand has the same form and value, but for two
        // spellings where ca65 differs: it writes the signature byte of BRK,
        // COP and WDM without "#", and the banks of a block move with "#".
        test::OperandForm ours = test::operand_form(ins->operand_text(), listing.labels);
        test::OperandForm theirs = test::operand_form(want.operand, listing.labels);
        if (want.mnemonic == "BRK" || want.mnemonic == "COP" || want.mnemonic == "WDM")
            theirs.form = "#" + theirs.form;
        if (want.mnemonic == "MVN" || want.mnemonic == "MVP") std::erase(theirs.form, '#');
        EXPECT_EQ(ours.form, theirs.form);
        EXPECT_EQ(ours.numbers, theirs.numbers);
        seen.insert(ins->opcode);
    }
    EXPECT_EQ(seen.size(), 256u);
}

TEST(OpcodeTable, ModeNames) {
    EXPECT_EQ(opcodes::mode_name(Mode::Imp), "Imp");
    EXPECT_EQ(opcodes::mode_name(Mode::ImmM), "ImmM");
    EXPECT_EQ(opcodes::mode_name(Mode::DpIndLongY), "DpIndLongY");
    EXPECT_EQ(opcodes::mode_name(Mode::AbsIndLong), "AbsIndLong");
    EXPECT_EQ(opcodes::mode_name(Mode::Block), "Block");
    EXPECT_EQ(static_cast<int>(Mode::Block), 25);
}

TEST(Flags, OrderAndHash) {
    const Flags m16x16{false, false}, m16x8{false, true}, m8x16{true, false};
    std::set<Flags> ordered{Flags::RESET, m8x16, m16x8, m16x16};
    EXPECT_EQ(std::vector<Flags>(ordered.begin(), ordered.end()),
              (std::vector<Flags>{m16x16, m16x8, m8x16, Flags::RESET}));
    std::unordered_set<Flags> hashed{Flags::RESET, m8x16, m16x8, m16x16, Flags{}};
    EXPECT_EQ(hashed.size(), 4u);
    EXPECT_TRUE(hashed.contains(m16x8));
    EXPECT_EQ(Flags::RESET, (Flags{true, true}));
}

}  // namespace
}  // namespace ostrel
