/* The sound processor in process: its memory map, ports and timers driven
   by register sequences; instructions at the edges the vectors may miss;
   uploads through the boot program driven from the main CPU's side, a port
   access a tick, as a game sends its sound driver; and the accounting of
   cycles and samples over 600 frames.
   Usage: spc_test <work dir>. */
#include "snes_core.inc"

#include "c_check.h"

#include "no_game.h"

/* ---- register sequences ---- */

/* One step: W writes the SPC700 address, R reads it and expects the value;
   M writes a port from the main CPU ($2140 + a), N reads one there and
   expects the value; C runs the timers for a cycles; S expects timer a's
   step counter; D expects DSP register a. */
typedef struct Step {
    char op;
    uint32_t a, v;
} Step;

typedef struct Seq {
    const char *name;
    Step steps[16];
} Seq;

static const Seq seqs[] = {
    {"ports: each side reads what the other wrote last",
     {{'M', 0, 0x12}, {'M', 3, 0x34}, {'R', 0xF4, 0x12}, {'R', 0xF7, 0x34}, {'W', 0xF5, 0x56},
      {'N', 1, 0x56}, {'N', 0, 0x00}, {'W', 0xF4, 0x78}, {'N', 0, 0x78}, {'R', 0xF4, 0x12}}},
    {"$F1 bits 4 and 5 clear what the main CPU left in ports 0-1 and 2-3",
     {{'M', 0, 0x11}, {'M', 1, 0x22}, {'M', 2, 0x33}, {'M', 3, 0x44}, {'W', 0xF1, 0x10}, {'R', 0xF4, 0},
      {'R', 0xF5, 0}, {'R', 0xF6, 0x33}, {'W', 0xF1, 0x20}, {'R', 0xF6, 0}, {'R', 0xF7, 0}}},
    {"registers keep their byte in RAM; $F2/$F3 reach the DSP",
     {{'W', 0xF8, 0x55}, {'R', 0xF8, 0x55}, {'W', 0xFA, 0x07}, {'R', 0xFA, 0x07}, {'W', 0xF0, 0x0A},
      {'R', 0xF0, 0x0A}, {'W', 0xF2, 0x2C}, {'R', 0xF2, 0x2C}, {'W', 0xF3, 0x66}, {'D', 0x2C, 0x66},
      {'R', 0xF3, 0x66}, {'W', 0xF2, 0xAC}, {'R', 0xF3, 0x66}}},
    {"the boot program covers $FFC0-$FFFF until $F1 bit 7 is cleared",
     {{'R', 0xFFC0, 0xE8}, {'R', 0xFFFE, 0xC0}, {'R', 0xFFFF, 0xFF}, {'W', 0xFFC0, 0x99}, {'R', 0xFFC0, 0xE8},
      {'R', 0xFFBF, 0}, {'W', 0xF1, 0x00}, {'R', 0xFFC0, 0x99}, {'R', 0xFFFE, 0}}},
    {"timer 2 with target 0 counts every 4096 cycles; a read clears the count",
     {{'W', 0xFC, 0}, {'W', 0xF1, 0x04}, {'C', 4095, 0}, {'R', 0xFF, 0}, {'C', 1, 0}, {'R', 0xFF, 1},
      {'R', 0xFF, 0}, {'C', 4096 * 3, 0}, {'R', 0xFF, 3}}},
    {"timer 0 with target 2 counts every 256 cycles, 4 bits that wrap",
     {{'W', 0xFA, 2}, {'W', 0xF1, 0x01}, {'C', 256 * 15, 0}, {'S', 0, 0}, {'C', 256, 0}, {'R', 0xFD, 0},
      {'C', 256 + 128, 0}, {'S', 0, 1}, {'R', 0xFD, 1}}},
    {"switching a timer on clears its count and steps, not its cycles",
     {{'W', 0xFB, 1}, {'W', 0xF1, 0x02}, {'C', 128 * 3 + 100, 0}, {'W', 0xF1, 0x00}, {'C', 1000, 0},
      {'R', 0xFE, 3}, {'C', 0, 0}, {'W', 0xFB, 2}, {'W', 0xF1, 0x02}, {'C', 27, 0}, {'S', 1, 0},
      {'C', 1, 0}, {'S', 1, 1}, {'R', 0xFE, 0}}},
    {"a running timer's target lowered below its steps counts after they wrap",
     {{'W', 0xFA, 20}, {'W', 0xF1, 0x01}, {'C', 128 * 10, 0}, {'S', 0, 10}, {'W', 0xFA, 5},
      {'C', 128 * (256 - 10 + 5 - 1), 0}, {'S', 0, 4}, {'R', 0xFD, 0}, {'C', 128, 0}, {'S', 0, 0},
      {'R', 0xFD, 1}}},
    {"a new target applies from the next step",
     {{'W', 0xFA, 4}, {'W', 0xF1, 0x01}, {'C', 256, 0}, {'W', 0xFA, 3}, {'C', 127, 0}, {'R', 0xFD, 0},
      {'C', 1, 0}, {'R', 0xFD, 1}, {'W', 0xFA, 0}, {'C', 128 * 255, 0}, {'R', 0xFD, 0}, {'C', 128, 0},
      {'R', 0xFD, 1}}},
};

static void test_sequences(void) {
    size_t i;
    int k;
    for (i = 0; i < sizeof seqs / sizeof seqs[0]; i++) {
        const Seq *q = &seqs[i];
        spc_reset();
        for (k = 0; k < 16 && q->steps[k].op; k++) {
            const Step *s = &q->steps[k];
            char what[200];
            snprintf(what, sizeof what, "%s, step %d", q->name, k + 1);
            switch (s->op) {
            case 'W': spc_write((uint16_t)s->a, (uint8_t)s->v); break;
            case 'R': CHECK(what, spc_read((uint16_t)s->a), s->v); break;
            case 'M': bus_write8(0x2140 + s->a, (uint8_t)s->v); break;
            case 'N': CHECK(what, bus_read8(0x2140 + s->a), s->v); break;
            case 'C': spc_timers_run(s->a); break;
            case 'S': CHECK(what, spc_timer[s->a].stage0, s->v); break;
            case 'D': CHECK(what, dsp_reg[s->a], s->v); break;
            default: break;
            }
        }
    }
}

/* ---- instructions at the edges ---- */

/* One instruction from $0200 with the boot program unmapped: its bytes,
   the registers before, two bytes of RAM; then A, Y, PSW and the cycles
   it must give. */
typedef struct Insn {
    const char *name;
    uint8_t code[3];
    uint8_t a, x, y, psw;
    uint16_t at1;
    uint8_t v1;
    uint16_t at2;
    uint8_t v2;
    uint8_t want_a, want_y, want_psw;
    int cycles;
} Insn;

static const Insn insns[] = {
    {"DIV 0x0234 / 0x10", {0x9E}, 0x34, 0x10, 0x02, 0, 0, 0, 0, 0, 0x23, 0x04, SF_H, 12},
    {"DIV by 0", {0x9E}, 0x34, 0x00, 0x12, 0, 0, 0, 0, 0, 0xED, 0x34, SF_V | SF_H | SF_N, 12},
    {"MUL 0x80 * 0x02", {0xCF}, 0x80, 0, 0x02, SF_N | SF_Z, 0, 0, 0, 0, 0x00, 0x01, 0, 9},
    {"BNE taken", {0xD0, 0x05}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
    {"BNE not taken", {0xD0, 0x05}, 0, 0, 0, SF_Z, 0, 0, 0, 0, 0, 0, SF_Z, 2},
    {"BRA", {0x2F, 0x05}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
    {"MOV A, $10 with P set reads $0110", {0xE4, 0x10}, 0, 0, 0, SF_P, 0x0010, 0x11, 0x0110, 0x77, 0x77, 0, SF_P,
     3},
    {"MOVW YA, $FF with P set: the high byte from $0100", {0xBA, 0xFF}, 0, 0, 0, SF_P, 0x01FF, 0x34, 0x0100, 0x92,
     0x34, 0x92, SF_P | SF_N, 5},
};

static void test_instructions(void) {
    size_t i;
    for (i = 0; i < sizeof insns / sizeof insns[0]; i++) {
        const Insn *t = &insns[i];
        int cycles;
        spc_reset();
        spc_f1 = 0;
        memcpy(aram + 0x200, t->code, sizeof t->code);
        aram[t->at1] = t->v1;
        aram[t->at2] = t->v2;
        spc_pc = 0x200;
        spc_a = t->a;
        spc_x = t->x;
        spc_y = t->y;
        spc_psw = t->psw;
        cycles = spc_step();
        CHECK(t->name, spc_a, t->want_a);
        CHECK(t->name, spc_y, t->want_y);
        CHECK(t->name, spc_psw, t->want_psw);
        CHECK(t->name, cycles, t->cycles);
    }

    /* SLEEP stays on itself while time goes on. */
    spc_reset();
    spc_f1 = 0;
    aram[0x200] = 0xEF;
    spc_pc = 0x200;
    spc_step();
    spc_step();
    CHECK("SLEEP halts", spc_halted, 1);
    CHECK("SLEEP stays", spc_pc, 0x200);

    /* After reset the boot program runs first. */
    spc_reset();
    spc_step();
    CHECK("the first instruction is at $FFC0", spc_pc, 0xFFC2);
}

/* ---- uploads through the boot program ---- */

/* The main CPU's side: every port access is a block of the game's code, a
   tick of the clock. */
static uint32_t cpu_ticks;

static void port_write(int p, uint8_t v) {
    spc_advance(1);
    cpu_ticks++;
    bus_write8(0x2140u + (uint32_t)p, v);
}

/* Waits until port p reads v, as a driver's loader does; 0 when it does
   not within a frame. */
static int port_wait(int p, uint8_t v) {
    uint32_t i;
    for (i = 0; i < 20000; i++) {
        spc_advance(1);
        cpu_ticks++;
        if (bus_read8(0x2140u + (uint32_t)p) == v) return 1;
    }
    return 0;
}

typedef struct Block {
    uint16_t addr;
    const uint8_t *bytes;
    int n;
} Block;

/* Sends the blocks as sound drivers' loaders do, then starts the program
   at entry; 1 when every echo came. Each command's value in port 0 is the
   last value written there plus 2, never 0. */
static int upload(const Block *b, int nb, uint16_t entry) {
    uint8_t last, kick = 0xCC;
    int i, k;
    if (!port_wait(0, 0xAA) || !port_wait(1, 0xBB)) return 0;
    for (i = 0; i <= nb; i++) {
        uint16_t addr = i < nb ? b[i].addr : entry;
        port_write(2, (uint8_t)addr);
        port_write(3, (uint8_t)(addr >> 8));
        port_write(1, i < nb);
        port_write(0, kick);
        if (!port_wait(0, kick)) return 0;
        last = kick;
        if (i == nb) break;
        for (k = 0; k < b[i].n; k++) {
            port_write(1, b[i].bytes[k]);
            port_write(0, (uint8_t)k);
            if (!port_wait(0, (uint8_t)k)) return 0;
            last = (uint8_t)k;
        }
        kick = (uint8_t)(last + 2);
        if (!kick) kick = 1;
    }
    return 1;
}

/* Shows $11 in port 2, waits for $77 in port 3, and goes back to the boot
   program for another upload. */
static const uint8_t prog_again[] = {
    0x8F, 0x11, 0xF6, /* 0300       mov $F6, #$11 */
    0xE4, 0xF7,       /* 0303 wait: mov a, $F7 */
    0x68, 0x77,       /* 0305       cmp a, #$77 */
    0xD0, 0xFA,       /* 0307       bne wait */
    0x5F, 0xC0, 0xFF, /* 0309       jmp $FFC0 */
};

/* Shows $22 in port 2 and the stack pointer in port 3, and stays. */
static const uint8_t prog_stay[] = {
    0x8F, 0x22, 0xF6, /* 0400       mov $F6, #$22 */
    0x9D,             /* 0403       mov x, sp */
    0xD8, 0xF7,       /* 0404       mov $F7, x */
    0x2F, 0xFE,       /* 0406       bra 0406 */
};

static uint8_t data[300];

static void test_upload(void) {
    static const Block one[] = {{0x0400, prog_stay, sizeof prog_stay}};
    Block several[] = {
        {0x10F0, data, 300},                      /* across two page boundaries */
        {0x2000, data + 7, 0},                    /* empty */
        {0x3000, data + 7, 5},
        {0x0400, prog_stay, sizeof prog_stay},
        {0x4000, data, 0},                        /* empty, the last */
    };
    static const Block again[] = {{0x0300, prog_again, sizeof prog_again}};
    int i, clear = 1;

    for (i = 0; i < 300; i++) data[i] = (uint8_t)(i * 37 + 5);

    /* One block. */
    spc_reset();
    cpu_ticks = 0;
    CHECK("one block: every echo came", upload(one, 1, 0x0400), 1);
    CHECK("one block: the program runs", port_wait(2, 0x22), 1);
    CHECK("one block: the stack the program gets", port_wait(3, 0xEF), 1);
    CHECK("one block: in a few frames", cpu_ticks < 3 * 20000, 1);
    CHECK("one block: the bytes", memcmp(aram + 0x400, prog_stay, sizeof prog_stay), 0);
    for (i = 0; i < 0xEE; i++)
        if (aram[i]) clear = 0;
    CHECK("one block: the direct page cleared", clear, 1);
    CHECK("one block: direct page 0", spc_psw & SF_P, 0);

    /* Several blocks, two of them empty, the last block empty. */
    spc_reset();
    memset(aram + 0x4000, 0xEE, 4);
    CHECK("several blocks: every echo came", upload(several, 5, 0x0400), 1);
    CHECK("several blocks: the program runs", port_wait(2, 0x22), 1);
    CHECK("several blocks: the long block", memcmp(aram + 0x10F0, data, 300), 0);
    CHECK("several blocks: the short block", memcmp(aram + 0x3000, data + 7, 5), 0);
    CHECK("several blocks: nothing at an empty block", aram[0x2000] | aram[0x3005] | aram[0x10EF], 0);
    CHECK("several blocks: nothing at the last", aram[0x4000], 0xEE);

    /* A driver that goes back to the boot program gets a second upload. */
    spc_reset();
    CHECK("first upload", upload(again, 1, 0x0300), 1);
    CHECK("first program runs", port_wait(2, 0x11), 1);
    port_write(3, 0x77);
    CHECK("second upload", upload(one, 1, 0x0400), 1);
    CHECK("second program runs", port_wait(2, 0x22), 1);
    CHECK("the first program is still in RAM", aram[0x300], 0x8F);
}

/* ---- cycles and samples over 600 frames ---- */

static uint32_t samples;

static void count_sample(int16_t l, int16_t r) {
    (void)l;
    (void)r;
    samples++;
}

/* A program that keeps the processor busy with instructions of every
   length, from 2 to 12 cycles. */
static const uint8_t busy[] = {
    0xCD, 0x07,       /* 0200 loop: mov x, #$07 */
    0x8D, 0x31,       /* 0202       mov y, #$31 */
    0xE8, 0x99,       /* 0204       mov a, #$99 */
    0x9E,             /* 0206       div ya, x */
    0xCF,             /* 0207       mul ya */
    0x3A, 0x10,       /* 0208       incw $10 */
    0x3F, 0x10, 0x02, /* 020A       call 0210 */
    0x2F, 0xF1,       /* 020D       bra loop */
    0x00,             /* 020F */
    0xAB, 0x12,       /* 0210       inc $12 */
    0x6F,             /* 0212       ret */
};

typedef struct Run {
    uint64_t cycles;
    uint32_t samples;
    uint16_t pc;
    uint16_t count;
} Run;

/* 600 frames of frame_len ticks, handed over a tick at a time or a frame
   at a time. */
static Run run_frames(uint32_t len, int by_frame) {
    Run r;
    uint32_t f, t;
    int64_t total;
    frame_len = len;
    spc_reset();
    spc_f1 = 0;
    memcpy(aram + 0x200, busy, sizeof busy);
    spc_pc = 0x200;
    samples = 0;
    audio_hook = count_sample;
    for (f = 0; f < 600; f++) {
        if (by_frame)
            spc_advance(len);
        else
            for (t = 0; t < len; t++) spc_advance(1);
    }
    audio_hook = NULL;
    total = (int64_t)SPC_FRAME_CYCLES * len * 600 - spc_budget;
    CHECK("the credit spent is whole cycles", total % len, 0);
    CHECK("the credit ends within one instruction", spc_budget <= 0 && spc_budget > -12 * (int64_t)len, 1);
    r.cycles = (uint64_t)(total / len);
    r.samples = samples;
    r.pc = spc_pc;
    r.count = (uint16_t)(aram[0x10] | aram[0x11] << 8);
    CHECK("a sample every 32 cycles", samples, r.cycles / 32);
    CHECK("the cycles towards the next", dsp_acc, r.cycles % 32);
    return r;
}

static void test_accounting(void) {
    static const uint32_t lens[] = {20000, 7};
    size_t i;
    for (i = 0; i < sizeof lens / sizeof lens[0]; i++) {
        Run a = run_frames(lens[i], 0), b = run_frames(lens[i], 1);
        CHECK("600 frames of cycles", a.cycles >= 600u * SPC_FRAME_CYCLES && a.cycles < 600u * SPC_FRAME_CYCLES + 12,
              1);
        CHECK("by frame: the same cycles", b.cycles, a.cycles);
        CHECK("by frame: the same samples", b.samples, a.samples);
        CHECK("by frame: the same place", b.pc, a.pc);
        CHECK("by frame: the same loops", b.count, a.count);
    }
    frame_len = 20000;
}

/* ---- no effect-voice byte ---- */

static int16_t heard;

static void keep_left(int16_t l, int16_t r) {
    (void)r;
    heard = l;
}

/* This program's game names no byte of effect voices: every voice is
   music, whatever the RAM holds, and the effects' volume changes
   nothing. */
static void test_no_effect_voices(void) {
    int i;
    spc_reset();
    audio_hook = keep_left;
    dsp_reg[0x6C] = 0x20;
    dsp_reg[0x0C] = 0x7F;
    dsp_reg[0x5D] = 0x02;       /* source 0 at $0300, looping */
    aram[0x201] = aram[0x203] = 0x03;
    aram[0x300] = 0xC3;
    memset(aram + 0x301, 0x11, 8);
    dsp_reg[0x00] = 0x7F;
    dsp_reg[0x03] = 0x10;
    dsp_reg[0x07] = 0x7F;
    memset(aram, 0xFF, 0x100);  /* every byte a driver might name */
    audio_sfx_vol = 0;
    dsp_write(0x4C, 0x01);
    for (i = 0; i < 20; i++) dsp_sample();
    CHECK("no effect voices", sfx_voices, 0);
    CHECK("the voice is heard with the effects at 0", heard != 0, 1);
    audio_sfx_vol = 100;
    audio_hook = NULL;
}

int main(int argc, char **argv) {
    (void)run_rom;
    (void)load_rom;
    (void)argc;
    (void)argv;
    test_sequences();
    test_instructions();
    test_upload();
    test_accounting();
    test_no_effect_voices();
    return check_result();
}
