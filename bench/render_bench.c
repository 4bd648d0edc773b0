/* The picture's benchmark: milliseconds per frame of the row renderer for
   a busy mode 1 screen (three backgrounds, 64 sprites, colour math with the
   subscreen), a rotated mode 7 screen and the mode 1 screen in the widest
   field; then what the row clock and four HDMA channels add to a frame.
   Built by render_bench.sh with each compiler; prints its figures with the
   goals beside them.
   Usage: render_bench [frames] [gcc|tcc], the second naming the goals. */
#include "snes_core.inc"

#include <time.h>

#include "no_game.h"

static uint32_t rng = 2463534242u;
static uint32_t rnd(void) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
}

/* CPU time, as other work on a shared machine would add to the wall's. */
static double now_ms(void) {
    return (double)clock() * 1e3 / CLOCKS_PER_SEC;
}

/* A game's screen: tiles of shapes (stripes, rings, blocks, dither, with
   transparent parts), maps that repeat them with gaps, colours, and 64
   sprites of 32 x 32 over the screen. */
static int tile_colour(int kind, int x, int y) {
    switch (kind & 7) {
    case 0: return 0;
    case 1: return 1 + (x + y) % 15;
    case 2: return (x - 4) * (x - 4) + (y - 4) * (y - 4) < 12 ? 3 + x : 0;
    case 3: return y < 4 ? 7 : 9;
    case 4: return (x ^ y) & 1 ? 5 : 0;
    case 5: return x == 0 || y == 0 ? 2 : 11;
    case 6: return x > y ? 12 : 0;
    default: return 1 + (kind >> 3) % 15;
    }
}

static void scene_mode1(void) {
    int i, t, x, y, p;
    memset(vram, 0, sizeof vram);
    for (t = 0; t < 1024; t++)
        for (y = 0; y < 8; y++)
            for (p = 0; p < 4; p++) {
                uint8_t b = 0;
                for (x = 0; x < 8; x++) b |= (uint8_t)((tile_colour(t, x, y) >> p & 1) << (7 - x));
                vram[(t * 32 + (p >> 1) * 16 + y * 2 + (p & 1)) & 0xFFFF] = b;
            }
    for (i = 0; i < 3 * 1024; i++) { /* the maps at words 20480, 22528, 24576 */
        uint16_t e = (uint16_t)((rnd() % 5 ? rnd() & 0x3FF : 0) | (rnd() & 0xFC00));
        ppu_vram_write16((uint16_t)(20480 + (i / 1024) * 2048 + i % 1024), e);
    }
    for (i = 0; i < 512; i++) cgram[i] = (uint8_t)(i & 1 ? rnd() & 0x7F : rnd());
    for (i = 0; i < 128; i++) {
        oam[i * 4] = (uint8_t)(i < 64 ? rnd() : 0);
        oam[i * 4 + 1] = (uint8_t)(i < 64 ? rnd() % 224 : 0xE0);
        oam[i * 4 + 2] = (uint8_t)rnd();
        oam[i * 4 + 3] = (uint8_t)rnd();
    }
    for (i = 0; i < 32; i++) oam[512 + i] = 0xAA; /* all large */
    memset(hw + 0x2100, 0, 0x40);
    hw[0x2100] = 0x0F;
    hw[0x2101] = 3 << 5;           /* sprite tiles at word 0, 16 and 32 */
    hw[0x2105] = 0x01;
    hw[0x2107] = 0x50; /* BG1 map at word 20480 */
    hw[0x2108] = 0x58;
    hw[0x2109] = 0x60;
    hw[0x210B] = 0x00;
    hw[0x210C] = 0x00;
    hw[0x212C] = 0x13;             /* BG1, BG2 and sprites on the main screen */
    hw[0x212D] = 0x04;             /* BG3 on the subscreen */
    hw[0x2130] = 0x02;
    hw[0x2131] = 0x43;             /* BG1 and BG2 add half the subscreen */
    bg_hofs[0] = 13;
    bg_vofs[0] = 7;
    bg_hofs[1] = 100;
    bg_hofs[2] = 3;
}

/* A quarter turn and a half of scale about the centre. */
static void scene_mode7(void) {
    scene_mode1();
    hw[0x2105] = 0x07;
    hw[0x212C] = 0x11;
    hw[0x212D] = 0;
    hw[0x2131] = 0;
    m7_a = 181;
    m7_b = -181;
    m7_c = 181;
    m7_d = 181;
    m7_x0 = 128;
    m7_y0 = 112;
    m7_hofs = 40;
    m7_vofs = -30;
}

/* Four channels of one line each all frame: scroll, colour, window and
   fixed colour, as a game's wave, gradient and spotlight effects do. */
static void hdma_tables(void) {
    static const uint8_t dests[4] = {0x0D, 0x21, 0x26, 0x32};
    static const uint8_t modes[4] = {2, 0, 1, 0};
    int ch, line, at;
    hw[0x420C] = 0;
    for (ch = 0; ch < 4; ch++) {
        uint32_t r = 0x4300u + (uint32_t)ch * 16, base = 0x10000u + (uint32_t)ch * 0x1000;
        hw[r] = modes[ch];
        hw[r + 1] = dests[ch];
        hw[r + 2] = (uint8_t)base;
        hw[r + 3] = (uint8_t)(base >> 8);
        hw[r + 4] = 0x7F;
        at = (int)base;
        for (line = 0; line < 224; line++) {
            int k, n = hdma_unit[modes[ch]];
            wram[at++] = 1;
            for (k = 0; k < n; k++) wram[at++] = (uint8_t)rnd();
        }
        wram[at] = 0;
        hw[0x420C] |= (uint8_t)(1 << ch);
    }
}

/* Milliseconds of CPU time per frame of drawing the 224 rows directly,
   best of five. */
static double rows_ms(int frames) {
    double best = 1e30;
    int rep, f, y;
    for (rep = 0; rep < 5; rep++) {
        double t = now_ms();
        for (f = 0; f < frames; f++)
            for (y = 0; y < SCREEN_H; y++) render_row(y, fb_back + (size_t)y * (size_t)screen_w * 3);
        t = (now_ms() - t) / frames;
        if (t < best) best = t;
    }
    return best;
}

/* Milliseconds of CPU time per frame through the frame clock: a PPU
   register written every 100 ticks as a game's code would, and the frame
   end; best of five. */
static double clock_ms(int frames) {
    double best = 1e30;
    int rep, f;
    for (rep = 0; rep < 5; rep++) {
        double t = now_ms();
        for (f = 0; f < frames; f++) {
            for (tick_in_frame = 0; tick_in_frame < frame_len; tick_in_frame += 100) bus_write8(0x2131, 0x43);
            tick_in_frame = frame_len;
            ppu_frame_end();
        }
        t = (now_ms() - t) / frames;
        if (t < best) best = t;
    }
    tick_in_frame = 0;
    return best;
}

static void line(const char *what, double ms, double goal) {
    if (goal > 0)
        printf("  %-44s %7.3f ms a frame  (goal: at most %.2f ms: %s)\n", what, ms, goal,
               ms <= goal ? "met" : "NOT met");
    else
        printf("  %-44s %7.3f ms a frame\n", what, ms);
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 200, tcc = argc > 2 && !strcmp(argv[2], "tcc");
    double blank;
    (void)run_rom;
    (void)load_rom;
    if (frames < 1) frames = 1;
    printf("the row renderer (%s, CPU time):\n", tcc ? "tcc" : "gcc -O2");
    scene_mode1();
    line("mode 1, sprites, colour math", rows_ms(frames), tcc ? 1.5 : 0.3);
    scene_mode7();
    line("mode 7", rows_ms(frames), 0);
    scene_mode1();
    ppu_set_wide(96);
    line("mode 1 in a field of 448 columns", rows_ms(frames), 0);
    ppu_set_wide(0);
    ppu_frame_end();
    /* The clock's own work: the same frames with the rows blanked, so that
       drawing costs next to nothing, with and without the channels. */
    scene_mode1();
    hw[0x2100] = 0x80;
    blank = rows_ms(frames);
    hdma_tables();
    line("the row clock and four HDMA channels", clock_ms(frames) - blank, tcc ? 0 : 0.05);
    return 0;
}
