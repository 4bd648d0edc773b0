#include "codegen.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "disasm.hpp"
#include "emit_fixture.hpp"
#include "rom.hpp"

namespace ostrel::codegen {
namespace {

constexpr Flags M8X8{true, true}, M8X16{true, false}, M16X8{false, true}, M16X16{false, false};

// Decodes `bytes` placed at a LoROM address (banks 00-03) with the widths.
Instr decode(std::vector<std::uint8_t> bytes, Flags f, std::uint32_t addr = 0x008000) {
    std::vector<std::uint8_t> image(0x20000, 0xEA);
    const std::size_t offset = (addr >> 16) * 0x8000 + (addr & 0x7FFF);
    for (std::size_t i = 0; i < bytes.size(); ++i) image[offset + i] = bytes[i];
    auto rom = Rom::from_bytes(std::move(image));
    auto ins = disasm::decode(*rom, addr, f);
    EXPECT_TRUE(ins.has_value());
    return ins.value_or(Instr{});
}

Lines lines_of(const Instr& ins, Flags f, std::vector<std::uint32_t> targets = {}) {
    auto r = instr_lines(ins, f, targets);
    if (!r) return {"error: " + r.error()};
    return *r;
}

struct LineCase {
    std::vector<std::uint8_t> bytes;
    Flags f;
    Lines want;
};

TEST(InstrLines, ExactTexts) {
    const std::vector<LineCase> cases = {
        // Effective addresses.
        {{0xA5, 0x10}, M8X8, {"rt_lda8(c, bus_read8((uint16_t)(c->d + 0x10)));"}},
        {{0xB5, 0x10}, M8X8, {"rt_lda8(c, bus_read8((uint16_t)(c->d + 0x10 + c->x)));"}},
        {{0xB6, 0x10}, M8X8, {"rt_ldx8(c, bus_read8((uint16_t)(c->d + 0x10 + c->y)));"}},
        {{0xAF, 0x34, 0x12, 0x7E}, M8X8, {"rt_lda8(c, bus_read8(0x7E1234));"}},
        {{0xBF, 0x34, 0x12, 0x7E}, M8X8, {"rt_lda8(c, bus_read8(((0x7E1234 + c->x) & 0xFFFFFF)));"}},
        {{0xA7, 0x20}, M8X8, {"rt_lda8(c, bus_read8(bus_read24_b0((uint16_t)(c->d + 0x20))));"}},
        {{0xB7, 0x20}, M8X8, {"rt_lda8(c, bus_read8(((bus_read24_b0((uint16_t)(c->d + 0x20)) + c->y) & 0xFFFFFF)));"}},
        {{0xA3, 0x05}, M8X8, {"rt_lda8(c, bus_read8((uint16_t)(c->s + 0x05)));"}},
        {{0xAD, 0x00, 0x21}, M8X8, {"rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x2100)));"}},
        {{0xBD, 0x00, 0x21}, M8X8, {"rt_lda8(c, bus_read8((((((uint32_t)c->db << 16) | 0x2100) + c->x) & 0xFFFFFF)));"}},
        {{0xB9, 0x00, 0x21}, M8X8, {"rt_lda8(c, bus_read8((((((uint32_t)c->db << 16) | 0x2100) + c->y) & 0xFFFFFF)));"}},
        {{0xB2, 0x20}, M8X8, {"rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | bus_read16_b0((uint16_t)(c->d + 0x20)))));"}},
        {{0xA1, 0x20}, M8X8,
         {"rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | bus_read16_b0((uint16_t)(c->d + 0x20 + c->x)))));"}},
        {{0xB1, 0x20}, M8X8,
         {"rt_lda8(c, bus_read8((((((uint32_t)c->db << 16) | bus_read16_b0((uint16_t)(c->d + 0x20))) + c->y) & 0xFFFFFF)));"}},
        {{0xB3, 0x05}, M8X8,
         {"rt_lda8(c, bus_read8((((((uint32_t)c->db << 16) | bus_read16_b0((uint16_t)(c->s + 0x05))) + c->y) & 0xFFFFFF)));"}},
        // 16-bit accesses: only the direct page and the stack wrap in bank 0.
        {{0xA5, 0x10}, M16X8, {"rt_lda16(c, bus_read16_b0((uint16_t)(c->d + 0x10)));"}},
        {{0xA3, 0x05}, M16X8, {"rt_lda16(c, bus_read16_b0((uint16_t)(c->s + 0x05)));"}},
        {{0xAD, 0x00, 0x21}, M16X8, {"rt_lda16(c, bus_read16((((uint32_t)c->db << 16) | 0x2100)));"}},
        {{0xB2, 0x20}, M16X8, {"rt_lda16(c, bus_read16((((uint32_t)c->db << 16) | bus_read16_b0((uint16_t)(c->d + 0x20)))));"}},
        // Immediates follow the decoded length.
        {{0xA9, 0x34, 0x12}, M16X16, {"rt_lda16(c, 0x1234);"}},
        {{0xA9, 0x80}, M8X8, {"rt_lda8(c, 0x80);"}},
        {{0xA2, 0x34, 0x12}, M8X16, {"rt_ldx16(c, 0x1234);"}},
        {{0xE9, 0x01, 0x00}, M16X8, {"rt_sbc16(c, 0x0001);"}},
        {{0x29, 0x0F}, M8X8, {"rt_and8(c, 0x0F);"}},
        // Stores.
        {{0x85, 0x10}, M8X8, {"bus_write8((uint16_t)(c->d + 0x10), (uint8_t)c->a);"}},
        {{0x85, 0x10}, M16X8, {"bus_write16_b0((uint16_t)(c->d + 0x10), c->a);"}},
        {{0x64, 0x10}, M16X8, {"bus_write16_b0((uint16_t)(c->d + 0x10), 0);"}},
        {{0x86, 0x10}, M8X16, {"bus_write16_b0((uint16_t)(c->d + 0x10), c->x);"}},
        {{0x8C, 0x00, 0x21}, M16X8, {"bus_write8((((uint32_t)c->db << 16) | 0x2100), (uint8_t)c->y);"}},
        {{0x9C, 0x00, 0x21}, M16X16, {"bus_write16((((uint32_t)c->db << 16) | 0x2100), 0);"}},
        // Transfers.
        {{0xAA}, M8X8, {"c->x = (uint8_t)c->a;", "rt_nz8(c, (uint8_t)c->x);"}},
        {{0xAA}, M8X16, {"c->x = c->a;", "rt_nz16(c, c->x);"}},
        {{0x8A}, M8X16, {"c->a = (uint16_t)((c->a & 0xFF00) | (uint8_t)c->x);", "rt_nz8(c, (uint8_t)c->a);"}},
        {{0x9B}, M16X8, {"c->y = (uint8_t)c->x;", "rt_nz8(c, (uint8_t)c->y);"}},
        {{0xBA}, M8X16, {"c->x = c->s;", "rt_nz16(c, c->x);"}},
        {{0x5B}, M8X8, {"c->d = c->a;", "rt_nz16(c, c->d);"}},
        {{0x7B}, M8X8, {"c->a = c->d;", "rt_nz16(c, c->a);"}},
        {{0x3B}, M8X8, {"c->a = c->s;", "rt_nz16(c, c->a);"}},
        {{0x9A}, M8X8, {"c->s = c->e ? (uint16_t)(0x100 | (c->x & 0xFF)) : c->x;"}},
        {{0x1B}, M16X16, {"c->s = c->e ? (uint16_t)(0x100 | (c->a & 0xFF)) : c->a;"}},
        {{0xEB}, M16X16, {"c->a = (uint16_t)((c->a << 8) | (c->a >> 8));", "rt_nz8(c, (uint8_t)c->a);"}},
        {{0xFB}, M8X8, {"rt_xce(c);"}},
        // Stack.
        {{0x48}, M16X8, {"rt_push16(c, c->a);"}},
        {{0x48}, M8X8, {"rt_push8(c, (uint8_t)c->a);"}},
        {{0x68}, M8X8, {"rt_lda8(c, rt_pull8(c));"}},
        {{0xDA}, M8X16, {"rt_push16(c, c->x);"}},
        {{0xFA}, M8X8, {"rt_ldx8(c, rt_pull8(c));"}},
        {{0x7A}, M8X16, {"rt_ldy16(c, rt_pull16(c));"}},
        {{0x4B}, M8X8, {"rt_push8(c, 0x00);"}},
        {{0xF4, 0x34, 0x12}, M8X8, {"rt_push16(c, 0x1234);"}},
        {{0xD4, 0x10}, M8X8, {"rt_push16(c, bus_read16_b0((uint16_t)(c->d + 0x10)));"}},
        {{0x62, 0xFD, 0x0F}, M8X8, {"rt_push16(c, 0x9000);"}},
        {{0x08}, M8X8, {"rt_push8(c, rt_get_p(c));"}},
        {{0x28}, M8X8, {"rt_set_p(c, rt_pull8(c));"}},
        {{0x8B}, M8X8, {"rt_push8(c, c->db);"}},
        {{0xAB}, M8X8, {"c->db = rt_pull8(c);", "rt_nz8(c, c->db);"}},
        {{0x0B}, M8X8, {"rt_push16(c, c->d);"}},
        {{0x2B}, M8X8, {"c->d = rt_pull16(c);", "rt_nz16(c, c->d);"}},
        // Arithmetic and logic.
        {{0x69, 0x01}, M8X8, {"rt_adc8(c, 0x01);"}},
        {{0xC9, 0x10}, M8X8, {"rt_cmp8(c, (uint8_t)c->a, 0x10);"}},
        {{0xE0, 0x10, 0x00}, M8X16, {"rt_cmp16(c, c->x, 0x0010);"}},
        {{0xC4, 0x10}, M16X8, {"rt_cmp8(c, (uint8_t)c->y, bus_read8((uint16_t)(c->d + 0x10)));"}},
        {{0x89, 0x80}, M8X8, {"rt_bit_imm8(c, 0x80);"}},
        {{0x24, 0x10}, M8X8, {"rt_bit8(c, bus_read8((uint16_t)(c->d + 0x10)));"}},
        {{0x2C, 0x00, 0x21}, M16X8, {"rt_bit16(c, bus_read16((((uint32_t)c->db << 16) | 0x2100)));"}},
        // Read-modify-write.
        {{0x1A}, M8X8, {"c->a = (uint16_t)((c->a & 0xFF00) | rt_inc8(c, (uint8_t)c->a));"}},
        {{0x0A}, M16X8, {"c->a = rt_asl16(c, c->a);"}},
        {{0x06, 0x10},
         M16X8,
         {"{", "    uint32_t ea = (uint16_t)(c->d + 0x10);", "    uint16_t v = bus_read16_b0(ea);",
          "    v = rt_asl16(c, v);", "    bus_write16_b0(ea, v);", "}"}},
        {{0x04, 0x10},
         M8X8,
         {"{", "    uint32_t ea = (uint16_t)(c->d + 0x10);", "    uint8_t v = bus_read8(ea);", "    v = rt_tsb8(c, v);",
          "    bus_write8(ea, v);", "}"}},
        {{0xFE, 0x00, 0x02},
         M16X16,
         {"{", "    uint32_t ea = (((((uint32_t)c->db << 16) | 0x0200) + c->x) & 0xFFFFFF);",
          "    uint16_t v = bus_read16(ea);", "    v = rt_inc16(c, v);", "    bus_write16(ea, v);", "}"}},
        // Index steps.
        {{0xE8}, M8X8, {"c->x = (uint8_t)(c->x + 1);", "rt_nz8(c, (uint8_t)c->x);"}},
        {{0x88}, M8X16, {"c->y = (uint16_t)(c->y - 1);", "rt_nz16(c, (uint16_t)c->y);"}},
        // Flags and modes.
        {{0x18}, M8X8, {"c->c = 0;"}},
        {{0x38}, M8X8, {"c->c = 1;"}},
        {{0x58}, M8X8, {"c->irq = 0;"}},
        {{0x78}, M8X8, {"c->irq = 1;"}},
        {{0xD8}, M8X8, {"c->dec = 0;"}},
        {{0xF8}, M8X8, {"c->dec = 1;"}},
        {{0xB8}, M8X8, {"c->v = 0;"}},
        {{0xC2, 0x30}, M8X8, {"rt_rep(c, 0x30);"}},
        {{0xE2, 0x20}, M8X8, {"rt_sep(c, 0x20);"}},
        {{0xEA}, M8X8, {}},
        // Block moves: destination bank first.
        {{0x54, 0x7F, 0x7E}, M16X16, {"rt_block_move(c, 0x7F, 0x7E, 1);"}},
        {{0x44, 0x7F, 0x7E}, M16X16, {"rt_block_move(c, 0x7F, 0x7E, -1);"}},
        // Stops and waits.
        {{0x00, 0x00}, M8X8, {"rt_brk(c);", "return;"}},
        {{0x02, 0x00}, M8X8, {"rt_cop(c);", "return;"}},
        {{0xDB}, M8X8, {"rt_stp(c);", "return;"}},
        {{0xCB}, M8X8, {"rt_wai(c);"}},
        {{0x42, 0x00}, M8X8, {"rt_wdm(c);"}},
        // Calls.
        {{0x20, 0x10, 0x80},
         M8X8,
         {"if (rt_jsr(c, f_00_8010, 0x8002)) return;"}},
        {{0x22, 0x10, 0x80, 0x01},
         M8X8,
         {"if (rt_jsl(c, f_01_8010, 0x00, 0x8003)) return;"}},
    };
    for (const auto& c : cases) {
        const Instr ins = decode(c.bytes, c.f);
        EXPECT_EQ(lines_of(ins, c.f), c.want) << ins.text();
    }
}

TEST(InstrLines, WidthsComeFromTheFlagsNotTheDecoding) {
    // Decoded with 8-bit M, translated with 16-bit M: the immediate keeps its
    // decoded length.
    const Instr ins = decode({0xA9, 0x12}, M8X8);
    EXPECT_EQ(lines_of(ins, M16X8), Lines{"rt_lda16(c, 0x12);"});
    const Instr sta = decode({0x85, 0x10}, M8X8);
    EXPECT_EQ(lines_of(sta, M16X8), Lines{"bus_write16_b0((uint16_t)(c->d + 0x10), c->a);"});
}

TEST(InstrLines, InstructionOutsideBankZero) {
    // PHK, PER and the call's pushed bank are the instruction's own bank.
    EXPECT_EQ(lines_of(decode({0x4B}, M8X8, 0x038000), M8X8), Lines{"rt_push8(c, 0x03);"});
    EXPECT_EQ(lines_of(decode({0x62, 0x00, 0x10}, M8X8, 0x038000), M8X8), Lines{"rt_push16(c, 0x9003);"});
    const Lines jsl = lines_of(decode({0x22, 0x00, 0x90, 0x00}, M8X8, 0x028000), M8X8);
    EXPECT_EQ(jsl, Lines{"if (rt_jsl(c, f_00_9000, 0x02, 0x8003)) return;"});
    const Lines jsr = lines_of(decode({0x20, 0x00, 0x90}, M8X8, 0x028000), M8X8);
    EXPECT_EQ(jsr, Lines{"if (rt_jsr(c, f_02_9000, 0x8002)) return;"});
}

TEST(InstrLines, IndirectCallSwitchesOverKnownTargets) {
    const Instr ins = decode({0xFC, 0x00, 0x81}, M8X8);
    EXPECT_EQ(lines_of(ins, M8X8, {0x008010, 0x008020}),
              (Lines{"{", "    uint32_t t = (0x000000 | bus_read16(0x000000 | (uint16_t)(0x8100 + c->x)));",
                     "    uint16_t s0 = c->s;", "    rt_push16(c, 0x8002);", "    switch (t) {",
                     "    case 0x008010: rt_call(c, f_00_8010); break;", "    case 0x008020: rt_call(c, f_00_8020); break;",
                     "    default: rt_unresolved(c, 0x008000, t); break;", "    }",
                     "    if (c->s != s0 || c->ret != 0x8002) return;", "}"}));
    // Without known targets only the default remains.
    const Lines bare = lines_of(ins, M8X8);
    EXPECT_EQ(bare.size(), 9u);
    EXPECT_EQ(bare[5], "    default: rt_unresolved(c, 0x008000, t); break;");
}

TEST(InstrLines, Messages) {
    // Branches, jumps and returns belong to the block emitter.
    EXPECT_EQ(lines_of(decode({0xD0, 0x02}, M8X8), M8X8), Lines{"error: 00:8000: BNE $008004 has no translation"});
    EXPECT_EQ(lines_of(decode({0x4C, 0x00, 0x90}, M8X8), M8X8), Lines{"error: 00:8000: JMP $9000 has no translation"});
    EXPECT_EQ(lines_of(decode({0x60}, M8X8, 0x018123), M8X8), Lines{"error: 01:8123: RTS has no translation"});
    // An operand mode without an effective address.
    Instr odd = decode({0x8D, 0x00, 0x21}, M8X8);
    odd.mode = Mode::AbsIndX;
    EXPECT_EQ(lines_of(odd, M8X8), Lines{"error: 00:8000: addressing mode AbsIndX has no effective address"});
    odd.mnemonic = "LDA";
    odd.mode = Mode::Imm8;
    EXPECT_EQ(lines_of(odd, M8X8), Lines{"error: 00:8000: addressing mode Imm8 has no effective address"});
    odd.mnemonic = "ASL";
    odd.mode = Mode::Imp;
    EXPECT_EQ(lines_of(odd, M8X8), Lines{"error: 00:8000: addressing mode Imp has no effective address"});
}

TEST(CallProtocol, NamesAndReturnAddresses) {
    EXPECT_EQ(func_name(0x018010), "f_01_8010");
    EXPECT_EQ(func_name(0x7E0000), "f_7E_0000");
    EXPECT_EQ(after(decode({0x20, 0x10, 0x80}, M8X8)), 0x8003);
    // A call whose last byte ends the bank pushes FFFF; the next offset wraps to 0.
    Instr edge = decode({0x20, 0x10, 0x80}, M8X8);
    edge.addr = 0x00FFFD;
    EXPECT_EQ(after(edge), 0x0000);
    EXPECT_EQ(lines_of(edge, M8X8), Lines{"if (rt_jsr(c, f_00_8010, 0xFFFF)) return;"});
}

TEST(CallProtocol, IndirectTargets) {
    auto target = [](std::vector<std::uint8_t> bytes, std::uint32_t addr = 0x008000) {
        auto r = indirect_target(decode(bytes, M8X8, addr));
        return r ? *r : "error: " + r.error();
    };
    EXPECT_EQ(target({0x6C, 0x00, 0x81}, 0x018000), "(0x010000 | bus_read16_b0(0x8100))");
    EXPECT_EQ(target({0x7C, 0x00, 0x81}, 0x018000), "(0x010000 | bus_read16(0x010000 | (uint16_t)(0x8100 + c->x)))");
    EXPECT_EQ(target({0xFC, 0x00, 0x81}), "(0x000000 | bus_read16(0x000000 | (uint16_t)(0x8100 + c->x)))");
    EXPECT_EQ(target({0xDC, 0x00, 0x00}), "bus_read24_b0(0x0000)");
    EXPECT_EQ(target({0x4C, 0x00, 0x81}), "error: 00:8000: unsupported indirect JMP Abs");
    EXPECT_EQ(target({0xB2, 0x10}), "error: 00:8000: unsupported indirect LDA DpInd");
}

TEST(CallProtocol, Returns) {
    auto lines = [](std::uint8_t opcode) {
        auto r = return_lines(decode({opcode}, M8X8));
        return r ? *r : Lines{"error: " + r.error()};
    };
    EXPECT_EQ(lines(0x60), (Lines{"rt_rts(c);", "return;"}));
    EXPECT_EQ(lines(0x6B), (Lines{"rt_rtl(c);", "return;"}));
    EXPECT_EQ(lines(0x40), (Lines{"rt_rti(c);", "return;"}));
    EXPECT_EQ(lines(0xEA), Lines{"error: 00:8000: NOP has no translation"});
}

TEST(CallProtocol, IndirectJumpGroup) {
    const std::vector<Case> two{{0x008010, "RT_JUMP(c, f_00_8010);"}, {0x008020, "RT_JUMP(c, f_00_8020);"}};
    auto table = indirect_jump_lines(decode({0x7C, 0x00, 0x81}, M8X8), two);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(*table, (Lines{"{", "    uint32_t t = (0x000000 | bus_read16(0x000000 | (uint16_t)(0x8100 + c->x)));",
                             "    switch (t) {", "    case 0x008010: RT_JUMP(c, f_00_8010);",
                             "    case 0x008020: RT_JUMP(c, f_00_8020);",
                             "    default: rt_unresolved(c, 0x008000, t); return;", "    }", "}"}));
    // Without a table only the default remains.
    auto bare = indirect_jump_lines(decode({0x6C, 0x00, 0x81}, M8X8), {});
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (Lines{"{", "    uint32_t t = (0x000000 | bus_read16_b0(0x8100));", "    switch (t) {",
                            "    default: rt_unresolved(c, 0x008000, t); return;", "    }", "}"}));
    // The exit of an inline helper, with one case per target of its calls;
    // a case may also stay inside the function.
    auto helper = indirect_jump_lines(decode({0xDC, 0x00, 0x00}, M8X8, 0x00820F),
                                      {{0x008010, "RT_JUMP(c, f_00_8010);"}, {0x008020, "goto L_00_8020;"}});
    ASSERT_TRUE(helper);
    EXPECT_EQ(*helper, (Lines{"{", "    uint32_t t = bus_read24_b0(0x0000);", "    switch (t) {",
                              "    case 0x008010: RT_JUMP(c, f_00_8010);", "    case 0x008020: goto L_00_8020;",
                              "    default: rt_unresolved(c, 0x00820F, t); return;", "    }", "}"}));
    auto wrong = indirect_jump_lines(decode({0xFC, 0x00, 0x81}, M8X8), {});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "00:8000: unsupported indirect JSR AbsIndX");
}

TEST(CallProtocol, TableReturns) {
    const std::vector<Case> cases{{0x018030, "RT_JUMP(c, f_01_8030);"}};
    auto rts = table_return_lines(decode({0x60}, M8X8, 0x01801A), cases);
    ASSERT_TRUE(rts);
    EXPECT_EQ(*rts, (Lines{"{", "    uint16_t p = rt_pull16(c);", "    uint32_t t = 0x010000 | (uint16_t)(p + 1);",
                           "    switch (t) {", "    case 0x018030: RT_JUMP(c, f_01_8030);",
                           "    default: c->ret = p; return;", "    }", "}"}));
    // An RTL takes its bank from the stack.
    auto rtl = table_return_lines(decode({0x6B}, M8X8, 0x01801A), cases);
    ASSERT_TRUE(rtl);
    EXPECT_EQ(*rtl, (Lines{"{", "    uint16_t p = rt_pull16(c);", "    uint8_t b = rt_pull8(c);",
                           "    uint32_t t = (uint32_t)b << 16 | (uint16_t)(p + 1);", "    switch (t) {",
                           "    case 0x018030: RT_JUMP(c, f_01_8030);", "    default: c->ret = p; return;", "    }",
                           "}"}));
    auto rti = table_return_lines(decode({0x40}, M8X8, 0x01801A), cases);
    ASSERT_FALSE(rti);
    EXPECT_EQ(rti.error(), "01:801A: unsupported indirect RTI Imp");
}

// Every opcode under every widths is translated, or is a branch, jump or
// return that the block emitter handles (with the groups above).
TEST(InstrLines, EveryOpcodeUnderEveryWidths) {
    const std::set<std::uint8_t> emitter_owned = {
        0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0,  // conditional branches
        0x80, 0x82,                                      // BRA, BRL
        0x4C, 0x5C, 0x6C, 0x7C, 0xDC,                    // JMP, JML
        0x40, 0x60, 0x6B,                                // RTI, RTS, RTL
    };
    for (int op = 0; op < 256; ++op) {
        for (Flags f : {M16X16, M16X8, M8X16, M8X8}) {
            const Instr ins = decode({static_cast<std::uint8_t>(op), 0x34, 0x12, 0x7E}, f);
            auto r = instr_lines(ins, f, {});
            const FlowKind k = ins.flow().kind;
            if (emitter_owned.count(static_cast<std::uint8_t>(op))) {
                ASSERT_FALSE(r) << ins.text();
                EXPECT_NE(r.error().find("has no translation"), std::string::npos);
                EXPECT_TRUE(k == FlowKind::Branch || k == FlowKind::Jump || k == FlowKind::IndirectJump ||
                            k == FlowKind::Return)
                    << ins.text();
                if (k == FlowKind::Return) {
                    EXPECT_TRUE(return_lines(ins)) << ins.text();
                }
                if (k == FlowKind::IndirectJump) {
                    EXPECT_TRUE(indirect_jump_lines(ins, {})) << ins.text();
                }
            } else {
                EXPECT_TRUE(r) << ins.text() << ": " << (r ? "" : r.error());
            }
        }
    }
}

}  // namespace
}  // namespace ostrel::codegen

// ---- whole functions ----

namespace ostrel {
namespace {

using test::Code;
using test::EmitFixture;
using test::roots8;
using codegen::Lines;

Lines split_lines(const std::string& text) {
    Lines out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The text of one function, or "error: " and its message.
std::string text_of(const EmitFixture& fx, std::uint32_t entry) {
    auto e = fx.emitter();
    if (!e) return "set-up error: " + e.error();
    auto f = e->function(entry);
    return f ? f->text : "error: " + f.error();
}

config::Hook hook(std::uint32_t addr, config::HookKind kind, std::string call,
                  std::optional<config::HookReturn> ret = std::nullopt, std::optional<std::uint32_t> to = std::nullopt) {
    return config::Hook{addr, kind, std::move(call), ret, to};
}

constexpr auto BEFORE = config::HookKind::Before, AFTER = config::HookKind::After,
               REPLACE = config::HookKind::Replace, GUARD = config::HookKind::Guard;
constexpr auto RTS = config::HookReturn::Rts, RTL = config::HookReturn::Rtl;

// One function of a small game: its text holds `has` as whole lines in this
// order (not necessarily adjacent) and none of `lacks` anywhere, or its
// translation fails with exactly `error`.
struct FunctionCase {
    std::string what;
    std::vector<Code> code;
    std::vector<discover::Root> roots;
    config::Config cfg;
    std::uint32_t entry = 0;
    Lines has;
    std::vector<std::string> lacks;
    std::string error;
};

config::Config with_resume(std::uint32_t addr) {
    config::Config c;
    c.resume = addr;
    return c;
}
config::Config with_hooks(std::vector<config::Hook> hooks) {
    config::Config c;
    c.hooks = std::move(hooks);
    return c;
}
config::Config not_code(std::uint32_t addr) {
    config::Config c;
    c.not_code.insert(addr);
    return c;
}
config::Config inline_helper(std::uint32_t addr) {
    config::Config c;
    c.inline_helpers[addr] = config::InlineHelper{2, "", std::nullopt};
    return c;
}

TEST(FunctionText, Rows) {
    const std::vector<FunctionCase> cases = {
        // Register widths.
        {"an immediate reached with both M widths fails",
         {{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0x12, 0x60}}},
         roots8({0x008000}), {}, 0x008000, {}, {},
         "00:8004 is reached with different register widths (M=16 X=8 / M=8 X=8)"},
        {"an immediate alone in its block, decoded for the other widths, fails with the same message",
         // 8004: LDA #$12 ; 8006: NOP ; 8007: RTS, and 9000: JMP $8006 makes
         // the NOP a block of its own.
         {{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0x12, 0xEA, 0x60}}, {0x009000, {0x4C, 0x06, 0x80}}},
         roots8({0x008000, 0x009000}), {}, 0x008000, {}, {},
         "00:8004 is reached with different register widths (M=16 X=8 / M=8 X=8)"},
        {"the same for an index immediate",
         // 8004: LDX #$12 ; 8006: NOP ; 8007: RTS, reached with both X widths.
         {{0x008000, {0xF0, 0x02, 0xC2, 0x10, 0xA2, 0x12, 0xEA, 0x60}}, {0x009000, {0x4C, 0x06, 0x80}}},
         roots8({0x008000, 0x009000}), {}, 0x008000, {}, {},
         "00:8004 is reached with different register widths (M=8 X=16 / M=8 X=8)"},
        {"a callee's return widths that cannot be followed apart",
         {{0x008000, {0x20, 0x20, 0x80, 0xA9, 0x12, 0x60}},
          {0x008020, {0xA5, 0x10, 0xF0, 0x02, 0xC2, 0x30, 0x60}}},
         roots8({0x008000}), {}, 0x008000, {}, {},
         "00:8003 is reached with different register widths (M=16 X=16 / M=8 X=8)"},
        {"a function entered with two widths picks its copy",
         {{0x008000, {0xE2, 0x20, 0x20, 0x30, 0x80, 0xC2, 0x20, 0x20, 0x30, 0x80, 0x60}},
          {0x008030, {0xEE, 0x00, 0x02, 0x60}}},
         roots8({0x008000}), {}, 0x008030,
         {"void f_00_8030(Cpu *c) {", "    if (c->m == 0 && c->xf == 1) goto L_00_8030_m16x8;",
          "    goto L_00_8030_m8x8;", "L_00_8030_m16x8:", "    rt_check_flags(c, 0x008030, 0, 1);",
          "        uint16_t v = bus_read16(ea);", "L_00_8030_m8x8:", "    rt_check_flags(c, 0x008030, 1, 1);",
          "        uint8_t v = bus_read8(ea);"},
         {}, ""},
        {"SEP after a join does not depend on the widths",
         {{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xE2, 0x30, 0xA9, 0x12, 0x60}}},
         roots8({0x008000}), {}, 0x008000,
         {"    rt_check_flags(c, 0x008002, 1, 1);", "    rt_check_flags(c, 0x008004, 2, 1);"}, {"_m"}, ""},
        {"STA after X differs is checked on M only",
         {{0x008000, {0xE2, 0x10, 0xF0, 0x02, 0xC2, 0x10, 0x85, 0x10, 0x60}}},
         roots8({0x008000}), {}, 0x008000, {"    rt_check_flags(c, 0x008006, 1, 2);"}, {"_m"}, ""},
        {"a block that two functions reach is in both",
         {{0x008000, {0x4C, 0x00, 0x81}}, {0x008010, {0x4C, 0x00, 0x81}}, {0x008100, {0x60}}},
         roots8({0x008000, 0x008010}), {}, 0x008010,
         {"void f_00_8010(Cpu *c) {", "    goto L_00_8100;", "L_00_8100:", "    // 00:8100 RTS"}, {}, ""},
        {"a call that returns with either widths, followed by SEP, needs no copies",
         {{0x008000, {0x20, 0x20, 0x80, 0xE2, 0x30, 0xA9, 0x12, 0x60}},
          {0x008020, {0xA5, 0x10, 0xF0, 0x02, 0xC2, 0x30, 0x60}}},
         roots8({0x008000}), {}, 0x008000,
         {"    rt_check_flags(c, 0x008000, 1, 1);", "    // 00:8003 SEP #$30", "    rt_lda8(c, 0x12);"}, {"_m", "L_"},
         ""},
        // Blocks, labels, jumps.
        {"a call", {{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x60}}}, roots8({0x008000}), {}, 0x008000,
         {"void f_00_8000(Cpu *c) {", "    if (rt_jsr(c, f_00_8010, 0x8002)) return;", "    rt_rts(c);", "}"}, {}, ""},
        {"a called function", {{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x60}}}, roots8({0x008000}), {},
         0x008010, {"void f_00_8010(Cpu *c) {", "    // 00:8010 RTS", "}"}, {}, ""},
        {"the resume block", {{0x008000, {0xD0, 0x01, 0xEA, 0x60}}}, roots8({0x008000}), with_resume(0x008003),
         0x008000, {"L_00_8003:", "    rt_tick(c);", "    rt_check_flags(c, 0x008003, 1, 1);", "    rt_resume(c);",
                    "    // 00:8003 RTS"},
         {}, ""},
        {"no resume block", {{0x008000, {0xD0, 0x01, 0xEA, 0x60}}}, roots8({0x008000}), {}, 0x008000, {},
         {"rt_resume"}, ""},
        {"widths after REP", {{0x008000, {0xC2, 0x20, 0xF0, 0x03, 0xA9, 0x34, 0x12, 0x60}}}, roots8({0x008000}), {},
         0x008000, {"    rt_check_flags(c, 0x008000, 1, 1);", "    rt_check_flags(c, 0x008004, 0, 1);",
                    "    rt_lda16(c, 0x1234);"},
         {}, ""},
        {"a jump into another function",
         {{0x008000, {0x4C, 0x10, 0x80}}, {0x008010, {0x60}}}, roots8({0x008000, 0x008010}), {}, 0x008000,
         {"    // 00:8000 JMP $8010", "    RT_JUMP(c, f_00_8010);", "}"}, {"goto"}, ""},
        {"a conditional branch into another function",
         {{0x008000, {0xF0, 0x0E, 0x60}}, {0x008010, {0x60}}}, roots8({0x008000, 0x008010}), {}, 0x008000,
         {"    if (c->z) { RT_JUMP(c, f_00_8010); }"}, {}, ""},
        {"a fall-through into another function",
         {{0x008000, {0xEA}}, {0x008001, {0x60}}}, roots8({0x008000, 0x008001}), {}, 0x008000,
         {"    // 00:8000 NOP", "    RT_JUMP(c, f_00_8001);", "}"}, {}, ""},
        {"an entry that is not the lowest block",
         {{0x009000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0xA9, 0x01, 0x85, 0x10, 0x4C, 0x00, 0x80}},
          {0x008000, {0xA9, 0x22, 0x85, 0x11, 0x60}}},
         roots8({0x009000}), {}, 0x008010,
         {"void f_00_8010(Cpu *c) {", "    goto L_00_8010;", "L_00_8000:", "    // 00:8000 LDA #$22", "L_00_8010:",
          "    goto L_00_8000;", "}"},
         {}, ""},
        {"a call of an inline helper ends the function",
         {{0x008000, {0x20, 0x00, 0x82, 0x10, 0x80}}, {0x008010, {0x60}}, {0x008200, {0x60}}},
         roots8({0x008000}), inline_helper(0x008200), 0x008000,
         {"    // 00:8000 JSR $8200", "    if (rt_jsr(c, f_00_8200, 0x8002)) return;", "    return;", "}"}, {"// 00:8003"}, ""},
        {"a branch to what is not code",
         {{0x008000, {0xD0, 0x7E, 0x60}}}, roots8({0x008000}), not_code(0x008080), 0x008000, {}, {},
         "f_00_8000 jumps to 00:8080, which is not code"},
        {"a jump to what is not code",
         {{0x008000, {0x4C, 0x00, 0x90}}}, roots8({0x008000}), not_code(0x009000), 0x008000, {}, {},
         "f_00_8000 jumps to 00:9000, which is not code"},
        {"a table of jumps into functions and into the function itself",
         {{0x008000, {0x7C, 0x00, 0x81}}, {0x008100, {0x00, 0x80, 0x10, 0x80}}, {0x008010, {0x60}}},
         roots8({0x008000}),
         [] {
             config::Config c;
             config::Table t;
             t.at = 0x008100;
             t.count = 2;
             c.tables[0x008000] = t;
             return c;
         }(),
         0x008000,
         {"L_00_8000:", "        case 0x008000: goto L_00_8000;", "        case 0x008010: RT_JUMP(c, f_00_8010);",
          "        default: rt_unresolved(c, 0x008000, t); return;"},
         {}, ""},
        // Hooks.
        {"a function nobody hooks has no body function",
         {{0x008000, {0x60}}, {0x009000, {0x60}}}, roots8({0x008000, 0x009000}),
         with_hooks({hook(0x009000, BEFORE, "hk")}), 0x008000, {"void f_00_8000(Cpu *c) {"}, {"_body"}, ""},
        {"a guard with ret rts",
         {{0x008000, {0xEA, 0x60}}}, roots8({0x008000}), with_hooks({hook(0x008001, GUARD, "hk_guard", RTS)}),
         0x008000,
         {"    // 00:8000 NOP", "    if (hk_guard(c)) { c->ret = rt_pull16(c); return; }", "    // 00:8001 RTS"}, {},
         ""},
        {"a guard with ret rtl at a block's start comes after its opening lines",
         {{0x008000, {0xEA, 0x6B}}}, roots8({0x008000}),
         [] {
             config::Config c = with_hooks({hook(0x008000, GUARD, "g", RTL)});
             c.resume = 0x008000;
             return c;
         }(),
         0x008000,
         {"    rt_tick(c);", "    rt_check_flags(c, 0x008000, 1, 1);", "    rt_resume(c);",
          "    if (g(c)) { c->ret = rt_pull16(c); (void)rt_pull8(c); return; }", "    // 00:8000 NOP"},
         {}, ""},
        {"a guard that goes to a later block of the function",
         {{0x008000, {0xEA, 0xF0, 0x02, 0xEA, 0xEA, 0x60}}}, roots8({0x008000}),
         with_hooks({hook(0x008000, GUARD, "g", std::nullopt, 0x008005)}), 0x008000,
         {"    if (g(c)) { goto L_00_8005; }", "    // 00:8000 NOP", "L_00_8005:"}, {}, ""},
        {"a guard that goes to another function",
         {{0x008000, {0xEA, 0x60}}, {0x009000, {0x60}}}, roots8({0x008000, 0x009000}),
         with_hooks({hook(0x008001, GUARD, "g", std::nullopt, 0x009000)}), 0x008000,
         {"    if (g(c)) { RT_JUMP(c, f_00_9000); }", "    // 00:8001 RTS"}, {}, ""},
        {"a guard that goes inside a block",
         {{0x008000, {0xEA, 0xEA, 0x60}}}, roots8({0x008000}),
         with_hooks({hook(0x008001, GUARD, "g", std::nullopt, 0x008002)}), 0x008000, {}, {},
         "f_00_8000 jumps to 00:8002, which is not code"},
        {"a guard in a block emitted in copies stands in every copy",
         {{0x008000, {0xE2, 0x20, 0xF0, 0x02, 0xC2, 0x20, 0xEE, 0x00, 0x02, 0x60}}}, roots8({0x008000}),
         with_hooks({hook(0x008009, GUARD, "g", RTS)}), 0x008000,
         {"    if (g(c)) { c->ret = rt_pull16(c); return; }", "    // 00:8009 RTS", "L_00_8006_m8x8:",
          "    if (g(c)) { c->ret = rt_pull16(c); return; }", "    // 00:8009 RTS"},
         {}, ""},
        {"a replaced function that could not be translated",
         {{0x008000, {0x4C, 0x00, 0x90}}}, roots8({0x008000}),
         [] {
             config::Config c = not_code(0x009000);
             c.hooks = {hook(0x008000, REPLACE, "hk_rep", RTS)};
             return c;
         }(),
         0x008000, {"void f_00_8000(Cpu *c) {", "    hk_rep(c);", "    c->ret = rt_pull16(c);", "}"},
         {"_body", "(void)rt_pull8"}, ""},
        // Wait loops: a block that only reads a polled register and
        // branches back to itself turns back through rt_wait.
        {"a wait on $4212",
         {{0x008000, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0x60}}}, roots8({0x008000}), {}, 0x008000,
         {"L_00_8000:", "    if (!c->n) { rt_wait(c, (((uint32_t)c->db << 16) | 0x4212), 1); goto L_00_8000; }"}, {},
         ""},
        {"a wait on two ports at 16 bits, masked and compared",
         // 8000: REP #$20 ; 8002: LDA $2140 ; AND #$FFFF ; CMP #$BBAA ; BNE $8002 ; RTS.
         {{0x008000, {0xC2, 0x20, 0xAD, 0x40, 0x21, 0x29, 0xFF, 0xFF, 0xC9, 0xAA, 0xBB, 0xD0, 0xF5, 0x60}}},
         roots8({0x008000}), {}, 0x008000,
         {"    if (!c->z) { rt_wait(c, (((uint32_t)c->db << 16) | 0x2140), 2); goto L_00_8002; }"}, {}, ""},
        {"a wait on $4210 by its long address, the value compared in X",
         // 8000: LDA $004210 ; TAX ; CPX #$80 ; BCC $8000 ; RTS.
         {{0x008000, {0xAF, 0x10, 0x42, 0x00, 0xAA, 0xE0, 0x80, 0x90, 0xF7, 0x60}}}, roots8({0x008000}), {},
         0x008000, {"    if (!c->c) { rt_wait(c, 0x004210, 1); goto L_00_8000; }"}, {}, ""},
        {"no wait where the block writes",
         {{0x008000, {0xAD, 0x12, 0x42, 0x85, 0x10, 0x10, 0xF9, 0x60}}}, roots8({0x008000}), {}, 0x008000,
         {"    if (!c->n) { goto L_00_8000; }"}, {"rt_wait"}, ""},
        {"no wait where a turn reads what the last one left",
         // 8000: TXA ; LDX $4212 ; BPL $8000: X read before it is set.
         {{0x008000, {0x8A, 0xAE, 0x12, 0x42, 0x10, 0xFA, 0x60}}}, roots8({0x008000}), {}, 0x008000,
         {"    if (!c->n) { goto L_00_8000; }"}, {"rt_wait"}, ""},
        {"no wait on another register, nor on a port's second byte past the ports",
         {{0x008000, {0xAD, 0x37, 0x21, 0x10, 0xFB, 0xC2, 0x20, 0xAD, 0x43, 0x21, 0xF0, 0xFB, 0x60}}},
         roots8({0x008000}), {}, 0x008000, {"    if (!c->n) { goto L_00_8000; }", "    if (c->z) { goto L_00_8007; }"},
         {"rt_wait"}, ""},
        {"a before hook alone: the body runs in the wrapper's place",
         {{0x008000, {0x60}}}, roots8({0x008000}), with_hooks({hook(0x008000, BEFORE, "hk")}), 0x008000,
         {"static void f_00_8000_body(Cpu *c) {", "}", "", "void f_00_8000(Cpu *c) {", "    hk(c);",
          "    RT_JUMP(c, f_00_8000_body);", "}"},
         {}, ""},
    };
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EmitFixture fx(c.code, c.roots, c.cfg);
        auto e = fx.emitter();
        ASSERT_TRUE(e) << e.error();
        auto f = e->function(c.entry);
        if (!c.error.empty()) {
            ASSERT_FALSE(f) << f->text;
            EXPECT_EQ(f.error(), c.error);
            continue;
        }
        ASSERT_TRUE(f) << f.error();
        const Lines lines = split_lines(f->text);
        std::size_t at = 0;
        for (const std::string& want : c.has) {
            while (at < lines.size() && lines[at] != want) ++at;
            EXPECT_LT(at, lines.size()) << "no line \"" << want << "\" in order in\n" << f->text;
            if (at < lines.size()) ++at;
        }
        for (const std::string& no : c.lacks) EXPECT_EQ(f->text.find(no), std::string::npos) << no << "\n" << f->text;
    }
}

TEST(FunctionText, BlockCopiesWholeText) {
    // 8000: SEP #$20 ; BEQ $8006 ; REP #$20 ; 8006: INC $0200 ; RTS.
    EmitFixture fx({{0x008000, {0xE2, 0x20, 0xF0, 0x02, 0xC2, 0x20, 0xEE, 0x00, 0x02, 0x60}}}, roots8({0x008000}));
    EXPECT_EQ(text_of(fx, 0x008000),
              "void f_00_8000(Cpu *c) {\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008000, 1, 1);\n"
              "    // 00:8000 SEP #$20\n"
              "    rt_sep(c, 0x20);\n"
              "    // 00:8002 BEQ $008006\n"
              "    if (c->z) { goto L_00_8006_m8x8; }\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008004, 1, 1);\n"
              "    // 00:8004 REP #$20\n"
              "    rt_rep(c, 0x20);\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008006, 0, 1);\n"
              "    // 00:8006 INC $0200\n"
              "    {\n"
              "        uint32_t ea = (((uint32_t)c->db << 16) | 0x0200);\n"
              "        uint16_t v = bus_read16(ea);\n"
              "        v = rt_inc16(c, v);\n"
              "        bus_write16(ea, v);\n"
              "    }\n"
              "    // 00:8009 RTS\n"
              "    rt_rts(c);\n"
              "    return;\n"
              "L_00_8006_m8x8:\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008006, 1, 1);\n"
              "    // 00:8006 INC $0200\n"
              "    {\n"
              "        uint32_t ea = (((uint32_t)c->db << 16) | 0x0200);\n"
              "        uint8_t v = bus_read8(ea);\n"
              "        v = rt_inc8(c, v);\n"
              "        bus_write8(ea, v);\n"
              "    }\n"
              "    // 00:8009 RTS\n"
              "    rt_rts(c);\n"
              "    return;\n"
              "}\n");
}

TEST(FunctionText, BranchOverAFallThroughWholeText) {
    // 8000: BNE $8003 ; 8002: NOP ; 8003: RTS.
    EmitFixture fx({{0x008000, {0xD0, 0x01, 0xEA, 0x60}}}, roots8({0x008000}));
    EXPECT_EQ(text_of(fx, 0x008000),
              "void f_00_8000(Cpu *c) {\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008000, 1, 1);\n"
              "    // 00:8000 BNE $008003\n"
              "    if (!c->z) { goto L_00_8003; }\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008002, 1, 1);\n"
              "    // 00:8002 NOP\n"
              "L_00_8003:\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008003, 1, 1);\n"
              "    // 00:8003 RTS\n"
              "    rt_rts(c);\n"
              "    return;\n"
              "}\n");
}

TEST(FunctionText, References) {
    // A call, a jump and an indirect call's known target; a call to code
    // that was not decoded is referred to all the same.
    config::Config cfg;
    config::Table t;
    t.at = 0x008100;
    t.count = 1;
    cfg.tables[0x008006] = t;
    EmitFixture fx({{0x008000, {0x20, 0x10, 0x80, 0x20, 0x00, 0xA0, 0xFC, 0x00, 0x81, 0x4C, 0x30, 0x80}},
                    {0x008100, {0x20, 0x80}}, {0x008010, {0x60}}, {0x008020, {0x60}}, {0x008030, {0x60}}},
                   roots8({0x008000, 0x008030}), cfg);
    auto e = fx.emitter();
    ASSERT_TRUE(e);
    auto f = e->function(0x008000);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->refs, (std::set<std::uint32_t>{0x008010, 0x008020, 0x008030, 0x00A000}));
    EXPECT_NE(f->text.find("    case 0x008020: rt_call(c, f_00_8020); break;\n"), std::string::npos) << f->text;
}

// Two runs over the same input, each from the ROM on, give the same text,
// function by function.
TEST(FunctionText, Deterministic) {
    const std::vector<Code> code = {
        {0x008000, {0xE2, 0x20, 0x20, 0x30, 0x80, 0xC2, 0x20, 0x20, 0x30, 0x80, 0x20, 0x10, 0x80, 0x60}},
        {0x008010, {0xD0, 0x01, 0xEA, 0x60}},
        {0x008030, {0xEE, 0x00, 0x02, 0x60}}};
    const config::Config cfg = with_hooks({hook(0x008010, AFTER, "hk")});
    EmitFixture one(code, roots8({0x008000}), cfg), two(code, roots8({0x008000}), cfg);
    ASSERT_EQ(one.graph().functions.size(), 3u);
    for (const auto& [entry, fn] : one.graph().functions) {
        auto a = one.emitter(), b = two.emitter();
        ASSERT_TRUE(a && b);
        auto ta = a->function(entry), tb = b->function(entry);
        ASSERT_TRUE(ta && tb);
        EXPECT_EQ(*ta, *tb);
    }
}

TEST(Hooks, WrapperWholeTexts) {
    EmitFixture both({{0x008000, {0x60}}}, roots8({0x008000}),
                     with_hooks({hook(0x008000, AFTER, "hk_after"), hook(0x008000, BEFORE, "hk_before")}));
    EXPECT_EQ(text_of(both, 0x008000),
              "static void f_00_8000_body(Cpu *c) {\n"
              "    rt_tick(c);\n"
              "    rt_check_flags(c, 0x008000, 1, 1);\n"
              "    // 00:8000 RTS\n"
              "    rt_rts(c);\n"
              "    return;\n"
              "}\n"
              "\n"
              "void f_00_8000(Cpu *c) {\n"
              "    hk_before(c);\n"
              "    rt_call(c, f_00_8000_body);\n"
              "    hk_after(c);\n"
              "}\n");
    EmitFixture replaced_alone({{0x008000, {0x60}}}, roots8({0x008000}),
                               with_hooks({hook(0x008000, REPLACE, "hk_rep", RTL)}));
    EXPECT_EQ(text_of(replaced_alone, 0x008000),
              "void f_00_8000(Cpu *c) {\n"
              "    hk_rep(c);\n"
              "    c->ret = rt_pull16(c);\n"
              "    (void)rt_pull8(c);\n"
              "}\n");
    // The first replace hook stands for the body; before hooks still run.
    EmitFixture replaced({{0x008000, {0x60}}}, roots8({0x008000}),
                         with_hooks({hook(0x008000, REPLACE, "hk_rep", RTL), hook(0x008000, BEFORE, "hk_before")}));
    EXPECT_EQ(text_of(replaced, 0x008000),
              "void f_00_8000(Cpu *c) {\n"
              "    hk_before(c);\n"
              "    hk_rep(c);\n"
              "    c->ret = rt_pull16(c);\n"
              "    (void)rt_pull8(c);\n"
              "}\n");
}

TEST(Hooks, SetUpMessages) {
    // 8000: RTS ; 8001: LDA #$12 ; 8003: RTS, both functions.
    EmitFixture fx({{0x008000, {0x60, 0xA9, 0x12, 0x60}}}, roots8({0x008000}));
    // Hooking another function leaves this one plain, and still declares
    // the hook's C function.
    EmitFixture other({{0x008000, {0x60}}, {0x009000, {0x60}}}, roots8({0x008000, 0x009000}),
                      with_hooks({hook(0x009000, BEFORE, "hk")}));
    auto hooked = other.emitter();
    ASSERT_TRUE(hooked) << hooked.error();
    EXPECT_EQ(hooked->hook_calls(), (std::set<std::string>{"void hk(Cpu *c);"}));
    EXPECT_EQ(text_of(other, 0x008000), "void f_00_8000(Cpu *c) {\n"
                                        "    rt_tick(c);\n"
                                        "    rt_check_flags(c, 0x008000, 1, 1);\n"
                                        "    // 00:8000 RTS\n"
                                        "    rt_rts(c);\n"
                                        "    return;\n"
                                        "}\n");
    auto set_up = [&](std::vector<config::Hook> hooks) -> std::string {
        auto e = Emitter(fx.discovery(), fx.graph()).with_hooks(hooks);
        return e ? "" : e.error();
    };
    EXPECT_EQ(set_up({hook(0x008001, BEFORE, "hk")}), "hook `hk`: 00:8001 is not the entry of a function");
    EXPECT_EQ(set_up({hook(0x008000, AFTER, "ok"), hook(0x008001, REPLACE, "bad", RTS), hook(0x009000, BEFORE, "x")}),
              "hook `bad`: 00:8001 is not the entry of a function");
    EmitFixture two({{0x008000, {0xA9, 0x12, 0xEA, 0x60}}}, roots8({0x008000}));
    auto e = Emitter(two.discovery(), two.graph()).with_hooks({hook(0x008001, GUARD, "g", RTS)});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "hook `g`: 00:8001 is not an instruction of the code");
    auto ok = Emitter(two.discovery(), two.graph()).with_hooks({hook(0x008002, GUARD, "g", RTS)});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->hook_calls(), (std::set<std::string>{"int g(Cpu *c);"}));
    auto mixed = Emitter(two.discovery(), two.graph())
                     .with_hooks({hook(0x008002, GUARD, "g", RTS), hook(0x008000, BEFORE, "g")});
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error(), "hook `g` is used as a guard (it returns int) and as another kind (it returns void)");

    auto resumed = Emitter(two.discovery(), two.graph()).with_resume(0x008001);
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error(), "[resume]: 00:8001 is not the start of a block");
    auto none = Emitter(two.discovery(), two.graph()).with_resume(std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->resume(), std::nullopt);

    auto plain = Emitter(two.discovery(), two.graph());
    auto not_entry = plain.function(0x008002);
    ASSERT_FALSE(not_entry);
    EXPECT_EQ(not_entry.error(), "00:8002 is not the entry of a function");
}

TEST(Hooks, Prototypes) {
    EmitFixture fx({{0x008000, {0xEA, 0x60}}, {0x009000, {0x60}}}, roots8({0x008000, 0x009000}));
    auto e = Emitter(fx.discovery(), fx.graph())
                 .with_hooks({hook(0x009000, AFTER, "zeta"), hook(0x008000, BEFORE, "zeta"),
                              hook(0x008000, AFTER, "Alpha"), hook(0x008001, GUARD, "guard_b", RTS),
                              hook(0x008000, GUARD, "guard", RTS), hook(0x009000, REPLACE, "_under", RTS)});
    ASSERT_TRUE(e) << e.error();
    const std::set<std::string> calls = e->hook_calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.end()),
              (std::vector<std::string>{"int guard(Cpu *c);", "int guard_b(Cpu *c);", "void Alpha(Cpu *c);",
                                        "void _under(Cpu *c);", "void zeta(Cpu *c);"}));
}

TEST(Hooks, SettingsAreKept) {
    EmitFixture fx({{0x008000, {0x60}}}, roots8({0x008000}));
    config::GameOption opt{"lang", "Language", {"en", "es"}, 1};
    Emitter e = Emitter(fx.discovery(), fx.graph()).with_options({opt}).with_audio_sfx_mask(0x1A);
    EXPECT_EQ(e.options(), std::vector<config::GameOption>{opt});
    EXPECT_EQ(e.audio_sfx_mask(), 0x1A);
    EXPECT_EQ(Emitter(fx.discovery(), fx.graph()).audio_sfx_mask(), std::nullopt);
}

}  // namespace
}  // namespace ostrel

namespace ostrel::codegen {
namespace {

TEST(Stubs, CauseOfAMessage) {
    const std::vector<std::pair<std::string, Cause>> cases = {
        {"00:8004 is reached with different register widths (M=8 / M=16)", Cause::Widths},
        {"00:8000: FOO has no translation", Cause::NoTranslation},
        {"00:8000: addressing mode Imp has no effective address", Cause::NoTranslation},
        {"f_00_8000 jumps to 00:9000, which is not code", Cause::NotCode},
        {"00:8000: unsupported indirect JMP AbsInd", Cause::Indirect},
        {"something new", Cause::Other},
        // The first rule that matches decides.
        {"f_00_8000 jumps to 00:9000, which is not code\n00:9000 has no translation", Cause::NoTranslation},
    };
    for (const auto& [message, cause] : cases) EXPECT_EQ(classify(message), cause) << message;
    EXPECT_EQ(describe(Cause::Widths), "register widths in conflict");
    EXPECT_EQ(describe(Cause::NoTranslation), "no translation");
    EXPECT_EQ(describe(Cause::NotCode), "jump to non-code");
    EXPECT_EQ(describe(Cause::Indirect), "unsupported indirect form");
    EXPECT_EQ(describe(Cause::Other), "other");
}

TEST(Stubs, CStringsOfProfileTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"en", R"("en")"},
        {R"(Say "hi")", R"("Say \"hi\"")"},
        {R"(a\b)", R"("a\\b")"},
        // Trigraphs are on under -std=c11: "??/" would escape the quote and
        // "(??)" read as "(]".
        {"?" "?/", R"x("\?\?/")x"},
        {"(?" "?)", R"x("(\?\?)")x"},
        {"'%", R"("'%")"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(c_string(text), want) << text;
}

}  // namespace
}  // namespace ostrel::codegen

// ---- whole outputs ----

namespace ostrel {
namespace {

using test::Code;
using test::EmitFixture;
using test::roots8;

// The emitter of a fixture with the whole configuration, as the generation
// driver sets it up.
Emitter full_emitter(const EmitFixture& fx, const config::Config& cfg) {
    auto e = fx.emitter();
    EXPECT_TRUE(e) << e.error();
    return std::move(*e).with_options(cfg.options).with_audio_sfx_mask(cfg.audio_sfx_mask);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(WholeRom, WorkedExampleByteForByte) {
    // 00:8000 JSR $8010 ; RTS and 00:8010 RTS.
    EmitFixture fx({{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x60}}}, roots8({0x008000}));
    const Emitter e = full_emitter(fx, {});
    const FullOutput out = e.generate_all();
    EXPECT_EQ(out.header,
              "/* Generated by ostrel from the ROM: do not commit or distribute. */\n"
              "#include \"snes_rt.h\"\n"
              "\n"
              "void f_00_8000(Cpu *c);\n"
              "void f_00_8010(Cpu *c);\n"
              "\n"
              "int snes_call_entry(Cpu *c, uint32_t addr);\n"
              "int snes_root_widths(uint32_t addr);\n");
    EXPECT_EQ(out.entry,
              "/* Generated by ostrel from the ROM: do not commit or distribute. */\n"
              "#include \"snes_funcs.h\"\n"
              "\n"
              "/* The functions by the address of their entry, ascending; the last row ends the table. */\n"
              "static const struct {\n"
              "    uint32_t addr;\n"
              "    void (*fn)(Cpu *c);\n"
              "} snes_entries[] = {\n"
              "    {0x008000, f_00_8000},\n"
              "    {0x008010, f_00_8010},\n"
              "    {0xFFFFFFFF, 0}\n"
              "};\n"
              "\n"
              "/* Calls the function whose entry is `addr`; 0 if there is none. */\n"
              "int snes_call_entry(Cpu *c, uint32_t addr) {\n"
              "    size_t lo = 0, hi = sizeof snes_entries / sizeof snes_entries[0] - 1;\n"
              "    addr &= 0xFFFFFF;\n"
              "    while (lo < hi) {\n"
              "        size_t mid = lo + (hi - lo) / 2;\n"
              "        if (snes_entries[mid].addr < addr)\n"
              "            lo = mid + 1;\n"
              "        else\n"
              "            hi = mid;\n"
              "    }\n"
              "    if (snes_entries[lo].addr != addr) return 0;\n"
              "    snes_entries[lo].fn(c);\n"
              "    return 1;\n"
              "}\n"
              "\n"
              "/* The widths each root of the code was read with, as P's M and X bits (0x30: both 8-bit); -1 for "
              "an address that is no root. The runtime enters an interrupt handler with them. */\n"
              "int snes_root_widths(uint32_t addr) {\n"
              "    switch (addr & 0xFFFFFF) {\n"
              "    case 0x008000: return 0x30;\n"
              "    default: return -1;\n"
              "    }\n"
              "}\n"
              "\n"
              "/* Options of the game for the player (`[[option]]` of the profile). */\n"
              "const GameOptDef snes_game_opts[1] = {{0}};\n"
              "const int snes_game_opt_count = 0;\n"
              "\n"
              "/* Where the driver keeps the voices of the sound effects (-1: nowhere); read directly when "
              "linked in one piece. */\n"
              "const int snes_game_sfx_voice_mask = -1;\n"
              "\n"
              "/* Registers snes_call_entry and the options with the runtime (needed when it is a library of "
              "its own). */\n"
              "void snes_rt_module_init(void) {\n"
              "    snes_rt_register_entry(snes_call_entry);\n"
              "    snes_rt_register_widths(snes_root_widths);\n"
              "    snes_rt_register_options(snes_game_opts, snes_game_opt_count);\n"
              "    snes_rt_register_audio(-1);\n"
              "}\n");
    ASSERT_EQ(out.banks.size(), 1u);
    EXPECT_EQ(out.banks.at(0),
              "/* Generated by ostrel from the ROM: do not commit or distribute. */\n"
              "#include \"snes_funcs.h\"\n"
              "\n" +
                  e.function(0x008000).value().text + "\n" + e.function(0x008010).value().text);
    EXPECT_EQ(out.functions, 2u);
    EXPECT_TRUE(out.unsupported.empty());
    EXPECT_TRUE(out.undefined.empty());
}

TEST(WholeRom, StubsBanksAndDefinitions) {
    // 00:8000 reaches its LDA #$12 with both M widths; 00:9000 and 01:8000
    // are plain.
    EmitFixture fx({{0x008000, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0x12, 0x60}},
                    {0x009000, {0xEA, 0x60}},
                    {0x018000, {0xEA, 0x6B}}},
                   roots8({0x008000, 0x009000, 0x018000}), {}, 2);
    const Emitter e = full_emitter(fx, {});
    const FullOutput out = e.generate_all();
    EXPECT_EQ(out.functions, 3u);
    ASSERT_EQ(out.unsupported.size(), 1u);
    EXPECT_EQ(out.unsupported[0].entry, 0x008000u);
    EXPECT_EQ(out.unsupported[0].cause, Cause::Widths);
    EXPECT_NE(out.unsupported[0].message.find("00:8004"), std::string::npos) << out.unsupported[0].message;
    ASSERT_EQ(out.banks.size(), 2u);
    EXPECT_EQ(out.banks.begin()->first, 0);
    EXPECT_EQ(out.banks.rbegin()->first, 1);
    const std::string& b0 = out.banks.at(0);
    const std::string& b1 = out.banks.at(1);
    EXPECT_NE(b0.find("\nvoid f_00_8000(Cpu *c) {\n    rt_unsupported(c, 0x008000);\n}\n"), std::string::npos) << b0;
    EXPECT_NE(b0.find(e.function(0x009000).value().text), std::string::npos);
    for (const std::string name : {"f_00_8000", "f_00_9000", "f_01_8000"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(occurrences(b0 + b1, "void " + name + "(Cpu *c) {"), 1u);
        EXPECT_EQ(occurrences(out.header, "void " + name + "(Cpu *c);\n"), 1u);
        EXPECT_EQ(occurrences(out.entry, "    {0x0"), 3u);
    }
    EXPECT_NE(b1.find("void f_01_8000(Cpu *c) {"), std::string::npos);

    // Nothing depends on the run.
    const FullOutput again = full_emitter(fx, {}).generate_all();
    EXPECT_EQ(again.header, out.header);
    EXPECT_EQ(again.banks, out.banks);
    EXPECT_EQ(again.entry, out.entry);
    EXPECT_EQ(again.unsupported, out.unsupported);
}

TEST(WholeRom, OptionsAndVoiceMask) {
    config::Config cfg;
    cfg.options = {config::GameOption{"language", "Say \"hi\"", {"en", "es"}, 1},
                   config::GameOption{"b", "B (?" "?)", {"x", "y", "z"}, 0}};
    cfg.audio_sfx_mask = 0x1A;
    EmitFixture fx({{0x008000, {0x60}}, {0x009000, {0x60}}}, roots8({0x008000, 0x009000}), cfg);
    const std::string entry = full_emitter(fx, cfg).generate_all().entry;
    for (const std::string line : {
             "    {0x009000, f_00_9000},",
             "static const char *const snes_game_opt_names_0[] = {\"en\", \"es\"};",
             "static const char *const snes_game_opt_names_1[] = {\"x\", \"y\", \"z\"};",
             "const GameOptDef snes_game_opts[] = {",
             "    {\"language\", \"Say \\\"hi\\\"\", 2, snes_game_opt_names_0, 1},",
             // A trigraph in a label would change the text under -std=c11.
             "    {\"b\", \"B (\\?\\?)\", 3, snes_game_opt_names_1, 0},",
             "};",
             "const int snes_game_opt_count = 2;",
             "const int snes_game_sfx_voice_mask = 26;",
             "    snes_rt_register_audio(26);",
         })
        EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry;

    // Without options nor [audio]: the one-element table and -1.
    EmitFixture plain({{0x008000, {0x60}}}, roots8({0x008000}));
    const std::string none = full_emitter(plain, {}).generate_all().entry;
    EXPECT_NE(none.find("\nconst int snes_game_opt_count = 0;\n"), std::string::npos);
    EXPECT_EQ(none.find("snes_game_opt_names"), std::string::npos);
    EXPECT_NE(none.find("\n    snes_rt_register_audio(-1);\n"), std::string::npos);

    // Every line is empty, a comment, an include, a row of the table or a
    // fixed line.
    const std::set<std::string> fixed = {
        "static const struct {", "    uint32_t addr;", "    void (*fn)(Cpu *c);", "} snes_entries[] = {",
        "    {0xFFFFFFFF, 0}", "};", "int snes_call_entry(Cpu *c, uint32_t addr) {",
        "    size_t lo = 0, hi = sizeof snes_entries / sizeof snes_entries[0] - 1;", "    addr &= 0xFFFFFF;",
        "    while (lo < hi) {", "        size_t mid = lo + (hi - lo) / 2;",
        "        if (snes_entries[mid].addr < addr)", "            lo = mid + 1;", "        else",
        "            hi = mid;", "    if (snes_entries[lo].addr != addr) return 0;", "    snes_entries[lo].fn(c);",
        "    return 1;", "    }", "}", "const GameOptDef snes_game_opts[1] = {{0}};", "const int snes_game_opt_count = 0;",
        "const int snes_game_sfx_voice_mask = -1;", "void snes_rt_module_init(void) {",
        "    snes_rt_register_entry(snes_call_entry);", "int snes_root_widths(uint32_t addr) {",
        "    switch (addr & 0xFFFFFF) {", "    case 0x008000: return 0x30;", "    default: return -1;",
        "    snes_rt_register_widths(snes_root_widths);",
        "    snes_rt_register_options(snes_game_opts, snes_game_opt_count);", "    snes_rt_register_audio(-1);"};
    std::size_t at = 0;
    while (at < none.size()) {
        const std::size_t end = none.find('\n', at);
        const std::string line = none.substr(at, end - at);
        at = end + 1;
        EXPECT_TRUE(line.empty() || line.starts_with("/*") || line.starts_with("#include ") ||
                    (line.starts_with("    {0x") && line.ends_with("},")) || fixed.count(line))
            << line;
    }
}

TEST(WholeRom, RootWidths) {
    // Each root once with the widths it was read with, the first of a
    // repeated one; a function that is no root is not listed.
    const std::vector<discover::Root> roots = {{0x008000, Flags::RESET},
                                               {0x008100, Flags{true, false}},
                                               {0x008200, Flags{false, false}},
                                               {0x008100, Flags{false, true}}};
    EmitFixture fx({{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x60}}, {0x008100, {0x40}}, {0x008200, {0x40}}},
                   roots);
    const std::string entry = full_emitter(fx, {}).generate_all().entry;
    EXPECT_NE(entry.find("int snes_root_widths(uint32_t addr) {\n"
                         "    switch (addr & 0xFFFFFF) {\n"
                         "    case 0x008000: return 0x30;\n"
                         "    case 0x008100: return 0x20;\n"
                         "    case 0x008200: return 0x00;\n"
                         "    default: return -1;\n"
                         "    }\n"
                         "}\n"),
              std::string::npos)
        << entry;
}

TEST(WholeRom, ReplacedFunctionIsNoStub) {
    // Its body jumps to a not-code address and cannot be translated, but it is
    // never translated.
    config::Config cfg;
    cfg.not_code.insert(0x009000);
    cfg.hooks = {config::Hook{0x008000, config::HookKind::Replace, "my_version", config::HookReturn::Rts, {}}};
    EmitFixture fx({{0x008000, {0x4C, 0x00, 0x90}}}, roots8({0x008000}), cfg);
    const FullOutput out = full_emitter(fx, cfg).generate_all();
    EXPECT_TRUE(out.unsupported.empty());
    EXPECT_NE(out.banks.at(0).find("    my_version(c);\n"), std::string::npos);
    EXPECT_NE(out.header.find("\nvoid my_version(Cpu *c);\n\nint snes_call_entry"), std::string::npos) << out.header;

    // Without the hook the same function is a stub of the not-code cause.
    config::Config bare;
    bare.not_code.insert(0x009000);
    EmitFixture unhooked({{0x008000, {0x4C, 0x00, 0x90}}}, roots8({0x008000}), bare);
    const FullOutput stub = full_emitter(unhooked, bare).generate_all();
    ASSERT_EQ(stub.unsupported.size(), 1u);
    EXPECT_EQ(stub.unsupported[0].cause, Cause::NotCode);
}

TEST(WholeRom, CallsOfCodeThatWasNotDecoded) {
    // JSL $7E1000 (code in RAM) and JSR $9000 (declared not code): both are
    // declared for the calls, and neither is defined.
    config::Config cfg;
    cfg.not_code.insert(0x009000);
    EmitFixture fx({{0x008000, {0x22, 0x00, 0x10, 0x7E, 0x20, 0x00, 0x90, 0x60}}}, roots8({0x008000}), cfg);
    const FullOutput out = full_emitter(fx, cfg).generate_all();
    EXPECT_TRUE(out.unsupported.empty());
    EXPECT_EQ(out.undefined, (std::vector<std::uint32_t>{0x009000, 0x7E1000}));
    EXPECT_NE(out.header.find("void f_00_8000(Cpu *c);\nvoid f_00_9000(Cpu *c);\nvoid f_7E_1000(Cpu *c);\n"),
              std::string::npos)
        << out.header;
    EXPECT_EQ(out.banks.size(), 1u);
}

TEST(WholeRom, NoFunctions) {
    // The only root lies in RAM: nothing is decoded.
    EmitFixture fx({}, roots8({0x7E0000}));
    const FullOutput out = full_emitter(fx, {}).generate_all();
    EXPECT_EQ(out.functions, 0u);
    EXPECT_TRUE(out.banks.empty());
    EXPECT_TRUE(out.unsupported.empty());
    EXPECT_EQ(out.header,
              "/* Generated by ostrel from the ROM: do not commit or distribute. */\n#include \"snes_rt.h\"\n\n\n"
              "int snes_call_entry(Cpu *c, uint32_t addr);\nint snes_root_widths(uint32_t addr);\n");
    EXPECT_NE(out.entry.find("} snes_entries[] = {\n    {0xFFFFFFFF, 0}\n};\n"), std::string::npos) << out.entry;
}

// ---- one function and its callees ----

std::string one(const EmitFixture& fx, std::uint32_t entry, std::size_t depth) {
    auto e = fx.emitter();
    if (!e) return "set-up error: " + e.error();
    auto text = e->generate(entry, depth);
    return text ? *text : "error: " + text.error();
}

TEST(OneFunction, DepthBoundsTheLevels) {
    // 8000 calls 8010, which calls 8020.
    EmitFixture fx({{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x20, 0x20, 0x80, 0x60}}, {0x008020, {0x60}}},
                   roots8({0x008000}));
    const Emitter e = fx.emitter().value();
    auto text_of = [&](std::uint32_t a) { return fmt::format("\n{}", e.function(a).value().text); };
    const std::string head =
        "/* Generated by ostrel from the ROM: do not commit or distribute. */\n#include \"snes_rt.h\"\n\n";
    EXPECT_EQ(one(fx, 0x008000, 0), head + "void f_00_8000(Cpu *c);\nvoid f_00_8010(Cpu *c);\n" + text_of(0x008000));
    EXPECT_EQ(one(fx, 0x008000, 1), head + "void f_00_8000(Cpu *c);\nvoid f_00_8010(Cpu *c);\nvoid f_00_8020(Cpu *c);\n" +
                                        text_of(0x008000) + text_of(0x008010));
    EXPECT_EQ(one(fx, 0x008000, 2), head + "void f_00_8000(Cpu *c);\nvoid f_00_8010(Cpu *c);\nvoid f_00_8020(Cpu *c);\n" +
                                        text_of(0x008000) + text_of(0x008010) + text_of(0x008020));
    EXPECT_EQ(one(fx, 0x008010, 5), head + "void f_00_8010(Cpu *c);\nvoid f_00_8020(Cpu *c);\n" + text_of(0x008010) +
                                        text_of(0x008020));
}

TEST(OneFunction, EntriesAndFailures) {
    // 8000: NOP ; RTS. 8001 is an instruction but no function entry.
    EmitFixture nop({{0x008000, {0xEA, 0x60}}}, roots8({0x008000}));
    EXPECT_EQ(one(nop, 0x008001, 1), "error: 00:8001 is not the entry of a function");

    // 8000 calls itself and 8010; 8010 calls 8000 back: each defined once.
    EmitFixture loop({{0x008000, {0x20, 0x00, 0x80, 0x20, 0x10, 0x80, 0x60}}, {0x008010, {0x20, 0x00, 0x80, 0x60}}},
                     roots8({0x008000}));
    const std::string both = one(loop, 0x008000, 9);
    EXPECT_EQ(occurrences(both, "void f_00_8000(Cpu *c) {"), 1u);
    EXPECT_EQ(occurrences(both, "void f_00_8010(Cpu *c) {"), 1u);

    // A callee that cannot be translated is declared and left out; the same
    // function asked for itself fails.
    EmitFixture bad({{0x008000, {0x20, 0x10, 0x80, 0x60}}, {0x008010, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0x12, 0x60}}},
                    roots8({0x008000}));
    const std::string caller = one(bad, 0x008000, 1);
    EXPECT_NE(caller.find("void f_00_8010(Cpu *c);\n"), std::string::npos) << caller;
    EXPECT_EQ(caller.find("void f_00_8010(Cpu *c) {"), std::string::npos) << caller;
    EXPECT_TRUE(one(bad, 0x008010, 1).starts_with("error: 00:8014 is reached with different register widths"));
}

TEST(OneFunction, HookPrototypesOfTheWholeProfile) {
    config::Config cfg;
    cfg.hooks = {config::Hook{0x009000, config::HookKind::Before, "far_away", {}, {}},
                 config::Hook{0x009001, config::HookKind::Guard, "check", config::HookReturn::Rts, {}}};
    EmitFixture fx({{0x008000, {0x60}}, {0x009000, {0xEA, 0x60}}}, roots8({0x008000, 0x009000}), cfg);
    EXPECT_EQ(one(fx, 0x008000, 1),
              "/* Generated by ostrel from the ROM: do not commit or distribute. */\n#include \"snes_rt.h\"\n\n"
              "void f_00_8000(Cpu *c);\nint check(Cpu *c);\nvoid far_away(Cpu *c);\n\n" +
                  fx.emitter().value().function(0x008000).value().text);
}

}  // namespace
}  // namespace ostrel
