// The decoder, linear listings and the disasm command.
#include "disasm.hpp"

#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ca65_listing.hpp"
#include "common/text.hpp"
#include "main.hpp"
#include "run_command.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

// Where a SNES address lies in a LoROM image.
std::size_t image_offset(std::uint32_t addr) { return ((addr >> 16) & 0x7F) << 15 | (addr & 0x7FFF); }

// A two-bank image of NOPs with `bytes` at `addr`.
std::vector<std::uint8_t> image_with(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
    // 0x10000 bytes hold the two 32 KiB banks 00 and 01, filled with NOP (EA) so any address not
    // given below decodes as a one-byte instruction.
    std::vector<std::uint8_t> image(0x10000, 0xEA);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        image[image_offset(addr + static_cast<std::uint32_t>(i))] = bytes[i];
    return image;
}

// The built image is parsed into a Rom and the value moved out of the result; callers pass images
// that are expected to load.
Rom rom_with(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
    return std::move(Rom::from_bytes(image_with(addr, bytes))).value();
}

// Collects each instruction's text so a whole listing compares against one vector of strings.
std::vector<std::string> texts(const std::vector<Instr>& instrs) {
    std::vector<std::string> out;
    for (const Instr& i : instrs) out.push_back(i.text());
    return out;
}

// Flags take M then X, true meaning 8-bit: M16X8{false, true} has a 16-bit accumulator and 8-bit
// index registers, and RESET stands for both 8-bit.
const Flags M8X8 = Flags::RESET, M16X16{false, false}, M16X8{false, true}, M8X16{true, false};

// Each row decodes one instruction and checks its text, length and flow. Immediate size follows M
// for LDA and BIT and X for LDX and CPY, so A9 34 12 is three bytes under M16X8 but two under
// M8X16, while REP and SEP take two bytes under any widths. Relative targets add to the next
// address and wrap in the bank: BRA 10 at 00:FFFE gives 00:0000 + 0x10 = 00:0010, and BRL FD 7F at
// 00:8000 gives 8003 + 7FFD = 00:0000.
TEST(Decode, TextsLengthsAndFlow) {
    using K = FlowKind;
    // A row: where the bytes go, the widths at decode, the expected text, the length in bytes and
    // the flow, a kind plus a target that stays default for kinds without one.
    struct Case {
        std::uint32_t addr;
        std::vector<std::uint8_t> bytes;
        Flags flags;
        std::string text;
        int len;
        Flow flow;
    };
    const Case cases[] = {
        // One of each addressing mode.
        {0x008000, {0xEA}, M8X8, "NOP", 1, {K::Next}},
        {0x008000, {0x0A}, M8X8, "ASL A", 1, {K::Next}},
        {0x008000, {0xA9, 0x34, 0x12}, M16X8, "LDA #$1234", 3, {K::Next}},
        {0x008000, {0xA9, 0x34, 0x12}, M8X16, "LDA #$34", 2, {K::Next}},
        {0x008000, {0x89, 0x05, 0x00}, M16X8, "BIT #$0005", 3, {K::Next}},
        {0x008000, {0xA2, 0x78, 0x56}, M8X16, "LDX #$5678", 3, {K::Next}},
        {0x008000, {0xC0, 0x78, 0x56}, M16X8, "CPY #$78", 2, {K::Next}},
        {0x008000, {0xC2, 0x30, 0x00}, M16X16, "REP #$30", 2, {K::Next}},
        {0x008000, {0xE2, 0x30, 0x00}, M16X16, "SEP #$30", 2, {K::Next}},
        {0x008000, {0x85, 0x12}, M8X8, "STA $12", 2, {K::Next}},
        {0x008000, {0xB5, 0x12}, M8X8, "LDA $12,X", 2, {K::Next}},
        {0x008000, {0xB6, 0x12}, M8X8, "LDX $12,Y", 2, {K::Next}},
        {0x008000, {0xAD, 0x34, 0x12}, M8X8, "LDA $1234", 3, {K::Next}},
        {0x008000, {0xBD, 0x04, 0x00}, M8X8, "LDA $0004,X", 3, {K::Next}},
        {0x008000, {0xB9, 0x34, 0x12}, M8X8, "LDA $1234,Y", 3, {K::Next}},
        {0x008000, {0xAF, 0x56, 0x34, 0x12}, M8X8, "LDA $123456", 4, {K::Next}},
        {0x008000, {0xBF, 0x00, 0x00, 0x7E}, M8X8, "LDA $7E0000,X", 4, {K::Next}},
        {0x008000, {0xB2, 0x12}, M8X8, "LDA ($12)", 2, {K::Next}},
        {0x008000, {0xA1, 0x12}, M8X8, "LDA ($12,X)", 2, {K::Next}},
        {0x008000, {0xB1, 0x02}, M8X8, "LDA ($02),Y", 2, {K::Next}},
        {0x008000, {0xA7, 0x12}, M8X8, "LDA [$12]", 2, {K::Next}},
        {0x008000, {0xB7, 0x12}, M8X8, "LDA [$12],Y", 2, {K::Next}},
        {0x008000, {0xA3, 0x01}, M8X8, "LDA $01,S", 2, {K::Next}},
        {0x008000, {0xB3, 0x12}, M8X8, "LDA ($12,S),Y", 2, {K::Next}},
        {0x008000, {0x6C, 0x34, 0x12}, M8X8, "JMP ($1234)", 3, {K::IndirectJump}},
        {0x008000, {0x7C, 0x34, 0x12}, M8X8, "JMP ($1234,X)", 3, {K::IndirectJump}},
        {0x008000, {0xDC, 0x34, 0x12}, M8X8, "JML [$1234]", 3, {K::IndirectJump}},
        {0x008000, {0xFC, 0x34, 0x12}, M8X8, "JSR ($1234,X)", 3, {K::IndirectCall}},
        {0x008000, {0x54, 0x7F, 0x7E}, M8X8, "MVN $7E,$7F", 3, {K::Next}},  // source first
        {0x008000, {0x44, 0x01, 0x02}, M16X16, "MVP $02,$01", 3, {K::Next}},
        // Signature bytes and the rest of the odd ones.
        {0x008000, {0x00, 0x12}, M8X8, "BRK #$12", 2, {K::Stop}},
        {0x008000, {0x02, 0x00}, M16X16, "COP #$00", 2, {K::Stop}},
        {0x008000, {0xDB}, M8X8, "STP", 1, {K::Stop}},
        {0x008000, {0x42, 0x01}, M8X8, "WDM #$01", 2, {K::Next}},
        {0x008000, {0xCB}, M8X8, "WAI", 1, {K::Next}},
        {0x008000, {0xFB}, M8X8, "XCE", 1, {K::Next}},
        {0x008000, {0xF4, 0x34, 0x12}, M8X8, "PEA $1234", 3, {K::Next}},
        {0x008000, {0xD4, 0x12}, M8X8, "PEI ($12)", 2, {K::Next}},
        {0x008000, {0x62, 0x00, 0x10}, M8X8, "PER $009003", 3, {K::Next}},
        {0x008000, {0x60}, M8X8, "RTS", 1, {K::Return}},
        {0x008000, {0x6B}, M8X8, "RTL", 1, {K::Return}},
        {0x008000, {0x40}, M8X8, "RTI", 1, {K::Return}},
        // Targets: relative ones wrap within the bank, absolute ones take the
        // instruction's bank, long ones their own.
        {0x008000, {0xD0, 0x02}, M8X8, "BNE $008004", 2, {K::Branch, 0x008004}},
        {0x008002, {0x20, 0x00, 0x90}, M8X8, "JSR $9000", 3, {K::Call, 0x009000}},
        {0x018000, {0x10, 0x80}, M8X8, "BPL $017F82", 2, {K::Branch, 0x017F82}},
        {0x00FFFE, {0x80, 0x10}, M8X8, "BRA $000010", 2, {K::Jump, 0x000010}},
        {0x008000, {0x82, 0xFD, 0x7F}, M8X8, "BRL $000000", 3, {K::Jump, 0x000000}},
        {0x018000, {0x82, 0xFD, 0xFF}, M8X8, "BRL $018000", 3, {K::Jump, 0x018000}},
        {0x018000, {0x5C, 0x00, 0xA0, 0x02}, M8X8, "JML $02A000", 4, {K::Jump, 0x02A000}},
        {0x018000, {0x4C, 0x00, 0xA0}, M8X8, "JMP $A000", 3, {K::Jump, 0x01A000}},
        {0x018000, {0x20, 0x00, 0xA0}, M8X8, "JSR $A000", 3, {K::Call, 0x01A000}},
        {0x018000, {0x22, 0x56, 0x34, 0x12}, M8X8, "JSL $123456", 4, {K::Call, 0x123456}},
    };
    // A fresh ROM per row, so no row's bytes reach the next; everything else in it is NOP.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rom rom = rom_with(c.addr, c.bytes);
        auto ins = disasm::decode(rom, c.addr, c.flags);
        ASSERT_TRUE(ins.has_value());
        EXPECT_EQ(ins->addr, c.addr);
        EXPECT_EQ(ins->opcode, c.bytes[0]);
        EXPECT_EQ(ins->text(), c.text);
        EXPECT_EQ(ins->len, c.len);
        // flow() carries kind and target together: JMP $A000 at 01:8000 takes the instruction's
        // bank and yields 01:A000, while JML and JSL carry their own bank.
        EXPECT_EQ(ins->flow(), c.flow);
    }
}

// Operand bytes 56 34 12 read little-endian as 0x123456; the mnemonic and Mode::Long follow from
// opcode 5C. The NOP filler after the four bytes has neither an operand nor operand text.
TEST(Decode, OperandIsLittleEndianAndModeComesFromTheTable) {
    Rom rom = rom_with(0x008000, {0x5C, 0x56, 0x34, 0x12});
    auto ins = disasm::decode(rom, 0x008000, M8X8);
    ASSERT_TRUE(ins.has_value());
    EXPECT_EQ(ins->operand, 0x123456u);
    EXPECT_EQ(ins->mnemonic, "JML");
    EXPECT_EQ(ins->mode, Mode::Long);
    EXPECT_EQ(ins->operand_text(), "$123456");
    auto nop = disasm::decode(rom, 0x008004, M8X8);
    ASSERT_TRUE(nop.has_value());
    EXPECT_EQ(nop->operand, 0u);
    EXPECT_EQ(nop->operand_text(), "");
}

// None of 7E:0000, 7F:8000 or 00:7FFF decodes, and the LDA long at 00:FFFD needs bytes up to
// 01:0000.
TEST(Decode, NothingOutsideRomSpace) {
    Rom rom = rom_with(0x00FFFD, {0xAF, 0xEA, 0xA9});
    EXPECT_FALSE(disasm::decode(rom, 0x7E0000, M8X8));
    EXPECT_FALSE(disasm::decode(rom, 0x7F8000, M8X8));
    EXPECT_FALSE(disasm::decode(rom, 0x007FFF, M8X8));
    // An operand never runs on into the next bank, whose offset 0 is not ROM.
    EXPECT_FALSE(disasm::decode(rom, 0x00FFFD, M8X8));
    // At 00:FFFF the A9 needs a second byte under 8-bit M, which lies past the bank, so it fails
    // too; the NOP at 00:FFFE needs one byte and decodes.
    EXPECT_FALSE(disasm::decode(rom, 0x00FFFF, M8X8));
    auto nop = disasm::decode(rom, 0x00FFFE, M8X8);
    ASSERT_TRUE(nop.has_value());
    EXPECT_EQ(nop->len, 1);
    // Bank 80 mirrors bank 00 and keeps its own address.
    auto mirrored = disasm::decode(rom, 0x80FFFE, M8X8);
    ASSERT_TRUE(mirrored.has_value());
    EXPECT_EQ(mirrored->addr, 0x80FFFEu);
}

// REP clears and SEP sets status bits, and only bit 0x20 (M) and bit 0x10 (X) change the widths:
// REP #$30 from M8X8 gives M16X16, SEP #$FF gives M8X8, and REP #$CF touches neither width bit.
// PLP, XCE, RTI and LDA hand the widths on unchanged.
TEST(NextFlags, RepAndSepOnly) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        Flags before, after;
    };
    const Case cases[] = {
        {{0xC2, 0x20}, M8X8, M16X8},
        {{0xC2, 0x10}, M8X8, M8X16},
        {{0xC2, 0x30}, M8X8, M16X16},
        {{0xC2, 0xCF}, M8X8, M8X8},  // other status bits
        {{0xC2, 0x30}, M16X16, M16X16},
        {{0xE2, 0x20}, M16X16, M8X16},
        {{0xE2, 0x10}, M16X16, M16X8},
        {{0xE2, 0xFF}, M16X16, M8X8},
        {{0xE2, 0x00}, M16X8, M16X8},
        {{0x28}, M16X16, M16X16},  // PLP: discovery follows the stack itself
        {{0xFB}, M16X16, M16X16},  // XCE
        {{0x40}, M16X16, M16X16},  // RTI
        {{0xA9, 0x30, 0x00}, M16X16, M16X16},
    };
    for (const Case& c : cases) {
        Rom rom = rom_with(0x008000, c.bytes);
        auto ins = disasm::decode(rom, 0x008000, c.before);
        ASSERT_TRUE(ins.has_value());
        SCOPED_TRACE(ins->text());
        // next_flags takes the widths the instruction was decoded with and returns those for the
        // instruction after it.
        EXPECT_EQ(ins->next_flags(c.before), c.after);
    }
}

// linear decodes one instruction after another, feeding each next_flags into the next decode:
// after REP #$30 the LDA and LDX take two-byte operands, after SEP #$20 the LDA takes one. XCE
// leaves the widths, so REP is what makes them 16-bit here.
TEST(Linear, FollowsRepAndSep) {
    Rom rom = rom_with(0x008000, {0x78, 0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0xA2, 0x78, 0x56, 0xE2, 0x20,
                                  0xA9, 0xFF});
    EXPECT_EQ(texts(disasm::linear(rom, 0x008000, Flags::RESET, 8)),
              (std::vector<std::string>{"SEI", "CLC", "XCE", "REP #$30", "LDA #$1234", "LDX #$5678", "SEP #$20",
                                        "LDA #$FF"}));
    // The count caps the listing; a count of 0 yields nothing, and a start outside ROM yields
    // nothing at any count.
    EXPECT_EQ(disasm::linear(rom, 0x008000, Flags::RESET, 3).size(), 3u);
    EXPECT_TRUE(disasm::linear(rom, 0x008000, Flags::RESET, 0).empty());
    EXPECT_TRUE(disasm::linear(rom, 0x7E0000, Flags::RESET, 5).empty());
}

TEST(Linear, EndsAtTheBankEnd) {
    // NOPs up to 00:FFFE, then an LDA whose operand would be in bank 01.
    Rom rom = rom_with(0x00FFFF, {0xA9});
    // 00:FFFC, FFFD and FFFE are NOPs; the A9 at FFFF can't fetch its operand, so the listing
    // stops after three.
    auto tail = disasm::linear(rom, 0x00FFFC, Flags::RESET, 10);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail.back().addr, 0x00FFFEu);
    // The offset wraps to the bank's start, which is not ROM: a listing ends
    // there whatever the count.
    Rom nops = rom_with(0x008000, {});
    // From 01:8000 a count of SIZE_MAX still stops: 0x8000 one-byte NOPs run to 01:FFFF.
    auto all = disasm::linear(nops, 0x018000, Flags::RESET, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(all.size(), 0x8000u);
    EXPECT_EQ(all.back().addr, 0x01FFFFu);
}

// The bank prints as two hex digits, a colon, then the offset as four, zero-padded.
TEST(FmtAddr, BankColonOffset) {
    EXPECT_EQ(disasm::fmt_addr(0x7E0010), "7E:0010");
    EXPECT_EQ(disasm::fmt_addr(0x008000), "00:8000");
    EXPECT_EQ(disasm::fmt_addr(0xC0ABCD), "C0:ABCD");
    EXPECT_EQ(disasm::fmt_addr(0), "00:0000");
}

using test::Outcome;
using test::run;

// Writes the image as rom.sfc in the temporary directory and returns its path for the command
// line.
std::string write_rom(const test::TempDir& dir, const std::vector<std::uint8_t>& image) {
    std::string path = dir.file("rom.sfc");
    test::write_bytes(path, image);
    return path;
}

// Splits on newlines; getline drops the final newline, so output ending in one gives no empty last
// element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each line is the address, two spaces, the bytes padded to a 12-column field, then the text;
// widths follow REP and SEP as in linear. The second run gives only an offset and no count.
TEST(DisasmCommand, Listing) {
    test::TempDir dir;
    std::string rom = write_rom(dir, image_with(0x008000, {0x78, 0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0xA2,
                                                           0x78, 0x56, 0xE2, 0x20, 0xA9, 0xFF}));
    Outcome r = run({"ostrel", "disasm", rom, "00:8000", "8"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "00:8000  78          SEI\n"
              "00:8001  18          CLC\n"
              "00:8002  FB          XCE\n"
              "00:8003  C2 30       REP #$30\n"
              "00:8005  A9 34 12    LDA #$1234\n"
              "00:8008  A2 78 56    LDX #$5678\n"
              "00:800B  E2 20       SEP #$20\n"
              "00:800D  A9 FF       LDA #$FF\n");
    // Without a count, 32 lines.
    EXPECT_EQ(lines_of(run({"ostrel", "disasm", rom, "8000"}).out).size(), 32u);
}

// Each row appends arguments after the ROM path: options may come before or after the address and
// count, a leading $ on the address and a + on the count are accepted, and --m16 or --x16 sets a
// starting width. Errors exit 1; an unknown option prints the usage after its message, and no
// address prints only the usage.
TEST(DisasmCommand, ArgumentsAndErrors) {
    test::TempDir dir;
    // A9 34 12 then A2 56 78: at 8003 the LDX reads one byte with 8-bit X, and two, 56 78
    // little-endian as $7856, with --x16.
    std::string rom = write_rom(dir, image_with(0x008000, {0xA9, 0x34, 0x12, 0xA2, 0x56, 0x78}));
    const std::string usage = std::string(main::USAGE) + "\n";
    struct Case {
        main::Args rest;  // after the ROM path
        int code;
        std::string out, err;
    };
    const Case cases[] = {
        {{"00:8000", "0"}, 0, "", ""},
        {{"7E:0000"}, 0, "", ""},
        {{"$00:8000", "+1"}, 0, "00:8000  A9 34       LDA #$34\n", ""},
        {{"--m16", "008000", "1"}, 0, "00:8000  A9 34 12    LDA #$1234\n", ""},
        {{"8003", "--x16", "1"}, 0, "00:8003  A2 56 78    LDX #$7856\n", ""},
        {{"8003", "--x16", "1", "--foo"}, 1, "", "unknown option --foo\n" + usage},
        {{"8003", "1"}, 0, "00:8003  A2 56       LDX #$56\n", ""},
        {{"00:8000", "-5"}, 1, "", "bad count: -5\n"},
        {{"00:8000", ""}, 1, "", "bad count: \n"},
        {{"00:8000", "5x"}, 1, "", "bad count: 5x\n"},
        {{"zz", "5"}, 1, "", "bad address: \"zz\"\n"},
        {{"1000000"}, 1, "", "bad address: \"1000000\"\n"},
        {{}, 1, "", usage},
        {{"--m16"}, 1, "", usage},
    };
    for (const Case& c : cases) {
        // The program name, command and ROM path come first; each row's arguments follow.
        main::Args args{"ostrel", "disasm", rom};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        SCOPED_TRACE(quote_list(args));
        Outcome r = run(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(PrintInstr, BytesOutsideRomShowAsQuestionMarks) {
    Rom rom = rom_with(0x00FFFF, {0xA9});
    BufferConsole con;
    main::print_instr(con, rom, Instr{0x00FFFF, 0xA9, "LDA", Mode::ImmM, 2, 0x12});
    EXPECT_EQ(con.out_text, "00:FFFF  A9 ??       LDA #$12\n");
    EXPECT_EQ(con.err_text, "");
}

// A listing line of the command: address, bytes, mnemonic and operand.
struct Line {
    // The seven-character bank:offset address, then the hex bytes in the order printed.
    std::string addr;
    std::vector<std::string> bytes;
    std::string mnemonic, operand;
};

// Cuts a line by the command's fixed columns: address at 0–6, bytes in the 12 columns from 9, text
// from 21. The mnemonic is the text's first three characters and the operand whatever follows the
// space at 4, empty for instructions without one.
Line parse_line(const std::string& line) {
    Line out;
    out.addr = line.substr(0, 7);
    std::istringstream bytes(line.substr(9, 12));
    for (std::string b; bytes >> b;) out.bytes.push_back(b);
    std::string text = line.size() > 21 ? line.substr(21) : "";
    out.mnemonic = text.substr(0, 3);
    out.operand = text.size() > 4 ? text.substr(4) : "";
    return out;
}

// The demo's code, listed by the command from the reset vector on, is what
// ca65 assembled: same addresses, bytes, mnemonics and operands.
TEST(DisasmCommand, DemoRomAgreesWithCa65Listing) {
    // The demo's link configuration puts CODE at 00:8000, the zero page at 0
    // and BSS at $0100.
    test::Listing listing =
        test::read_listing(OSTREL_DEMO_LIST, {{"CODE", 0x008000}, {"ZEROPAGE", 0}, {"BSS", 0x0100}});
    // Only CODE-segment instructions are compared; the command is asked for exactly that many
    // lines from 00:8000, so the listing's CODE must run on in one piece from there.
    std::vector<test::ListedInstr> code;
    for (const auto& i : listing.instrs)
        if (i.segment == "CODE") code.push_back(i);
    ASSERT_GE(code.size(), 20u);

    Outcome r = run({"ostrel", "disasm", OSTREL_DEMO_ROM, "00:8000", std::to_string(code.size())});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), code.size());
    for (std::size_t n = 0; n < code.size(); ++n) {
        const test::ListedInstr& want = code[n];
        SCOPED_TRACE(lines[n] + "  vs  " + want.mnemonic + " " + want.operand);
        Line got = parse_line(lines[n]);
        EXPECT_EQ(got.addr, disasm::fmt_addr(want.addr));
        ASSERT_EQ(got.bytes.size(), want.bytes.size());
        for (std::size_t i = 0; i < want.bytes.size(); ++i) {
            // A listed byte may be unknown, an empty optional; only known bytes are compared,
            // though the byte count must match.
            if (want.bytes[i]) {
                EXPECT_EQ(got.bytes[i], fmt::format("{:02X}", *want.bytes[i]));
            }
        }
        EXPECT_EQ(got.mnemonic, want.mnemonic);
        // Both operands pass through operand_form with the listing's labels before comparing, so
        // each side is judged in the same form.
        EXPECT_EQ(test::operand_form(got.operand, listing.labels),
                  test::operand_form(want.operand, listing.labels));
    }
}

// A homebrew CPU test: its reset code switches to 16-bit registers and back
// to an 8-bit accumulator, and the listing follows.
TEST(DisasmCommand, SharedRomResetCodeFollowsWidths) {
    // Skipped when no shared folder is set up or the ROM isn't in it.
    auto shared = test::shared_dir();
    if (shared.empty()) GTEST_SKIP() << "no shared test ROMs";
    std::string rom = (shared / "roms" / "CPUADC.sfc").string();
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << rom << " is absent";
    Outcome r = run({"ostrel", "disasm", rom, "00:8000", "40"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 40u);
    // Only the first 13 of the 40 lines are pinned: REP #$38 gives LDX at 8007 and LDA at 800B
    // two-byte operands, and SEP #$20 at 800F brings the LDA at 8011 back to one.
    const std::vector<std::string> head = {
        "00:8000  78          SEI",
        "00:8001  18          CLC",
        "00:8002  FB          XCE",
        "00:8003  4B          PHK",
        "00:8004  AB          PLB",
        "00:8005  C2 38       REP #$38",
        "00:8007  A2 FF 1F    LDX #$1FFF",
        "00:800A  9A          TXS",
        "00:800B  A9 00 00    LDA #$0000",
        "00:800E  5B          TCD",
        "00:800F  E2 20       SEP #$20",
        "00:8011  A9 00       LDA #$00",
        "00:8013  8D 0D 42    STA $420D",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head.size())),
              head);
}

}  // namespace
}  // namespace ostrel
