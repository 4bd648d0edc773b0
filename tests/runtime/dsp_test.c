/* The DSP in process, against hand-computed tables: BRR blocks of each
   filter and range, the rate counter's hits, envelope step counts, the
   noise sequence; then voices keyed on and off sample by sample (KON, KOFF,
   ENDX, FLG, pitch modulation), the echo (delay, FIR order, feedback,
   writes off), the output's level and its clamping points, and the music
   and sound-effect volumes, whose mask byte this program places at $0010.
   Usage: dsp_test <work dir>. */
#include "snes_core.inc"

#include "c_check.h"
#define NO_GAME_SFX_MASK 0x0010
#include "no_game.h"

/* ---- BRR blocks ---- */

/* want: the samples in 15 bits, the filter's history; the voice keeps
   them doubled, at the console's 16-bit scale. */
typedef struct BrrRow {
    const char *name;
    uint8_t block[9];
    int p1, p2;
    int16_t want[16];
} BrrRow;

static const BrrRow brr_rows[] = {
    {"range 0, filter 0: each nibble halved",
     {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 0, 0,
     {0, 0, 1, 1, 2, 2, 3, 3, -4, -4, -3, -3, -2, -2, -1, -1}},
    {"range 12: 7 << 12 >> 1, -1 and -8",
     {0xC0, 0x7F, 0x80}, 0, 0, {14336, -2048, -16384}},
    {"range 13: -2048 for a negative nibble, else 0",
     {0xD0, 0x7F, 0x81}, 0, 0, {0, -2048, -2048, 0}},
    /* 100 + (-100 >> 4) = 93, not 100 - (100 >> 4) = 94. */
    {"filter 1 takes p1 + (-p1 >> 4)",
     {0x04}, 100, 0, {93, 87, 81, 75, 70, 65, 60, 56, 52, 48, 45, 42, 39, 36, 33, 30}},
    /* 0 + 128 + (-192 >> 5) - 32 + (32 >> 4) = 92. */
    {"filter 2",
     {0x08, 0x10}, 64, 32, {92, 115, 132, 143, 148, 147, 141, 130, 114, 95, 74, 51, 27, 3, -21, -44}},
    /* 0 + 128 + (-832 >> 6) - 32 + (96 >> 4) = 89. */
    {"filter 3",
     {0x0C, 0x10}, 64, 32, {89, 107, 119, 126, 129, 128, 125, 120, 113, 105, 96, 86, 76, 66, 56, 46}},
    /* 14336 + 16000 - 1000 = 29336, doubled past 16 bits: -3432. */
    {"a sum within 16 bits wraps at 15",
     {0xC4, 0x77}, 16000, 0,
     {-3432, 11118, 10423, 9771, 9160, 8587, 8050, 7546, 7074, 6631, 6216, 5827, 5462, 5120, 4800, 4500}},
    /* 14336 + 32766 - 1536 clamps to 32767, which wraps to -1. */
    {"a sum past 16 bits clamps, then wraps",
     {0xC8, 0x70}, 16383, 0,
     {-1, -15362, 3484, -11726, 7148, -8150, 10530, -5056, 13258, -2755, 15086, -1429, 15899, -1122, 15723, -1746}},
};

static void test_brr(void) {
    size_t i;
    int k;
    for (i = 0; i < sizeof brr_rows / sizeof brr_rows[0]; i++) {
        const BrrRow *row = &brr_rows[i];
        Voice vo;
        spc_reset();
        memset(&vo, 0, sizeof vo);
        memcpy(aram + 0x1234, row->block, 9);
        vo.addr = 0x1234;
        vo.p1 = row->p1;
        vo.p2 = row->p2;
        brr_next(&vo, 0);
        for (k = 0; k < 16; k++) CHECK(row->name, (uint16_t)vo.blk[k], (uint16_t)(row->want[k] * 2));
        CHECK(row->name, vo.addr, 0x123D);
        CHECK(row->name, vo.pos, 0);
        CHECK(row->name, (uint16_t)vo.p1, (uint16_t)row->want[15]);
        CHECK(row->name, (uint16_t)vo.p2, (uint16_t)row->want[14]);
    }
}

/* ---- the rate counter, envelopes, noise ---- */

typedef struct RateRow {
    unsigned rate;
    int first;   /* the sample of the first hit after reset */
    int hits;    /* hits in a whole turn of the counter, 0x7800 samples */
} RateRow;

/* 0x7800 / period hits; the first at the sample whose counter value plus
   the offset is a multiple of the period. */
static const RateRow rate_rows[] = {
    {0, 0, 0}, {1, 2047, 15}, {2, 1039, 20}, {3, 535, 24}, {10, 255, 120},
    {21, 15, 1536}, {29, 1, 10240}, {30, 1, 15360}, {31, 1, 30720},
};

static void test_rates(void) {
    size_t i;
    for (i = 0; i < sizeof rate_rows / sizeof rate_rows[0]; i++) {
        const RateRow *row = &rate_rows[i];
        char what[64];
        int n, first = 0, hits = 0;
        spc_reset();
        for (n = 1; n <= 0x7800; n++) {
            dsp_counter = dsp_counter ? dsp_counter - 1 : 0x77FF;
            if (dsp_hit(row->rate)) {
                if (!hits) first = n;
                hits++;
            }
        }
        snprintf(what, sizeof what, "rate %u", row->rate);
        CHECK(what, first, row->first);
        CHECK(what, hits, row->hits);
        CHECK("a turn brings the counter back", dsp_counter, 0x77FF);
    }
}

typedef struct EnvRow {
    const char *name;
    uint8_t adsr1, adsr2, gain;
    int mode, env;   /* at the start */
    int until_mode;  /* the phase to reach, or -1 */
    int until_env;   /* the level to reach when until_mode is -1 */
    int samples;
} EnvRow;

static const EnvRow env_rows[] = {
    {"attack at rate 31 adds 1024: decay in 2 samples", 0x8F, 0, 0, ENV_ATTACK, 0, ENV_DECAY, 0, 2},
    /* 0x7FF falls by 8 a hit while above 0x700 (32 hits), by 7 above 0x600
       (37), by 6 above 0x500 (42), then 0x500 - 5 = 0x4FB: 112 hits, every
       other sample from the first. */
    {"decay 7 (rate 30) from full to sustain level 4", 0xF0, 0x80, 0, ENV_DECAY, 0x7FF, ENV_SUSTAIN, 0, 223},
    {"release: full to 0 by 8 a sample", 0x8F, 0, 0, ENV_RELEASE, 0x7FF, -1, 0, 256},
    {"GAIN increase at rate 31: 32 a sample", 0, 0, 0xDF, ENV_ATTACK, 0, -1, 0x7FF, 64},
    {"GAIN bent increase: 48 samples of 32, 64 of 8", 0, 0, 0xFF, ENV_ATTACK, 0, -1, 0x7FF, 112},
    {"GAIN decrease at rate 31: 32 a sample", 0, 0, 0x9F, ENV_ATTACK, 0x7FF, -1, 0, 64},
    {"GAIN decrease at rate 0 never moves", 0, 0, 0x80, ENV_ATTACK, 0x7FF, -1, 0, -1},
    {"direct GAIN: the level at once", 0, 0, 0x40, ENV_ATTACK, 0, -1, 0x400, 1},
};

static void test_envelopes(void) {
    size_t i;
    for (i = 0; i < sizeof env_rows / sizeof env_rows[0]; i++) {
        const EnvRow *row = &env_rows[i];
        Voice vo;
        uint8_t vr[16] = {0};
        int n, got = -1;
        spc_reset();
        memset(&vo, 0, sizeof vo);
        vo.mode = row->mode;
        vo.env = row->env;
        vr[5] = row->adsr1;
        vr[6] = row->adsr2;
        vr[7] = row->gain;
        for (n = 1; n <= 4096 && got < 0; n++) {
            dsp_counter = dsp_counter ? dsp_counter - 1 : 0x77FF;
            env_step(&vo, vr);
            if (row->until_mode >= 0 ? vo.mode == row->until_mode : vo.env == row->until_env) got = n;
        }
        CHECK(row->name, got, row->samples);
    }
}

static void test_noise(void) {
    static const uint16_t first[16] = {0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100, 0x0080, 0x0040,
                                       0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x4001, 0x6000, 0x3000};
    int i;
    spc_reset();
    dsp_reg[0x6C] = 0x1F; /* rate 31 */
    for (i = 0; i < 16; i++) {
        dsp_sample();
        CHECK("the noise sequence", noise, first[i]);
    }
    for (i = 16; i < 32767; i++) dsp_sample();
    CHECK("the noise repeats after 32767", noise, 0x4000);
    dsp_reg[0x6C] = 0x00; /* rate 0 */
    for (i = 0; i < 100; i++) dsp_sample();
    CHECK("noise rate 0 never steps", noise, 0x4000);
}

/* ---- voices ---- */

static int last_l, last_r;

static void keep_sample(int16_t l, int16_t r) {
    last_l = l;
    last_r = r;
}

static void run_samples(int n) {
    while (n-- > 0) dsp_sample();
}

static void dsp_put(uint8_t r, uint8_t v) {
    spc_write(0xF2, r);
    spc_write(0xF3, v);
}

/* A machine after reset with the DSP out of its soft reset, echo writes
   off, full main volume, the directory at $0200: source 0 at $0300 (loop
   $0300), source 1 at $0400 (loop $0409), blocks of samples of 2048.
   Each voice at full volume and pitch 0x1000, a source sample an output
   sample, with a steady full envelope (direct GAIN 0x7F0). */
static void voices_setup(uint8_t block_flags) {
    int v, i;
    spc_reset();
    audio_hook = keep_sample;
    dsp_put(0x6C, 0x20);
    dsp_put(0x0C, 0x7F);
    dsp_put(0x1C, 0x7F);
    dsp_put(0x5D, 0x02);
    aram[0x200] = 0x00, aram[0x201] = 0x03, aram[0x202] = 0x00, aram[0x203] = 0x03;
    aram[0x204] = 0x00, aram[0x205] = 0x04, aram[0x206] = 0x09, aram[0x207] = 0x04;
    aram[0x300] = (uint8_t)(0xC0 | block_flags);
    for (i = 1; i < 9; i++) aram[0x300 + i] = 0x11;
    for (v = 0; v < 8; v++) {
        dsp_put((uint8_t)(v << 4 | 0), 0x7F);
        dsp_put((uint8_t)(v << 4 | 1), 0x7F);
        dsp_put((uint8_t)(v << 4 | 3), 0x10);
        dsp_put((uint8_t)(v << 4 | 7), 0x7F);
    }
}

static void test_key_on_and_end(void) {
    int i;
    /* Five silent samples after the key on, then the voice sounds. */
    voices_setup(0x01); /* end, no loop */
    dsp_put(0x4C, 0x01);
    for (i = 1; i <= 5; i++) {
        dsp_sample();
        CHECK("silent after a key on: envelope out", dsp_reg[0x08], 0);
        CHECK("silent after a key on: output", last_l, 0);
    }
    dsp_sample();
    CHECK("the sixth sample: the envelope", dsp_reg[0x08], 0x7F);
    CHECK("the sixth sample: an empty history", last_l, 0);
    run_samples(3);
    CHECK("then the samples come through", last_l > 0, 1);
    /* 16 source samples from the sixth output sample on: the 22nd takes
       the block's end. */
    run_samples(21 - 9);
    CHECK("no end flag before the block's end", dsp_read(0x7C), 0);
    CHECK("still playing", voice[0].active, 1);
    dsp_sample();
    CHECK("the end flag at the block's end", dsp_read(0x7C), 0x01);
    CHECK("without the loop flag the voice stops", voice[0].active, 0);
    CHECK("silent in the same sample", dsp_reg[0x08] | dsp_reg[0x09], 0);
    CHECK("and its output", last_l, 0);

    /* With the loop flag it goes on at the loop address. */
    voices_setup(0x03);
    dsp_put(0x04 + 0x10, 0x01); /* voice 1 plays source 1 */
    memcpy(aram + 0x400, aram + 0x300, 9);
    memcpy(aram + 0x409, aram + 0x300, 9);
    dsp_put(0x4C, 0x02);
    run_samples(22);
    CHECK("looping: the end flag", dsp_read(0x7C), 0x02);
    CHECK("looping: still playing", voice[1].active, 1);
    CHECK("looping: at the loop address", voice[1].addr, 0x0409 + 9);
    CHECK("looping: the envelope kept", voice[1].env, 0x7F0);
    dsp_put(0x7C, 0x5A);
    CHECK("any write of $7C clears the end flags", dsp_read(0x7C), 0);
    CHECK("and the register", dsp_reg[0x7C], 0);

    /* Key-on writes gather until a sample serves them. */
    voices_setup(0x03);
    dsp_put(0x4C, 0x01);
    dsp_put(0x4C, 0x04);
    CHECK("KON latches", kon_latch, 0x05);
    dsp_sample();
    CHECK("both keyed on at the next sample", voice[0].active && voice[2].active && !voice[1].active, 1);
    CHECK("the latch served", kon_latch, 0);
}

static void test_key_off_and_flags(void) {
    int i, v;
    /* Key off: full to nothing in 256 samples (8 ms). */
    voices_setup(0x03);
    dsp_put(0x05, 0x8F); /* ADSR: attack at once, sustain at full */
    dsp_put(0x06, 0xE0);
    dsp_put(0x4C, 0x01);
    run_samples(5 + 10);
    CHECK("full before the key off", voice[0].env, 0x7FF);
    dsp_put(0x5C, 0x01);
    run_samples(255);
    CHECK("255 samples after the key off", voice[0].env, 7);
    CHECK("still playing", voice[0].active, 1);
    dsp_sample();
    CHECK("256 samples after the key off", voice[0].env, 0);
    CHECK("it stops", voice[0].active, 0);

    /* A key off during the silence after a key on waits for its end. */
    voices_setup(0x03);
    dsp_put(0x5C, 0x01);
    dsp_put(0x4C, 0x01);
    dsp_sample();
    CHECK("no release during the key-on silence", voice[0].mode, ENV_ATTACK);

    /* Soft reset silences every voice at once. */
    voices_setup(0x03);
    dsp_put(0x4C, 0xFF);
    run_samples(10);
    for (v = 0; v < 8; v++) CHECK("all eight play", voice[v].active, 1);
    dsp_put(0x6C, 0xA0);
    dsp_sample();
    for (v = 0, i = 0; v < 8; v++) i |= voice[v].active;
    CHECK("soft reset stops them all in one sample", i, 0);
    spc_reset();
    CHECK("after reset: soft reset, mute and echo writes off", dsp_reg[0x6C], 0xE0);

    /* Mute keeps the voices going and the output at 0. */
    voices_setup(0x03);
    dsp_put(0x4C, 0x01);
    run_samples(10);
    CHECK("a voice sounds", last_l != 0, 1);
    dsp_put(0x6C, 0x60);
    dsp_sample();
    CHECK("mute: no output", last_l | last_r, 0);
    CHECK("mute: the voice goes on", dsp_reg[0x08], 0x7F);

    /* Pitch modulation of voice 0 has no voice before it. */
    voices_setup(0x03);
    dsp_put(0x2D, 0x01);
    dsp_put(0x02, 0x34);
    dsp_put(0x03, 0x02);
    dsp_put(0x4C, 0x01);
    run_samples(5 + 1);
    CHECK("voice 0 keeps its pitch", voice[0].cnt, 0x234);
}

/* Voice 1 modulated by voice 0: its pitch grows by out * pitch / 2^15,
   the modulator's output shifted by 5 and then by 10. */
static void test_pitch_modulation(void) {
    int before;
    voices_setup(0x03);
    dsp_put(0x2D, 0x02);
    dsp_put(0x4C, 0x03);
    run_samples(5 + 10);
    /* Voice 0's history full of 4096 (2048 doubled): 2044 * 4096 >> 11 =
       4088, times the envelope 0x7F0 >> 11: 4056. */
    CHECK("the modulator's output", dsp_reg[0x09], 4056 >> 8);
    before = voice[1].cnt;
    dsp_sample();
    /* 0x1000 + ((4056 >> 5) * 0x1000 >> 10) = 0x1000 + 504. */
    CHECK("the modulated pitch", (voice[1].cnt - before) & 0xFFF, 504);
}

/* ---- echo ---- */

static void test_echo(void) {
    int i;
    spc_reset();
    audio_hook = keep_sample;
    dsp_put(0x6C, 0x20);
    dsp_put(0x6D, 0x80);
    run_samples(3);
    CHECK("delay 0: a buffer of 4 bytes", echo_len, 4);
    CHECK("delay 0: always its start", echo_pos, 0);
    dsp_put(0x7D, 0x0F);
    dsp_sample();
    CHECK("delay 15: 30720 bytes from the next wrap", echo_len, 30720);
    run_samples(100);
    dsp_put(0x7D, 0x01);
    CHECK("at byte 400", echo_pos, 400);
    run_samples(7580 - 1);
    CHECK("a new delay waits for the wrap", echo_len, 30720);
    dsp_sample();
    CHECK("and applies there", echo_len, 2048);
    CHECK("from the start", echo_pos, 0);

    /* The FIR: coefficient 7 weights the input just read, coefficient 0
       the one read seven samples before. Input 4096 is halved to 2048,
       weighted by 64 >> 6 and scaled by the echo volume 64 >> 7: 1024. */
    spc_reset();
    audio_hook = keep_sample;
    dsp_put(0x6C, 0x20);
    dsp_put(0x6D, 0x80);
    dsp_put(0x2C, 0x40);
    dsp_put(0x7F, 0x40); /* coefficient 7 */
    aram[0x8001] = 0x10;
    dsp_sample();
    CHECK("coefficient 7: at once", last_l, 1024);
    CHECK("the right channel reads its own word", last_r, 0);
    dsp_put(0x7F, 0x00);
    dsp_put(0x0F, 0x40); /* coefficient 0 */
    aram[0x8001] = 0;
    for (i = 2; i <= 7; i++) {
        dsp_sample();
        CHECK("coefficient 0: not yet", last_l, 0);
    }
    dsp_sample();
    CHECK("coefficient 0: seven samples later", last_l, 1024);

    /* Writes back: the echo mix plus the feedback, bit 0 clear; none with
       FLG bit 5. */
    spc_reset();
    dsp_put(0x6D, 0x80);
    dsp_put(0x7F, 0x40);
    dsp_put(0x0D, 0x40); /* feedback 64 */
    aram[0x8001] = 0x10;
    aram[0x8002] = 0x33;
    dsp_put(0x6C, 0x20);
    dsp_sample();
    CHECK("FLG bit 5: read, not written", aram[0x8000] | aram[0x8001] << 8 | aram[0x8002] << 16, 0x331000);
    dsp_put(0x6C, 0x00);
    dsp_sample();
    /* Input 2048, FIR 2048, feedback 2048 * 64 >> 7 = 1024; the right
       channel: 0x33 >> 1 = 25, FIR 25, feedback 12. */
    CHECK("written back: left", aram[0x8000] | aram[0x8001] << 8, 1024);
    CHECK("written back: right, bit 0 cleared", aram[0x8002] | aram[0x8003] << 8, 12);
}

/* ---- levels ---- */

/* A source whose samples are all 7 << 12 >> 1 = 14336 in 15 bits, 28672
   at the console's scale, played by voices at pitch 0x1000 (a source
   sample an output sample, the kernel's four weights at fraction 0 summing
   to 368 + 1304 + 372 + 0 = 2044): 28672 * 2044 >> 11 = 28616, at the full
   envelope 0x7FF (attack rate 31, sustain level 7) 28616 * 2047 >> 11 =
   28602. Each voice at volume 127 left and -128 right: 28378 and -28602.
   The echo with a buffer of 4 bytes (a sample late), coefficient 7 at 127,
   no feedback. */
typedef struct LevelRow {
    const char *name;
    uint8_t kon, eon, main_vol, echo_vol;
    int want_l, want_r;
} LevelRow;

static const LevelRow level_rows[] = {
    /* 28378 * 127 >> 7 = 28156; -28602 * 127 >> 7 = -28379. */
    {"one voice at full volume", 0x01, 0x00, 0x7F, 0x00, 28156, -28379},
    /* 28378 + 28378 and -28602 - 28602 clamp in the mix: 32767 * 127 >> 7
       = 32511 and -32768 * 127 >> 7 = -32512. */
    {"two voices clamp in the mix", 0x03, 0x00, 0x7F, 0x00, 32511, -32512},
    /* The echo mix 28378 (bit 0 clear) read back halved, 14189, through
       the FIR: 14189 * 127 >> 6 = 28156, at echo volume 127: 27936; the
       right: -28602 halved, -14301 * 127 >> 6 = -28379, -28158. */
    {"the echo alone", 0x01, 0x01, 0x00, 0x7F, 27936, -28158},
    /* 28156 + 27936 and -28379 - 28158 clamp at the output. */
    {"the voice and its echo clamp at the output", 0x01, 0x01, 0x7F, 0x7F, 32767, -32768},
};

static void test_levels(void) {
    size_t i;
    int v, k;
    for (i = 0; i < sizeof level_rows / sizeof level_rows[0]; i++) {
        const LevelRow *row = &level_rows[i];
        voices_setup(0x03);
        for (k = 1; k < 9; k++) aram[0x300 + k] = 0x77;
        for (v = 0; v < 8; v++) {
            dsp_put((uint8_t)(v << 4 | 1), 0x80);
            dsp_put((uint8_t)(v << 4 | 5), 0x8F);
            dsp_put((uint8_t)(v << 4 | 6), 0xE0);
        }
        dsp_put(0x0C, row->main_vol);
        dsp_put(0x1C, row->main_vol);
        dsp_put(0x2C, row->echo_vol);
        dsp_put(0x3C, row->echo_vol);
        dsp_put(0x7F, 0x7F);
        dsp_put(0x6D, 0x80);
        dsp_put(0x4D, row->eon);
        dsp_put(0x6C, 0x00);
        dsp_put(0x4C, row->kon);
        run_samples(5 + 20);
        CHECK(row->name, voice[0].env, 0x7FF);
        CHECK(row->name, last_l, row->want_l);
        CHECK(row->name, last_r, row->want_r);
    }
}

/* ---- music and sound effects ---- */

static void test_sfx_split(void) {
    int both;
    /* Voice 1 is keyed on while its bit is set in the mask byte: an
       effect. */
    voices_setup(0x03);
    dsp_put(0x11, 0x00); /* voice 1 on the left only, voice 0 on the right only */
    dsp_put(0x00, 0x00);
    aram[0x0010] = 0x02;
    dsp_put(0x4C, 0x03);
    dsp_sample();
    aram[0x0010] = 0x00;
    run_samples(10);
    CHECK("voice 1 is an effect", sfx_voices, 0x02);
    both = last_l;
    CHECK("both sound", last_l != 0 && last_r != 0, 1);
    audio_sfx_vol = 0;
    dsp_sample();
    CHECK("effects at 0: voice 1 silent", last_l, 0);
    CHECK("effects at 0: voice 0 heard", last_r != 0, 1);
    audio_sfx_vol = 50;
    dsp_sample();
    /* The voice's 4056, halved, at volume 127, at main volume 127. */
    CHECK("effects at 50", last_l, (((4056 * 50 / 100) * 0x7F) >> 7) * 0x7F >> 7);
    audio_sfx_vol = 100;
    audio_music_vol = 0;
    dsp_sample();
    CHECK("music at 0: voice 0 silent", last_r, 0);
    CHECK("music at 0: the effect is heard, kept past the mask byte's change", last_l, both);
    audio_music_vol = 100;
    dsp_put(0x4C, 0x02);
    run_samples(10);
    CHECK("keyed on again without its bit: music", sfx_voices, 0);
}

int main(int argc, char **argv) {
    (void)run_rom;
    (void)load_rom;
    (void)argc;
    (void)argv;
    test_brr();
    test_rates();
    test_envelopes();
    test_noise();
    test_key_on_and_end();
    test_key_off_and_flags();
    test_pitch_modulation();
    test_echo();
    test_levels();
    test_sfx_split();
    return check_result();
}
