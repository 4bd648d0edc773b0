/* The sound side's cost per frame, as the frame clock pays it: frames of
   20000 ticks, the sound processor advanced a tick at a time.
     sound_bench spc   a sound driver's kind of busy loop on the SPC700
                       (dp and absolute moves, arithmetic, 16-bit words,
                       calls, timer reads, DSP register writes)
     sound_bench dsp   the same loop while the DSP plays eight voices with
                       echo
   Built by sound_bench.sh with gcc -O2 and with tcc as the runtime's
   library form, which needs no game; each prints its figure with its goal
   beside it. */
#include "snes_core.inc"

#include <time.h>

#ifdef __TINYC__
#define COMPILER "tcc"
static const double goal_spc = 0.6, goal_dsp = 1.0;
#else
#define COMPILER "gcc -O2"
static const double goal_spc = 0.15, goal_dsp = 0.3;
#endif

/* At $0200: the busy loop. */
static const uint8_t busy[] = {
    0xCD, 0x10,       /* 0200 loop: mov x, #$10 */
    0xF5, 0x00, 0x10, /* 0202 row:  mov a, $1000+x */
    0x84, 0x20,       /* 0205       adc a, $20 */
    0xC4, 0x20,       /* 0207       mov $20, a */
    0xBA, 0x22,       /* 0209       movw ya, $22 */
    0x7A, 0x24,       /* 020B       addw ya, $24 */
    0xDA, 0x22,       /* 020D       movw $22, ya */
    0xD5, 0x00, 0x11, /* 020F       mov $1100+x, a */
    0x3F, 0x30, 0x02, /* 0212       call $0230 */
    0x1D,             /* 0215       dec x */
    0xD0, 0xEA,       /* 0216       bne row */
    0xE4, 0xFD,       /* 0218       mov a, $FD         the timer */
    0xF0, 0x05,       /* 021A       beq quiet */
    0x8F, 0x79, 0xF2, /* 021C       mov $F2, #$79      (voice 7's sample out) */
    0xC4, 0xF3,       /* 021F       mov $F3, a */
    0x2F, 0xDD,       /* 0221 quiet: bra loop */
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* 0223-022F */
    0xE8, 0x05,       /* 0230       mov a, #$05 */
    0x8D, 0x07,       /* 0232       mov y, #$07 */
    0xCF,             /* 0234       mul ya */
    0x28, 0x3F,       /* 0235       and a, #$3F */
    0x2E, 0x26, 0x02, /* 0237       cbne $26, +2 */
    0xAB, 0x27,       /* 023A       inc $27 */
    0x6F,             /* 023C       ret */
};

static void set_up(void) {
    spc_reset();
    spc_f1 = 0x01; /* timer 0 on, the boot program unmapped */
    spc_timer[0].on = 1;
    spc_timer[0].target = 16;
    memcpy(aram + 0x200, busy, sizeof busy);
    spc_pc = 0x200;
    spc_sp = 0xEF;
}

/* Eight voices keyed on, each on a looping sample of 64 blocks with
   another filter and pitch, an ADSR or GAIN envelope, one on noise and one
   modulated; all into an echo of 4 x 512 samples with its filter and
   feedback. */
static void set_up_voices(void) {
    int v, i;
    uint16_t at = 0x3000;
    dsp_reg[0x6C] = 0x1C; /* noise rate 28, sound on, echo writes on */
    dsp_reg[0x5D] = 0x2F; /* directory at $2F00 */
    dsp_reg[0x6D] = 0x80; /* echo buffer at $8000 */
    dsp_reg[0x7D] = 4;
    dsp_reg[0x0D] = 0x30;
    dsp_reg[0x0C] = dsp_reg[0x1C] = dsp_reg[0x2C] = dsp_reg[0x3C] = 0x50;
    dsp_reg[0x4D] = 0xFF;
    dsp_reg[0x3D] = 0x80;
    dsp_reg[0x2D] = 0x02;
    for (i = 0; i < 8; i++) dsp_reg[i << 4 | 15] = (uint8_t)(i == 7 ? 0x50 : 0x08);
    for (v = 0; v < 8; v++) {
        uint8_t *r = &dsp_reg[v << 4];
        aram[0x2F00 + v * 4] = aram[0x2F02 + v * 4] = (uint8_t)at;
        aram[0x2F01 + v * 4] = aram[0x2F03 + v * 4] = (uint8_t)(at >> 8);
        for (i = 0; i < 64; i++, at = (uint16_t)(at + 9)) {
            int k;
            aram[at] = (uint8_t)(0x80 | (v & 3) << 2 | (i == 63 ? 3 : 0));
            for (k = 1; k < 9; k++) aram[at + k] = (uint8_t)(k * 37 + i * 11 + v * 5);
        }
        r[0] = r[1] = 0x40;
        r[2] = (uint8_t)(0x40 * v);
        r[3] = (uint8_t)(0x08 + v);
        r[4] = (uint8_t)v;
        r[5] = (uint8_t)(v & 1 ? 0x8A : 0x00);
        r[6] = 0xE4;
        r[7] = (uint8_t)(v & 1 ? 0 : 0xC8);
    }
    kon_latch = 0xFF;
}

/* Milliseconds of processor time per frame: the best of five runs of 600
   frames each, as other work on the machine only adds time. */
static double run(void) {
    double best = 0;
    int k;
    for (k = 0; k < 5; k++) {
        clock_t t0 = clock();
        uint32_t f, t;
        double ms;
        for (f = 0; f < 600; f++)
            for (t = 0; t < frame_len; t++) spc_advance(1);
        ms = (double)(clock() - t0) * 1000.0 / CLOCKS_PER_SEC / 600.0;
        if (!k || ms < best) best = ms;
    }
    return best;
}

int main(int argc, char **argv) {
    double ms;
    int v, playing = 0;
    (void)run_rom;
    (void)load_rom;
    if (argc != 2 || (strcmp(argv[1], "spc") && strcmp(argv[1], "dsp"))) {
        fprintf(stderr, "usage: sound_bench spc|dsp\n");
        return 2;
    }
    set_up();
    if (!strcmp(argv[1], "spc")) {
        ms = run();
        printf("%-8s SPC700 busy:                 %.3f ms per frame (goal %.2f ms)%s\n", COMPILER, ms, goal_spc,
               ms <= goal_spc ? "" : "  GOAL NOT MET");
        return 0;
    }
    set_up_voices();
    ms = run();
    for (v = 0; v < 8; v++) playing += voice[v].active;
    printf("%-8s SPC700 and DSP, %d voices, echo: %.3f ms per frame (goal %.2f ms)%s\n", COMPILER, playing, ms,
           goal_dsp, ms <= goal_dsp ? "" : "  GOAL NOT MET");
    return playing == 8 ? 0 : 1;
}
