/* The inline helpers of snes_rt.h against a flat 16 MiB bus that logs every
   access. Built with every C compiler the generated code must accept; built
   with SNES_RT_TICK, SNES_RT_CHECKS and SNES_RT_TRACE so the prologue is
   exercised too. Prints each failing check and exits non-zero on any. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "snes_rt.h"
#include "c_check.h"

/* Flat 16 MiB memory indexed directly by 24-bit address; allocated zeroed in main, and read and
   written directly by tests to set up or inspect bytes without logging. */
static uint8_t *mem;

/* One logged bus access: the address, 1 for a write or 0 for a read, and the byte moved. */
typedef struct {
    uint32_t addr;
    int write;
    uint8_t value;
} Access;

/* Only the first 64 accesses after a clear are stored, which is enough for the order checks;
   naccess keeps counting beyond that. */
static Access accesses[64];
static int naccess;

/* Past 64 entries nothing is stored but the count still rises, so a 65536-byte block move can be
   checked as 2 * 65536 accesses. */
static void log_access(uint32_t addr, int write, uint8_t value) {
    if (naccess < 64) {
        accesses[naccess].addr = addr;
        accesses[naccess].write = write;
        accesses[naccess].value = value;
    }
    naccess++;
}

/* Any address above 24 bits ends the run at once, so a helper that fails to wrap is reported
   instead of indexing past mem. */
uint8_t bus_read8(uint32_t addr) {
    if (addr > 0xFFFFFF) {
        printf("bus_read8 outside 24 bits: %08X\n", (unsigned)addr);
        exit(1);
    }
    log_access(addr, 0, mem[addr]);
    return mem[addr];
}

/* The write is logged before memory changes, with the value written. */
void bus_write8(uint32_t addr, uint8_t value) {
    if (addr > 0xFFFFFF) {
        printf("bus_write8 outside 24 bits: %08X\n", (unsigned)addr);
        exit(1);
    }
    log_access(addr, 1, value);
    mem[addr] = value;
}

/* polls counts rt_clock_work calls and mismatches counts rt_flag_mismatch calls; tests zero them
   before the step they measure, since reset leaves them alone. */
static int polls, mismatches;
static uint32_t mismatch_addr;
/* After rt_check_flags runs, test_flags expects this to hold the block address it was given. */
uint32_t rt_block;

/* The clock has work at every tick, so each tick comes here. */
uint32_t rt_clock, rt_clock_due;
/* Counting calls lets the tests see how many ticks a helper made, such as one per 256 bytes of a
   block move. */
void rt_clock_work(Cpu *c) {
    (void)c;
    polls++;
}

/* Keeps a running count and only the most recent address. */
void rt_flag_mismatch(Cpu *c, uint32_t addr) {
    (void)c;
    mismatches++;
    mismatch_addr = addr;
}

/* Zeroes the whole Cpu, then sets S to the top of page 1 and ret to RT_NO_RET, and empties the
   access log; mem is left as earlier tests wrote it. */
static void reset(Cpu *c) {
    memset(c, 0, sizeof *c);
    c->s = 0x01FF;
    c->ret = RT_NO_RET;
    naccess = 0;
}

/* ---- ADC and SBC ---- */

typedef struct {
    /* sbc picks SBC over ADC, bits is 8 or 16, dec is decimal mode, carry is the carry in, a and v
       are the operands, result and c are the expected A and carry out. */
    const char *name;
    int sbc, bits, dec, carry;
    unsigned a, v;
    unsigned result;
    int c;
    int v_flag; /* -1: not checked */
} ArithCase;

/* In decimal, 58 + 46 + carry is 105, so A becomes 05 with carry set; with carry clear as borrow,
   32 - 02 - 1 gives 29 and carry set since nothing was borrowed out. */
static const ArithCase arith[] = {
    {"dec adc 09+01", 0, 8, 1, 0, 0x09, 0x01, 0x10, 0, -1},
    {"dec adc 99+01", 0, 8, 1, 0, 0x99, 0x01, 0x00, 1, -1},
    {"dec adc 58+46+c", 0, 8, 1, 1, 0x58, 0x46, 0x05, 1, -1},
    {"dec adc 16 9999+0001", 0, 16, 1, 0, 0x9999, 0x0001, 0x0000, 1, -1},
    {"dec adc 16 1234+4321+c", 0, 16, 1, 1, 0x1234, 0x4321, 0x5556, 0, -1},
    {"dec adc 79+00+c overflow", 0, 8, 1, 1, 0x79, 0x00, 0x80, 0, 1},
    {"dec sbc 00-01", 1, 8, 1, 1, 0x00, 0x01, 0x99, 0, -1},
    {"dec sbc 46-12", 1, 8, 1, 1, 0x46, 0x12, 0x34, 1, -1},
    {"dec sbc 40-13", 1, 8, 1, 1, 0x40, 0x13, 0x27, 1, -1},
    {"dec sbc 16 0000-0001", 1, 16, 1, 1, 0x0000, 0x0001, 0x9999, 0, -1},
    {"dec sbc 16 1000-0001", 1, 16, 1, 1, 0x1000, 0x0001, 0x0999, 1, -1},
    {"dec sbc 32-02 borrow", 1, 8, 1, 0, 0x32, 0x02, 0x29, 1, -1},
    {"bin adc 7F+01", 0, 8, 0, 0, 0x7F, 0x01, 0x80, 0, 1},
    {"bin adc FF+01", 0, 8, 0, 0, 0xFF, 0x01, 0x00, 1, 0},
    {"bin adc 16 7FFF+0000+c", 0, 16, 0, 1, 0x7FFF, 0x0000, 0x8000, 0, 1},
    {"bin adc 16 FFFF+FFFF", 0, 16, 0, 0, 0xFFFF, 0xFFFF, 0xFFFE, 1, 0},
    {"bin sbc 80-01", 1, 8, 0, 1, 0x80, 0x01, 0x7F, 1, 1},
    {"bin sbc 00-01", 1, 8, 0, 1, 0x00, 0x01, 0xFF, 0, 0},
    {"bin sbc 16 8000-0001", 1, 16, 0, 1, 0x8000, 0x0001, 0x7FFF, 1, 1},
    {"bin sbc 05-03 borrow", 1, 8, 0, 0, 0x05, 0x03, 0x01, 1, 0},
};

static void test_arith(void) {
    size_t i;
    for (i = 0; i < sizeof arith / sizeof arith[0]; i++) {
        const ArithCase *t = &arith[i];
        Cpu c;
        reset(&c);
        c.a = (uint16_t)(0xAB00 | t->a);
        if (t->bits == 16) c.a = (uint16_t)t->a;
        c.dec = (uint8_t)t->dec;
        c.c = (uint8_t)t->carry;
        if (t->bits == 8) {
            if (t->sbc) rt_sbc8(&c, (uint8_t)t->v); else rt_adc8(&c, (uint8_t)t->v);
            CHECK(t->name, c.a & 0xFF, t->result);
            CHECK(t->name, c.a >> 8, 0xAB);
            CHECK(t->name, c.n, (t->result >> 7) & 1);
        } else {
            if (t->sbc) rt_sbc16(&c, (uint16_t)t->v); else rt_adc16(&c, (uint16_t)t->v);
            CHECK(t->name, c.a, t->result);
            CHECK(t->name, c.n, (t->result >> 15) & 1);
        }
        CHECK(t->name, c.c, t->c);
        CHECK(t->name, c.z, t->result == 0);
        /* V is compared only where the table gives 0 or 1. */
        if (t->v_flag >= 0) CHECK(t->name, c.v, t->v_flag);
    }
}

/* ---- loads, BIT and compares ---- */

static void test_loads(void) {
    Cpu c;
    reset(&c);
    c.a = 0x1234;
    rt_lda8(&c, 0x56);
    CHECK("lda8 keeps B", c.a, 0x1256);
    c.x = 0x1234;
    rt_ldx8(&c, 0x56);
    CHECK("ldx8 clears the high byte", c.x, 0x0056);
    rt_ldy16(&c, 0x8000);
    CHECK("ldy16", c.y, 0x8000);
    CHECK("ldy16 n", c.n, 1);
    CHECK("ldy16 z", c.z, 0);
    /* F0 AND 0F is 00, so Z is set while the high byte 12 stays. */
    c.a = 0x12F0;
    rt_and8(&c, 0x0F);
    CHECK("and8 result", c.a, 0x1200);
    CHECK("and8 z", c.z, 1);
    c.a = 0x0F0F;
    rt_eor16(&c, 0xFFFF);
    CHECK("eor16", c.a, 0xF0F0);
    CHECK("eor16 n", c.n, 1);

    reset(&c);
    c.a = 0x0001;
    c.n = 1;
    c.v = 1;
    /* A's low byte 01 AND 80 is 0, so Z is set; immediate BIT must leave N and V as they were. */
    rt_bit_imm8(&c, 0x80);
    CHECK("bit #imm z", c.z, 1);
    CHECK("bit #imm keeps n", c.n, 1);
    CHECK("bit #imm keeps v", c.v, 1);
    c.n = 0;
    c.v = 0;
    rt_bit_imm16(&c, 0x0100);
    CHECK("bit #imm16 keeps n", c.n, 0);
    CHECK("bit #imm16 z", c.z, 1);
    /* 01 AND C1 is 01, so Z clears, while N and V come from bits 7 and 6 of C1. */
    rt_bit8(&c, 0xC1);
    CHECK("bit n from the operand", c.n, 1);
    CHECK("bit v from the operand", c.v, 1);
    CHECK("bit z from the result", c.z, 0);
    /* 0001 AND 4000 is 0, so Z is set; N takes bit 15 (0) and V bit 14 (1) of the operand. */
    rt_bit16(&c, 0x4000);
    CHECK("bit16 n", c.n, 0);
    CHECK("bit16 v", c.v, 1);
    CHECK("bit16 z", c.z, 1);

    /* 10 minus 20 borrows, giving F0: carry clear and N set. */
    rt_cmp8(&c, 0x10, 0x20);
    CHECK("cmp8 borrow", c.c, 0);
    CHECK("cmp8 n", c.n, 1);
    rt_cmp16(&c, 0x8000, 0x8000);
    CHECK("cmp16 equal c", c.c, 1);
    CHECK("cmp16 equal z", c.z, 1);
}

/* ---- status register and modes ---- */

static void test_flags(void) {
    Cpu c;
    reset(&c);
    c.e = 1;
    c.m = 0;
    c.xf = 0;
    c.x = 0x1234;
    /* In emulation, P bits 5 and 4 do not reach m and xf, so X keeps its high byte. */
    rt_set_p(&c, 0x30);
    CHECK("set_p in emulation keeps m", c.m, 0);
    CHECK("set_p in emulation keeps xf", c.xf, 0);
    CHECK("set_p in emulation keeps x", c.x, 0x1234);

    reset(&c);
    c.x = 0x1234;
    c.y = 0xABCD;
    /* DF has bit 5 clear and bit 4 set, so m becomes 0 and xf 1, which drops the high bytes of X
       and Y. */
    rt_set_p(&c, 0xDF);
    CHECK("set_p native m", c.m, 0);
    CHECK("set_p native xf", c.xf, 1);
    CHECK("set_p x high byte", c.x, 0x34);
    CHECK("set_p y high byte", c.y, 0xCD);
    CHECK("get_p", rt_get_p(&c), 0xDF);

    /* DF with bits 5 and 4 cleared is CF; SEP 21 then gives CF | 21 = EF. */
    rt_rep(&c, 0x30);
    CHECK("rep m", c.m, 0);
    CHECK("rep xf", c.xf, 0);
    CHECK("rep keeps the rest", rt_get_p(&c), 0xCF);
    rt_sep(&c, 0x21);
    CHECK("sep", rt_get_p(&c), 0xEF);

    {
        /* REP and SEP are P cleared or set through rt_set_p: every mask
           from every P, in both modes, with high bytes in X and Y even
           where X is 8-bit (as after an interrupt's entry). */
        int e, p, mask, bad = 0;
        /* 2 modes × 256 P values × 256 masks × 2 instructions, 262144 comparisons. */
        for (e = 0; e <= 1; e++)
            for (p = 0; p <= 0xFF; p++)
                for (mask = 0; mask <= 0xFF; mask++) {
                    int sep;
                    for (sep = 0; sep <= 1; sep++) {
                        Cpu got, want;
                        reset(&got);
                        got.e = (uint8_t)e;
                        got.m = got.xf = 1;
                        rt_set_p(&got, (uint8_t)p);
                        /* X and Y are set after rt_set_p so they carry high bytes even when xf is
                           already 1. */
                        got.x = 0x1234;
                        got.y = 0x5678;
                        want = got;
                        if (sep) {
                            rt_sep(&got, (uint8_t)mask);
                            rt_set_p(&want, (uint8_t)(rt_get_p(&want) | mask));
                        } else {
                            rt_rep(&got, (uint8_t)mask);
                            rt_set_p(&want, (uint8_t)(rt_get_p(&want) & ~mask));
                        }
                        /* The whole Cpu is compared byte for byte; every difference is counted but
                           only the first four are printed. */
                        if (memcmp(&got, &want, sizeof got) != 0 && bad++ < 4)
                            printf("%s #$%02X from P %02X, e %d differs from rt_set_p\n", sep ? "sep" : "rep",
                                   (unsigned)mask, (unsigned)p, e);
                    }
                }
        CHECK("rep and sep agree with rt_set_p", bad, 0);
    }

    reset(&c);
    c.s = 0x1FF0;
    c.x = 0x1234;
    c.y = 0x5678;
    c.c = 1;
    c.m = 0;
    c.xf = 0;
    /* XCE swaps carry and e: with carry 1 the CPU enters emulation, S is forced into page 1 (1FF0
       to 01F0), m and xf are set and X and Y lose their high bytes. */
    rt_xce(&c);
    CHECK("xce into emulation: e", c.e, 1);
    CHECK("xce into emulation: old e to c", c.c, 0);
    CHECK("xce into emulation: s", c.s, 0x01F0);
    CHECK("xce into emulation: m", c.m, 1);
    CHECK("xce into emulation: xf", c.xf, 1);
    CHECK("xce into emulation: x", c.x, 0x34);
    CHECK("xce into emulation: y", c.y, 0x78);
    c.c = 0;
    /* Back to native, carry takes the old e of 1, while m and S keep their emulation values. */
    rt_xce(&c);
    CHECK("xce out of emulation: e", c.e, 0);
    CHECK("xce out of emulation: c", c.c, 1);
    CHECK("xce out of emulation: m stays", c.m, 1);
    CHECK("xce out of emulation: s stays", c.s, 0x01F0);

    reset(&c);
    c.m = 1;
    c.xf = 0;
    polls = 0;
    mismatches = 0;
    rt_tick(&c);
    CHECK("tick polls", polls, 1);
    /* The last two arguments are the expected m and xf; as the cases show, 2 leaves that flag
       unchecked, and a disagreement reports the address given. */
    rt_check_flags(&c, 0x008000, 1, 0);
    CHECK("check_flags agrees", mismatches, 0);
    CHECK("check_flags traces", rt_block, 0x008000);
    rt_check_flags(&c, 0x008010, 2, 1);
    CHECK("check_flags differs in x", mismatches, 1);
    CHECK("check_flags differs at", mismatch_addr, 0x008010);
    rt_check_flags(&c, 0x008020, 0, 2);
    CHECK("check_flags differs in m", mismatches, 2);
    rt_check_flags(&c, 0x008030, 2, 2);
    CHECK("check_flags unchecked", mismatches, 2);
}

/* ---- stack and the RTI frame ---- */

static void test_stack(void) {
    Cpu c;
    reset(&c);
    c.e = 1;
    /* In emulation a push at 0100 writes there and S becomes 00FF. */
    c.s = 0x0100;
    rt_push8(&c, 0x42);
    CHECK("push at 0100 writes there", mem[0x0100], 0x42);
    CHECK("push at 0100 leaves the page", c.s, 0x00FF);

    reset(&c);
    /* In native mode S wraps within bank 0: the high byte goes to 000000, the low byte to 00FFFF
       and S ends at FFFE. */
    c.s = 0x0000;
    rt_push16(&c, 0xBEEF);
    CHECK("push16 wraps s", c.s, 0xFFFE);
    CHECK("push16 high byte first", accesses[0].addr, 0x000000);
    CHECK("push16 high byte first", accesses[0].value, 0xBE);
    CHECK("push16 low byte in bank 0", accesses[1].addr, 0x00FFFF);
    CHECK("push16 low byte", accesses[1].value, 0xEF);
    /* The log is cleared so the pull's reads are entries 0 and 1. */
    naccess = 0;
    CHECK("pull16", rt_pull16(&c), 0xBEEF);
    CHECK("pull16 restores s", c.s, 0x0000);
    CHECK("pull16 low byte first", accesses[0].addr, 0x00FFFF);
    CHECK("pull16 then high byte", accesses[1].addr, 0x000000);

    /* RTI frames: native pulls P, the address and the bank. */
    reset(&c);
    /* Native frame: P 30 at 01F1, address 1234 at 01F2-01F3, bank 7E at 01F4, four bytes in all; P
       30 sets xf, which cuts X to 34. */
    c.s = 0x01F0;
    mem[0x01F1] = 0x30;
    mem[0x01F2] = 0x34;
    mem[0x01F3] = 0x12;
    mem[0x01F4] = 0x7E;
    c.ret = 0x1234;
    c.x = 0x1234;
    rt_rti_pop(&c);
    CHECK("rti native size", c.s, 0x01F4);
    CHECK("rti ret", c.ret, RT_NO_RET);
    CHECK("rti m", c.m, 1);
    CHECK("rti x high byte", c.x, 0x34);
    reset(&c);
    c.e = 1;
    c.m = 1;
    c.xf = 1;
    c.s = 0x01F0;
    /* An emulation frame is three bytes; P 01 sets carry while m stays 1. */
    mem[0x01F1] = 0x01;
    rt_rti_pop(&c);
    CHECK("rti emulation size", c.s, 0x01F3);
    CHECK("rti emulation carry", c.c, 1);
    CHECK("rti emulation keeps m", c.m, 1);
}

/* ---- bus widths ---- */

static void test_bus(void) {
    naccess = 0;
    mem[0x7EFFFF] = 0x34;
    mem[0x7F0000] = 0x12;
    /* Low byte first from 7EFFFF, then 7F0000 in the next bank: 34 | 12 << 8 = 1234. */
    CHECK("read16 carries into the next bank", bus_read16(0x7EFFFF), 0x1234);
    CHECK("read16 first byte", accesses[0].addr, 0x7EFFFF);
    CHECK("read16 second byte", accesses[1].addr, 0x7F0000);

    naccess = 0;
    mem[0x00FFFF] = 0x78;
    mem[0x000000] = 0x56;
    CHECK("read16_b0 wraps in bank 0", bus_read16_b0(0xFFFF), 0x5678);
    CHECK("read16_b0 first byte", accesses[0].addr, 0x00FFFF);
    CHECK("read16_b0 second byte", accesses[1].addr, 0x000000);

    naccess = 0;
    mem[0x000001] = 0x9A;
    /* Bytes at 00FFFF, 000000 and 000001 give 78, 56 and 9A, hence 9A5678. */
    CHECK("read24_b0 wraps in bank 0", bus_read24_b0(0xFFFF), 0x9A5678);

    naccess = 0;
    bus_write16(0xFFFFFF, 0xCAFE);
    CHECK("write16 low byte first", accesses[0].addr, 0xFFFFFF);
    CHECK("write16 low byte", accesses[0].value, 0xFE);
    CHECK("write16 wraps at 24 bits", accesses[1].addr, 0x000000);
    naccess = 0;
    /* The bank 12 is dropped, so the writes go to 00FFFF and then wrap to 000000. */
    bus_write16_b0(0x12FFFF, 0xCAFE);
    CHECK("write16_b0 cut to bank 0", accesses[0].addr, 0x00FFFF);
    CHECK("write16_b0 wraps in bank 0", accesses[1].addr, 0x000000);
    CHECK("write16_b0 high byte", accesses[1].value, 0xCA);

    naccess = 0;
    mem[0x7E0010] = 0x77;
    /* The offset wraps at 128 KiB: 20010 reaches 7E0010, and 1FFFF reaches 7FFFFF. */
    CHECK("wram_read8 by offset", wram_read8(0x20010), 0x77);
    wram_write8(0x1FFFF, 0x55);
    CHECK("wram_write8 top", mem[0x7FFFFF], 0x55);
}

/* ---- read-modify-write ---- */

typedef struct {
    /* Exactly one of f8 or f16 is set, matching bits; a is the accumulator, which must come back
       unchanged. */
    const char *name;
    int bits;
    uint8_t (*f8)(Cpu *, uint8_t);
    uint16_t (*f16)(Cpu *, uint16_t);
    unsigned a, in;
    int carry;
    unsigned out;
    int c, z, n; /* -1: must stay as before */
} RmwCase;

/* tsb8: 10 OR 01 is 11, and 01 AND 10 is 0, so Z is set; trb8: 3C without 0F bits is 30, and 0F
   AND 3C is nonzero, so Z clears. */
static const RmwCase rmw[] = {
    {"asl8", 8, rt_asl8, 0, 0, 0x81, 0, 0x02, 1, 0, 0},
    {"asl16", 16, 0, rt_asl16, 0, 0x4000, 0, 0x8000, 0, 0, 1},
    {"lsr8", 8, rt_lsr8, 0, 0, 0x01, 0, 0x00, 1, 1, 0},
    {"rol8 carry in", 8, rt_rol8, 0, 0, 0x80, 1, 0x01, 1, 0, 0},
    {"rol16", 16, 0, rt_rol16, 0, 0x8000, 0, 0x0000, 1, 1, 0},
    {"ror8 carry in", 8, rt_ror8, 0, 0, 0x01, 1, 0x80, 1, 0, 1},
    {"ror16 carry in", 16, 0, rt_ror16, 0, 0x0002, 1, 0x8001, 0, 0, 1},
    {"inc8 wraps", 8, rt_inc8, 0, 0, 0xFF, 1, 0x00, -1, 1, 0},
    {"dec16 wraps", 16, 0, rt_dec16, 0, 0x0000, 0, 0xFFFF, -1, 0, 1},
    {"tsb8", 8, rt_tsb8, 0, 0x1201, 0x10, 0, 0x11, -1, 1, -1},
    {"tsb16", 16, 0, rt_tsb16, 0x0101, 0x0100, 0, 0x0101, -1, 0, -1},
    {"trb8", 8, rt_trb8, 0, 0xFF0F, 0x3C, 0, 0x30, -1, 0, -1},
    {"trb16", 16, 0, rt_trb16, 0xFF00, 0x00FF, 0, 0x00FF, -1, 1, -1},
};

static void test_rmw(void) {
    size_t i;
    for (i = 0; i < sizeof rmw / sizeof rmw[0]; i++) {
        const RmwCase *t = &rmw[i];
        Cpu c;
        unsigned out;
        reset(&c);
        c.a = (uint16_t)t->a;
        c.c = (uint8_t)t->carry;
        /* Z and N start at 1 so cases marked -1 for n prove N was left alone; Z is checked in
           every case. */
        c.z = 1;
        c.n = 1;
        out = t->bits == 8 ? t->f8(&c, (uint8_t)t->in) : t->f16(&c, (uint16_t)t->in);
        CHECK(t->name, out, t->out);
        /* A -1 in c means carry must keep its input value. */
        CHECK(t->name, c.c, t->c >= 0 ? t->c : t->carry);
        CHECK(t->name, c.z, t->z);
        CHECK(t->name, c.n, t->n >= 0 ? t->n : 1);
        CHECK(t->name, c.a, t->a);
    }
}

/* ---- MVN and MVP ---- */

static void test_block_move(void) {
    Cpu c;
    reset(&c);
    c.a = 0;
    c.x = 0x10;
    c.y = 0x20;
    c.xf = 0;
    mem[0x7E0010] = 0xAA;
    mem[0x7F0020] = 0;
    mem[0x7F0021] = 0;
    polls = 0;
    /* The arguments are destination bank, source bank and step; A = 0 moves one byte from 7E0010
       to 7F0020 and leaves the destination bank in DB. */
    rt_block_move(&c, 0x7F, 0x7E, 1);
    CHECK("mvn A=0 moves one byte", mem[0x7F0020], 0xAA);
    CHECK("mvn of one byte: no tick", polls, 0);
    CHECK("mvn A=0 moves only one", mem[0x7F0021], 0);
    CHECK("mvn A ends at FFFF", c.a, 0xFFFF);
    CHECK("mvn x", c.x, 0x11);
    CHECK("mvn y", c.y, 0x21);
    CHECK("mvn db", c.db, 0x7F);

    reset(&c);
    c.a = 2;
    c.x = 0xFF;
    c.y = 0xFE;
    c.xf = 1;
    mem[0x0100FF] = 1;
    mem[0x010000] = 2;
    mem[0x010001] = 3;
    /* With 8-bit indexes, A = 2 moves three bytes, six accesses; X runs FF, 00, 01, 02 and Y runs
       FE, FF, 00, 01, each wrapping at 8 bits. */
    rt_block_move(&c, 0x02, 0x01, 1);
    CHECK("mvn 8-bit index: count", naccess, 6);
    CHECK("mvn 8-bit index: first", mem[0x0200FE], 1);
    CHECK("mvn 8-bit index: x wraps", mem[0x0200FF], 2);
    CHECK("mvn 8-bit index: y wraps", mem[0x020000], 3);
    CHECK("mvn 8-bit index: x", c.x, 0x02);
    CHECK("mvn 8-bit index: y", c.y, 0x01);

    reset(&c);
    c.a = 1;
    c.x = 0x0001;
    c.y = 0x0000;
    c.xf = 0;
    mem[0x030001] = 0x11;
    mem[0x030000] = 0x22;
    /* Step -1 moves two bytes downward; Y wraps from 0000 to FFFF within bank 04, ending at FFFE. */
    rt_block_move(&c, 0x04, 0x03, -1);
    CHECK("mvp first byte", mem[0x040000], 0x11);
    CHECK("mvp wraps y", mem[0x04FFFF], 0x22);
    CHECK("mvp x", c.x, 0xFFFF);
    CHECK("mvp y", c.y, 0xFFFE);
    CHECK("mvp a", c.a, 0xFFFF);

    /* A = FFFF moves the whole 64 KiB. */
    reset(&c);
    c.a = 0xFFFF;
    c.xf = 0;
    polls = 0;
    /* From X = 0, 65536 increments bring X back to 0. */
    rt_block_move(&c, 0x06, 0x05, 1);
    CHECK("mvn 65536 bytes", naccess, 2 * 65536);
    CHECK("mvn 65536 bytes: x back", c.x, 0);
    /* A loop of such moves reaches the frame limit in bounded time. */
    CHECK("mvn 65536 bytes: a tick per 256", polls, 256);

    reset(&c);
    c.a = 0x01FE;
    polls = 0;
    rt_block_move(&c, 0x06, 0x05, -1);
    /* 511 bytes give one tick, 65536 give 256 and one byte gives none: a tick per full 256 bytes
       in these cases. */
    CHECK("mvp of 511 bytes: one tick", polls, 1);
}

int main(void) {
    mem = calloc(1, 1u << 24);
    /* Exit code 2 for a failed allocation, apart from the check results. */
    if (!mem) return 2;
    /* A Cpu of any size other than 24 bytes counts as one failure, and the tests still run. */
    if (sizeof(Cpu) != 24) {
        printf("Cpu is %u bytes\n", (unsigned)sizeof(Cpu));
        failures++;
    }
    test_arith();
    test_loads();
    test_flags();
    test_stack();
    test_bus();
    test_rmw();
    test_block_move();
    free(mem);
    return check_result();
}
