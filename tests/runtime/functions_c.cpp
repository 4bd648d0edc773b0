// Writes a C program made of whole generated functions: a small game of
// scenarios, one per bank, goes through discovery, the graph and the
// emitter with its hooks, and the program runs each scenario's functions
// against a flat memory and checks what they did. The C compilers build it
// with width checks and the tick on, and run it on a thread with a 1 MiB
// stack, so a jump between functions that grows the native stack fails.
//   functions_c <out.c>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codegen.hpp"
#include "emit_fixture.hpp"

namespace {

using namespace ostrel;
using test::Code;

config::Hook hook(std::uint32_t addr, config::HookKind kind, std::string call,
                  std::optional<config::HookReturn> ret = std::nullopt, std::optional<std::uint32_t> to = std::nullopt) {
    return config::Hook{addr, kind, std::move(call), ret, to};
}

constexpr auto BEFORE = config::HookKind::Before, AFTER = config::HookKind::After,
               REPLACE = config::HookKind::Replace, GUARD = config::HookKind::Guard;

// The scenarios' code; the program's checks below name these addresses.
const std::vector<Code> CODE = {
    // 01: SEP #$20 ; BEQ $8006 ; REP #$20 ; 8006: INC $0200 ; RTS (the
    // block at 8006 in a copy per M width).
    {0x018000, {0xE2, 0x20, 0xF0, 0x02, 0xC2, 0x20, 0xEE, 0x00, 0x02, 0x60}},
    // 02: SEP #$20 ; JSR $8030 ; REP #$20 ; JSR $8030 ; RTS, and 8030:
    // INC $0200 ; RTS (entered with either M width).
    {0x028000, {0xE2, 0x20, 0x20, 0x30, 0x80, 0xC2, 0x20, 0x20, 0x30, 0x80, 0x60}},
    {0x028030, {0xEE, 0x00, 0x02, 0x60}},
    // 03: JSR $8020 ; SEP #$30 ; LDA #$12 ; RTS, and 8020: LDA $10 ;
    // BEQ $8026 ; REP #$30 ; 8026: RTS (returns with M8 X8 or M16 X16).
    {0x038000, {0x20, 0x20, 0x80, 0xE2, 0x30, 0xA9, 0x12, 0x60}},
    {0x038020, {0xA5, 0x10, 0xF0, 0x02, 0xC2, 0x30, 0x60}},
    // 04: PHP ; REP #$30 ; LDA #$1234 ; STA $20 ; PLP ; LDA #$56 ; STA $22 ;
    // RTS, and 8100: REP #$20 ; JSR $8120 ; LDA #$ABCD ; STA $24 ; RTS with
    // 8120: PHP ; SEP #$30 ; LDA #$77 ; STA $26 ; PLP ; RTS.
    {0x048000, {0x08, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0x85, 0x20, 0x28, 0xA9, 0x56, 0x85, 0x22, 0x60}},
    {0x048100, {0xC2, 0x20, 0x20, 0x20, 0x81, 0xA9, 0xCD, 0xAB, 0x85, 0x24, 0x60}},
    {0x048120, {0x08, 0xE2, 0x30, 0xA9, 0x77, 0x85, 0x26, 0x28, 0x60}},
    // 05: before and after hooks. 8000: LDA #$99 ; STA $30 ; RTS. 8100:
    // LDA $10 ; BEQ $8105 ; RTS ; 8105: RTS. 8200: JMP $8300, and 8300:
    // LDA #$55 ; STA $32 ; RTS.
    {0x058000, {0xA9, 0x99, 0x85, 0x30, 0x60}},
    {0x058100, {0xA5, 0x10, 0xF0, 0x01, 0x60, 0x60}},
    {0x058200, {0x4C, 0x00, 0x83}},
    {0x058300, {0xA9, 0x55, 0x85, 0x32, 0x60}},
    // 06: replace hooks. 8000: JSR $8100 ; LDA #$44 ; STA $34 ; RTS with
    // 8100: LDA #$01 ; STA $35 ; RTS; 8200: JSL $068300 ; LDA #$45 ;
    // STA $37 ; RTS with 8300: RTL.
    {0x068000, {0x20, 0x00, 0x81, 0xA9, 0x44, 0x85, 0x34, 0x60}},
    {0x068100, {0xA9, 0x01, 0x85, 0x35, 0x60}},
    {0x068200, {0x22, 0x00, 0x83, 0x06, 0xA9, 0x45, 0x85, 0x37, 0x60}},
    {0x068300, {0x6B}},
    // 07: guards. 8000: JSR $8100 ; LDA #$44 ; STA $40 ; RTS with 8100:
    // LDA #$01 ; STA $41 ; (guard) LDA #$02 ; STA $42 ; RTS. 8200: LDA $10 ;
    // BEQ $8209 ; (guard, goto 8209) LDA #$03 ; STA $43 ; NOP ; 8209:
    // LDA #$04 ; STA $44 ; RTS. 8300: LDA #$05 ; (guard, goto 8400) STA $45 ;
    // RTS, and 8400: LDA #$06 ; STA $46 ; RTS.
    {0x078000, {0x20, 0x00, 0x81, 0xA9, 0x44, 0x85, 0x40, 0x60}},
    {0x078100, {0xA9, 0x01, 0x85, 0x41, 0xA9, 0x02, 0x85, 0x42, 0x60}},
    {0x078200, {0xA5, 0x10, 0xF0, 0x05, 0xA9, 0x03, 0x85, 0x43, 0xEA, 0xA9, 0x04, 0x85, 0x44, 0x60}},
    {0x078300, {0xA9, 0x05, 0x85, 0x45, 0x60}},
    {0x078400, {0xA9, 0x06, 0x85, 0x46, 0x60}},
    // 08: jumps between functions. 8000: JSR $8100 ; LDA #$33 ; STA $50 ;
    // RTS with 8100: JMP $8200, and 8200: LDA #$44 ; STA $51 ; RTS. 9000:
    // JSR $8810 ; RTS with 8810: LDA #$01 ; STA $52 ; JMP $8800, and 8800:
    // LDA #$22 ; STA $53 ; RTS (an entry above its lowest block).
    {0x088000, {0x20, 0x00, 0x81, 0xA9, 0x33, 0x85, 0x50, 0x60}},
    {0x088100, {0x4C, 0x00, 0x82}},
    {0x088200, {0xA9, 0x44, 0x85, 0x51, 0x60}},
    {0x089000, {0x20, 0x10, 0x88, 0x60}},
    {0x088810, {0xA9, 0x01, 0x85, 0x52, 0x4C, 0x00, 0x88}},
    {0x088800, {0xA9, 0x22, 0x85, 0x53, 0x60}},
    // 09: LDX #$05 ; 8002: DEX ; BNE $8002 ; 8005: RTS, the resume block.
    {0x098000, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x60}},
    // 0A: a main loop through a jump table, 100,000 times. 8000: LDX #$00 ;
    // JMP ($9000,X), the table holding 8100. 8100: REP #$20 ; INC $10 ;
    // BNE $8108 ; INC $12 ; 8108: LDA $10 ; CMP #$86A0 ; BNE $8119 ;
    // LDA $12 ; CMP #$0001 ; BNE $8119 ; SEP #$20 ; RTS ; 8119: SEP #$20 ;
    // JMP $8000.
    {0x0A8000, {0xA2, 0x00, 0x7C, 0x00, 0x90}},
    {0x0A9000, {0x00, 0x81}},
    {0x0A8100, {0xC2, 0x20, 0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x12, 0xA5, 0x10, 0xC9, 0xA0, 0x86, 0xD0, 0x0A,
                0xA5, 0x12, 0xC9, 0x01, 0x00, 0xD0, 0x03, 0xE2, 0x20, 0x60, 0xE2, 0x20, 0x4C, 0x00, 0x80}},
    // 0B: LDA #$01 ; STA $60 ; STP.
    {0x0B8000, {0xA9, 0x01, 0x85, 0x60, 0xDB}},
    // 0C: JSR $8000 ; RTS: a routine that calls itself on every path. It
    // compiles warning-free and is never run (its stack would overflow).
    {0x0C8000, {0x20, 0x00, 0x80, 0x60}},
};

config::Config profile() {
    config::Config c;
    c.hooks = {
        hook(0x058000, BEFORE, "hk_before"),
        hook(0x058000, AFTER, "hk_after"),
        hook(0x058100, AFTER, "hk_count"),
        hook(0x058200, AFTER, "hk_after_jump"),
        hook(0x068100, REPLACE, "hk_rep", config::HookReturn::Rts),
        hook(0x068300, REPLACE, "hk_rep_long", config::HookReturn::Rtl),
        hook(0x078104, GUARD, "g_ret", config::HookReturn::Rts),
        hook(0x078204, GUARD, "g_goto", std::nullopt, 0x078209),
        hook(0x078302, GUARD, "g_far", std::nullopt, 0x078400),
        hook(0x0A8000, BEFORE, "hk_loop"),
    };
    config::Table table;
    table.at = 0x0A9000;
    table.count = 1;
    c.tables[0x0A8002] = table;
    c.resume = 0x098005;
    return c;
}

const char* HARNESS = R"(
uint32_t rt_block;

/* Blocks run, and the lowest native stack address a block started at: the
   clock has work at every tick. */
static unsigned long ticks;
static uintptr_t lowest;
uint32_t rt_clock, rt_clock_due;
void rt_clock_work(Cpu *c) {
    char here;
    (void)c;
    ticks++;
    if ((uintptr_t)&here < lowest) lowest = (uintptr_t)&here;
}
/* A wait loop's turns all run. */
void rt_wait(Cpu *c, uint32_t addr, int bytes) {
    (void)c;
    (void)addr;
    (void)bytes;
}

static int mismatches, unresolved, stops, resumes;
static uint32_t mismatch_at;
void rt_flag_mismatch(Cpu *c, uint32_t addr) { (void)c; mismatches++; mismatch_at = addr; }
void rt_unresolved(Cpu *c, uint32_t site, uint32_t target) { (void)c; (void)site; (void)target; unresolved++; }
void rt_stp(Cpu *c) { (void)c; stops++; }
void rt_brk(Cpu *c) { (void)c; stops++; }
void rt_cop(Cpu *c) { (void)c; stops++; }
void rt_resume(Cpu *c) { (void)c; resumes++; }

/* The game's hooks: they record what they see. */
static int before_saw, after_saw, after_calls, jump_saw, guard_on, guard_calls;
static unsigned long loop_entries;
void hk_before(Cpu *c) { (void)c; before_saw = mem[0x30]; }
void hk_after(Cpu *c) { (void)c; after_saw = mem[0x30]; }
void hk_count(Cpu *c) { (void)c; after_calls++; }
void hk_after_jump(Cpu *c) { (void)c; jump_saw = mem[0x32]; }
void hk_rep(Cpu *c) { c->a = 0x1111; mem[0x36] = 0x66; }
void hk_rep_long(Cpu *c) { (void)c; mem[0x38] = 0x67; }
int g_ret(Cpu *c) { (void)c; guard_calls++; return guard_on; }
int g_goto(Cpu *c) { (void)c; guard_calls++; return guard_on; }
int g_far(Cpu *c) { (void)c; guard_calls++; return guard_on; }
void hk_loop(Cpu *c) { (void)c; loop_entries++; }

static void reset(Cpu *c) {
    flat_reset(c);
    ticks = 0;
    mismatches = unresolved = stops = resumes = 0;
    before_saw = after_saw = jump_saw = -1;
    after_calls = guard_calls = 0;
    guard_on = 0;
}

/* What every scenario leaves: no width mismatch, no unknown target, no stop,
   and the caller's return taken. */
static void clean(const char *what, const Cpu *c) {
    if (mismatches) printf("%s: width mismatch at %06X\n", what, (unsigned)mismatch_at);
    CHECK(what, mismatches, 0);
    CHECK(what, unresolved, 0);
    CHECK(what, stops, 0);
    CHECK(what, c->s, 0x0201);
}
)";

const char* MAIN = R"(
static void run_all(void) {
    Cpu c;

    /* A block in a copy per M width. */
    reset(&c);
    c.z = 1;
    mem[0x0200] = 0xFF;
    rt_call(&c, f_01_8000);
    CHECK("copies, branch taken: 8-bit INC", mem[0x0200], 0x00);
    CHECK("copies, branch taken: no carry", mem[0x0201], 0x00);
    CHECK("copies, branch taken: M", c.m, 1);
    clean("copies, branch taken", &c);
    reset(&c);
    mem[0x0200] = 0xFF;
    rt_call(&c, f_01_8000);
    CHECK("copies, through REP: 16-bit INC", mem[0x0200] | mem[0x0201] << 8, 0x0100);
    CHECK("copies, through REP: M", c.m, 0);
    clean("copies, through REP", &c);

    /* One function entered with either M width picks its copy. */
    reset(&c);
    mem[0x0200] = 0xFF;
    rt_call(&c, f_02_8000);
    CHECK("entry widths: both calls", mem[0x0200] | mem[0x0201] << 8, 0x0001);
    clean("entry widths", &c);

    /* A callee that returns with either widths, then SEP. */
    reset(&c);
    rt_call(&c, f_03_8000);
    CHECK("callee widths, zero: A", c.a & 0xFF, 0x12);
    CHECK("callee widths, zero: M X", c.m << 1 | c.xf, 3);
    clean("callee widths, zero", &c);
    reset(&c);
    mem[0x10] = 1;
    rt_call(&c, f_03_8000);
    CHECK("callee widths, not zero: A", c.a & 0xFF, 0x12);
    CHECK("callee widths, not zero: M X", c.m << 1 | c.xf, 3);
    clean("callee widths, not zero", &c);

    /* PHP and PLP restore the widths, within a function and across a call. */
    reset(&c);
    rt_call(&c, f_04_8000);
    CHECK("PLP: 16-bit store", mem[0x20] | mem[0x21] << 8, 0x1234);
    CHECK("PLP: 8-bit store after", mem[0x22] | mem[0x23] << 8, 0x0056);
    CHECK("PLP: M X", c.m << 1 | c.xf, 3);
    clean("PLP", &c);
    reset(&c);
    rt_call(&c, f_04_8100);
    CHECK("PLP in a callee: its 8-bit store", mem[0x26] | mem[0x27] << 8, 0x0077);
    CHECK("PLP in a callee: 16-bit after", mem[0x24] | mem[0x25] << 8, 0xABCD);
    CHECK("PLP in a callee: M", c.m, 0);
    clean("PLP in a callee", &c);
    /* Entered with widths the recompiler did not assume: reported. */
    reset(&c);
    c.m = 0;
    rt_call(&c, f_04_8000);
    CHECK("mismatch reported", mismatches, 1);
    CHECK("mismatch address", mismatch_at, 0x048000);

    /* Before and after hooks. */
    reset(&c);
    rt_call(&c, f_05_8000);
    CHECK("before hook sees the memory before", before_saw, 0);
    CHECK("after hook sees what the function wrote", after_saw, 0x99);
    clean("before and after", &c);
    reset(&c);
    rt_call(&c, f_05_8100);
    mem[0x10] = 1;
    c.s = 0x01FF;
    rt_call(&c, f_05_8100);
    CHECK("after hook once per call, either return", after_calls, 2);
    clean("two returns", &c);
    reset(&c);
    rt_call(&c, f_05_8200);
    CHECK("after hook runs once the jump's target returned", jump_saw, 0x55);
    clean("after hook and a jump", &c);

    /* Replace hooks return as the routine would. */
    reset(&c);
    rt_call(&c, f_06_8000);
    CHECK("replace rts: the body did not run", mem[0x35], 0);
    CHECK("replace rts: the hook ran", mem[0x36], 0x66);
    CHECK("replace rts: the caller went on", mem[0x34], 0x44);
    clean("replace rts", &c);
    reset(&c);
    rt_call(&c, f_06_8200);
    CHECK("replace rtl: the hook ran", mem[0x38], 0x67);
    CHECK("replace rtl: the caller went on", mem[0x37], 0x45);
    clean("replace rtl", &c);

    /* Guards. */
    reset(&c);
    rt_call(&c, f_07_8000);
    CHECK("guard off: the function ran on", mem[0x42], 0x02);
    CHECK("guard off: the caller went on", mem[0x40], 0x44);
    clean("guard off", &c);
    reset(&c);
    guard_on = 1;
    rt_call(&c, f_07_8000);
    CHECK("guard rts: before the guard", mem[0x41], 0x01);
    CHECK("guard rts: the rest skipped", mem[0x42], 0);
    CHECK("guard rts: the caller went on", mem[0x40], 0x44);
    clean("guard rts", &c);
    reset(&c);
    mem[0x10] = 1;
    guard_on = 1;
    rt_call(&c, f_07_8200);
    CHECK("guard goto: skipped", mem[0x43], 0);
    CHECK("guard goto: went on at the target", mem[0x44], 0x04);
    clean("guard goto", &c);
    reset(&c);
    mem[0x10] = 1;
    rt_call(&c, f_07_8200);
    CHECK("guard goto off", mem[0x43], 0x03);
    clean("guard goto off", &c);
    reset(&c);
    guard_on = 1;
    rt_call(&c, f_07_8300);
    CHECK("guard into another function: skipped", mem[0x45], 0);
    CHECK("guard into another function: it ran", mem[0x46], 0x06);
    clean("guard into another function", &c);

    /* Jumps between functions return to the right caller. */
    reset(&c);
    rt_call(&c, f_08_8000);
    CHECK("jump from a callee: its target ran", mem[0x51], 0x44);
    CHECK("jump from a callee: the caller went on", mem[0x50], 0x33);
    clean("jump from a callee", &c);
    reset(&c);
    rt_call(&c, f_08_9000);
    CHECK("entry above its lowest block", mem[0x52] << 8 | mem[0x53], 0x0122);
    clean("entry above its lowest block", &c);

    /* One tick per block run, and the resume block. */
    reset(&c);
    rt_call(&c, f_09_8000);
    CHECK("ticks", ticks, 7);
    CHECK("resume", resumes, 1);
    clean("ticks", &c);

    /* The main loop: 100,000 jumps out of a table and back, each through a
       hooked function, in constant native stack. */
    {
        char base;
        reset(&c);
        mem[0x0A9000] = 0x00;
        mem[0x0A9001] = 0x81;
        lowest = (uintptr_t)&base;
        rt_call(&c, f_0A_8000);
        CHECK("loop: count", mem[0x10] | mem[0x11] << 8 | (unsigned long)mem[0x12] << 16, 100000);
        CHECK("loop: entries", loop_entries, 100000);
        CHECK("loop: native stack under 64 KiB", (uintptr_t)&base - lowest < 65536, 1);
        clean("loop", &c);
    }

    /* A stop is the runtime's, and the function ends. */
    reset(&c);
    rt_call(&c, f_0B_8000);
    CHECK("STP", stops, 1);
    CHECK("STP: before it", mem[0x60], 1);
}

static void *run(void *arg) {
    (void)arg;
    run_all();
    return NULL;
}

int main(void) {
    pthread_t t;
    pthread_attr_t attr;
    mem = calloc(1, 1u << 24);
    if (!mem) return 2;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 1u << 20) != 0 ||
        pthread_create(&t, &attr, run, NULL) != 0) {
        printf("cannot start a thread with a 1 MiB stack\n");
        return 2;
    }
    pthread_join(t, NULL);
    free(mem);
    return check_result();
}
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: functions_c <out.c>\n";
        return 2;
    }
    std::vector<discover::Root> roots = test::roots8({0x018000, 0x028000, 0x038000, 0x048000, 0x048100, 0x058000,
                                                      0x058100, 0x058200, 0x058300, 0x068000, 0x068200, 0x078000,
                                                      0x078200, 0x078300, 0x078400, 0x088000, 0x088200, 0x089000,
                                                      0x098000, 0x0A8000, 0x0B8000, 0x0C8000});
    const test::EmitFixture fx(CODE, roots, profile(), 0x10);
    auto e = fx.emitter();
    if (!e) {
        std::cerr << e.error() << "\n";
        return 1;
    }
    std::set<std::uint32_t> declared;
    std::string bodies;
    for (const auto& [entry, fn] : fx.graph().functions) {
        auto f = e->function(entry);
        if (!f) {
            std::cerr << f.error() << "\n";
            return 1;
        }
        declared.insert(entry);
        declared.insert(f->refs.begin(), f->refs.end());
        bodies += "\n" + f->text;
    }
    std::string text =
        "/* Whole generated functions of a small game, run against a flat memory. */\n"
        "#define _POSIX_C_SOURCE 200809L\n#define SNES_RT_TICK\n#define SNES_RT_CHECKS\n"
        "#include <pthread.h>\n#include <stdint.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n"
        "#include \"snes_rt.h\"\n#include \"c_check.h\"\n#include \"flat_bus.h\"\n\n";
    for (std::uint32_t a : declared) text += fmt::format("void {}(Cpu *c);\n", codegen::func_name(a));
    for (const std::string& p : e->hook_calls()) text += p + "\n";
    text += HARNESS;
    text += bodies;
    text += MAIN;
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << fx.graph().functions.size() << " functions\n";
    return 0;
}
