/* The picture in process: rows drawn from hand-made PPU states, each probe
   naming the CGRAM index (or colour) a column must show; the row fill
   against the pixel-by-pixel path over random states; then the row clock,
   HDMA, the wide field and the screenshot.
   Usage: render_test <work dir>, where it writes its screenshot. */
#include "snes_core.inc"

#include "c_check.h"
#include "no_game.h"

/* ---- fixtures ---- */

/* Every CGRAM index gets a colour of its own, never black, so that a
   column's colour tells which index it shows. */
static uint16_t col15(int i) {
    return (uint16_t)(i * 0x55 + 7);
}

static void fresh(void) {
    int i;
    memset(hw, 0, sizeof hw);
    memset(vram, 0, sizeof vram);
    memset(oam, 0, sizeof oam);
    memset(fixed_col, 0, sizeof fixed_col);
    memset(bg_hofs, 0, sizeof bg_hofs);
    memset(bg_vofs, 0, sizeof bg_vofs);
    memset(hdma_ch, 0, sizeof hdma_ch);
    m7_a = m7_b = m7_c = m7_d = m7_x0 = m7_y0 = m7_hofs = m7_vofs = 0;
    for (i = 0; i < 256; i++) {
        cgram[i * 2] = (uint8_t)col15(i);
        cgram[i * 2 + 1] = (uint8_t)(col15(i) >> 8);
    }
    /* Sprites below the picture unless a case places them. */
    for (i = 0; i < 128; i++) oam[i * 4 + 1] = 0xE0;
    ppu_sprite_xoff_clear();
    ppu_wide_blank_clear();
    wide_x0 = wide_next = 0;
    screen_w = SCREEN_W;
    hw[0x2100] = 0x0F;
    frame_len = 20000;
    tick_in_frame = 0;
    fb_have = 0;
    hdma_transfers = 0;
    ppu_frame_restart(); /* the memories were changed behind the ports */
}

static void set_col15(int i, uint16_t c) {
    cgram[i * 2] = (uint8_t)c;
    cgram[i * 2 + 1] = (uint8_t)(c >> 8 & 0x7F);
}

#define RGB15(r, g, b) ((uint16_t)((r) | (g) << 5 | (b) << 10))

static void put_word(uint32_t word, uint16_t v) {
    ppu_vram_write16((uint16_t)word, v);
}

/* A tile at a byte address whose pixel (ix, iy) has colour f(ix, iy). */
static void put_tile(uint32_t addr, int bpp, int (*f)(int ix, int iy)) {
    int ix, iy, p;
    for (iy = 0; iy < 8; iy++)
        for (p = 0; p < bpp; p++) {
            uint8_t b = 0;
            for (ix = 0; ix < 8; ix++) b |= (uint8_t)((f(ix, iy) >> p & 1) << (7 - ix));
            vram[(addr + (uint32_t)(p >> 1) * 16 + (uint32_t)iy * 2 + (uint32_t)(p & 1)) & 0xFFFF] = b;
        }
}

static int solid_c;
static int solid(int ix, int iy) {
    (void)ix;
    (void)iy;
    return solid_c;
}
static int by_column(int ix, int iy) {
    (void)iy;
    return ix + 1;
}
static int by_row(int ix, int iy) {
    (void)ix;
    return iy + 1;
}
static int corner(int ix, int iy) {
    return !ix && !iy;
}

static void put_solid(uint32_t addr, int bpp, int c) {
    solid_c = c;
    put_tile(addr, bpp, solid);
}

/* What column x of row y shows: the CGRAM index whose colour it has; -1
   for black, -2 for a colour of no index. */
static uint8_t row_buf[SCREEN_W_MAX * 3];

static uint32_t rgb_at(int y, int x) {
    const uint8_t *p;
    render_row(y, row_buf);
    p = row_buf + (x + wide_x0) * 3;
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

static uint32_t rgb_of15(uint16_t c) {
    return (uint32_t)c5to8(c & 31) << 16 | (uint32_t)c5to8(c >> 5 & 31) << 8 | c5to8(c >> 10 & 31);
}

static int shown(int y, int x) {
    uint32_t rgb = rgb_at(y, x);
    int i;
    if (!rgb) return -1;
    for (i = 0; i < 256; i++)
        if (rgb_of15(cgram_color(i)) == rgb) return i;
    return -2;
}

/* The 15-bit colour of a column at full brightness. */
static uint16_t colour_at(int y, int x) {
    uint32_t rgb = rgb_at(y, x);
    return (uint16_t)((rgb >> 19 & 31) | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31) << 10);
}

/* ---- backgrounds ---- */

/* Tile 1 (4 bpp, base 0) solid colour c for the background cases of mode 1;
   BG1's map at word 1024 (byte 2048), one screen. */
static void mode1_bg1(void) {
    hw[0x2105] = 1;
    hw[0x2107] = 0x04;
    hw[0x212C] = 0x01;
}

static void test_tile_formats(void) {
    int x;
    /* Mode 0, 2 bpp: planes 0 and 1 of row 0 at bytes 16 and 17. */
    fresh();
    vram[16] = 0xA0;
    vram[17] = 0x60;
    vram[16 + 3 * 2] = 0x01; /* row 3, pixel 7: colour 1 */
    put_word(1024, 0x0801);  /* tile 1, palette 2 */
    hw[0x2107] = 0x04;
    hw[0x212C] = 0x01;
    CHECK("2 bpp: planes 0 and 1 give colour 1", shown(0, 0), 9);
    CHECK("2 bpp: colour 2", shown(0, 1), 10);
    CHECK("2 bpp: colour 3", shown(0, 2), 11);
    CHECK("2 bpp: colour 0 is transparent", shown(0, 3), 0);
    CHECK("2 bpp: tile row 3", shown(3, 7), 9);
    /* The same map and tile as BG3 of mode 0: its own 32 colours. */
    hw[0x2109] = 0x04;
    hw[0x212C] = 0x04;
    CHECK("mode 0 BG3 adds 64", shown(0, 1), 64 + 10);
    /* Mode 1, 4 bpp: planes 2 and 3 at +16. */
    fresh();
    mode1_bg1();
    vram[32] = 0x80;
    vram[33] = 0x80;
    vram[48] = 0xC0;
    vram[49] = 0x81;
    put_word(1024, 0x0C01); /* palette 3 */
    CHECK("4 bpp: all four planes", shown(0, 0), 48 + 15);
    CHECK("4 bpp: plane 2", shown(0, 1), 48 + 4);
    CHECK("4 bpp: plane 3", shown(0, 7), 48 + 8);
    CHECK("4 bpp: transparent", shown(0, 2), 0);
    /* Mode 3, 8 bpp: no palette. */
    fresh();
    hw[0x2105] = 3;
    hw[0x2107] = 0x04;
    hw[0x212C] = 0x01;
    vram[64] = 0x80;  /* plane 0 */
    vram[113] = 0x80; /* plane 7 */
    vram[112] = 0x40; /* plane 6 */
    put_word(1024, 0x1401);
    CHECK("8 bpp: planes 0 and 7", shown(0, 0), 129);
    CHECK("8 bpp: plane 6", shown(0, 1), 64);
    /* The tile base of each background: BG2 of mode 1 from $210B's high
       nibble (8192 bytes a step). */
    fresh();
    hw[0x2105] = 1;
    hw[0x2108] = 0x08; /* BG2's map at word 2048 */
    hw[0x210B] = 0x20; /* BG2's tiles at byte 16384 */
    hw[0x212C] = 0x02;
    put_solid(16384 + 32, 4, 5);
    put_word(2048, 0x0001);
    for (x = 0; x < 8; x++) CHECK("BG2's tile base", shown(0, x), 5);
}

static void test_maps(void) {
    /* 64 x 64: tile (33, 34) in screen 3. */
    fresh();
    mode1_bg1();
    hw[0x2107] = 0x07;
    put_solid(32, 4, 3);
    put_word(1024 + 3 * 1024 + 2 * 32 + 1, 0x0001);
    bg_hofs[0] = 33 * 8;
    bg_vofs[0] = 34 * 8;
    CHECK("64 x 64: the fourth screen", shown(0, 0), 3);
    CHECK("64 x 64: the next tile is empty", shown(0, 8), 0);
    /* 32 x 64: tile (1, 34) in screen 1, below screen 0. */
    hw[0x2107] = 0x06;
    put_word(1024 + 1024 + 2 * 32 + 1, 0x0001);
    bg_hofs[0] = 8;
    CHECK("32 x 64: the second screen", shown(0, 0), 3);
    /* 32 wide wraps at 256 pixels. */
    hw[0x2107] = 0x04;
    put_word(1024 + 5, 0x0001);
    bg_hofs[0] = 256 + 40;
    bg_vofs[0] = 0;
    CHECK("32 wide: tile 37 is tile 5", shown(0, 0), 3);
    /* 64 wide: tile 37 lies in screen 1. */
    hw[0x2107] = 0x05;
    CHECK("64 wide: tile 37 is not tile 5", shown(0, 0), 0);
    put_word(1024 + 1024 + 5, 0x0001);
    CHECK("64 wide: tile 37 in the second screen", shown(0, 0), 3);
}

static void test_flips(void) {
    fresh();
    mode1_bg1();
    put_tile(32, 4, corner);
    put_word(1024, 0x0001);
    CHECK("no flip: pixel (0, 0)", shown(0, 0), 1);
    CHECK("no flip: not (7, 0)", shown(0, 7), 0);
    put_word(1024, 0x4001);
    CHECK("horizontal flip: (7, 0)", shown(0, 7), 1);
    CHECK("horizontal flip: not (0, 0)", shown(0, 0), 0);
    put_word(1024, 0x8001);
    CHECK("vertical flip: (0, 7)", shown(7, 0), 1);
    put_word(1024, 0xC001);
    CHECK("both flips: (7, 7)", shown(7, 7), 1);
    /* 16 x 16 tiles: tiles N, N+1, N+16 and N+17 make one. */
    fresh();
    mode1_bg1();
    hw[0x2105] = 0x11;
    put_solid(32 * 2, 4, 1);
    put_solid(32 * 3, 4, 2);
    put_solid(32 * 18, 4, 3);
    put_solid(32 * 19, 4, 4);
    put_word(1024, 0x0002);
    CHECK("16 x 16: top left", shown(0, 0), 1);
    CHECK("16 x 16: top right", shown(0, 8), 2);
    CHECK("16 x 16: bottom left", shown(8, 0), 3);
    CHECK("16 x 16: bottom right", shown(15, 15), 4);
    CHECK("16 x 16: the next entry", shown(0, 16), 0);
    put_word(1024, 0x4002);
    CHECK("16 x 16 flipped: top left shows N+1", shown(0, 0), 2);
    put_word(1024, 0x8002);
    CHECK("16 x 16 flipped: top left shows N+16", shown(0, 0), 3);
}

/* ---- priorities ---- */

typedef struct PrioCase {
    const char *name;
    uint8_t mode, bg3_front;
    uint8_t pri[4];  /* tile priority bit of BG1-BG4; 2: the layer is off */
    int sprite;      /* the sprite's priority, -1 none */
    int want;        /* layer shown: 0-3 BG1-BG4, 4 the sprite, 5 the backdrop */
} PrioCase;

static const PrioCase prio_cases[] = {
    {"mode 1: BG1 lo before S0", 1, 0, {0, 0, 0, 2}, 0, 0},
    {"mode 1: S2 before BG1 lo", 1, 0, {0, 0, 0, 2}, 2, 4},
    {"mode 1: BG1 hi before S2", 1, 0, {1, 0, 0, 2}, 2, 0},
    {"mode 1: S3 before BG1 hi", 1, 0, {1, 1, 1, 2}, 3, 4},
    {"mode 1: BG2 hi before BG1 lo", 1, 0, {0, 1, 0, 2}, -1, 1},
    {"mode 1: BG1 lo before BG3 hi", 1, 0, {0, 2, 1, 2}, 1, 0},
    {"mode 1: S1 before BG3 hi", 1, 0, {2, 2, 1, 2}, 1, 4},
    {"mode 1: BG3 hi before S0", 1, 0, {2, 2, 1, 2}, 0, 2},
    {"mode 1: S0 before BG3 lo", 1, 0, {2, 2, 0, 2}, 0, 4},
    {"mode 1, BG3 in front: BG3 hi before S3", 1, 1, {1, 1, 1, 2}, 3, 2},
    {"mode 1, BG3 in front: BG3 lo stays behind", 1, 1, {2, 2, 0, 2}, 0, 4},
    {"mode 0: BG4 hi before S0", 0, 0, {2, 2, 2, 1}, 0, 3},
    {"mode 0: S1 before BG3 hi", 0, 0, {2, 2, 1, 1}, 1, 4},
    {"mode 0: BG3 lo before BG4 lo", 0, 0, {2, 2, 0, 0}, -1, 2},
    {"mode 0: BG2 lo before BG3 hi", 0, 0, {2, 0, 1, 1}, -1, 1},
    {"mode 2: BG2 hi before BG1 lo", 2, 0, {0, 1, 2, 2}, -1, 1},
    {"mode 2: S1 before BG1 lo", 2, 0, {0, 0, 2, 2}, 1, 4},
    {"mode 2: BG1 lo before S0", 2, 0, {0, 0, 2, 2}, 0, 0},
    {"mode 2: S0 before BG2 lo", 2, 0, {2, 0, 2, 2}, 0, 4},
    {"mode 2: S2 before BG2 hi", 2, 0, {2, 1, 2, 2}, 2, 4},
    {"mode 3: BG1 hi before S2", 3, 0, {1, 1, 2, 2}, 2, 0},
    {"mode 6: S1 before BG1 lo", 6, 0, {0, 2, 2, 2}, 1, 4},
    {"mode 6: BG1 hi before S2", 6, 0, {1, 2, 2, 2}, 2, 0},
    {"mode 1: BG4 does not exist", 1, 0, {2, 2, 2, 0}, -1, 5},
};

/* Every layer of the case opaque at column 0 of row 0 in a colour of its
   own; the sprite 8 x 8 at (0, 0), palette 0 colour 1. */
static void test_priorities(void) {
    size_t i;
    int bg;
    for (i = 0; i < sizeof prio_cases / sizeof prio_cases[0]; i++) {
        const PrioCase *t = &prio_cases[i];
        int want;
        fresh();
        hw[0x2105] = (uint8_t)(t->mode | (t->bg3_front ? 8 : 0));
        for (bg = 0; bg < 4; bg++) {
            int bpp = bg_bpp[t->mode][bg] ? bg_bpp[t->mode][bg] : 2;
            /* Map of BGn at word 1024 * (n + 1), its tiles at 8192 * (n + 1). */
            uint32_t base = 8192u * (uint32_t)(bg + 1);
            if (t->pri[bg] == 2) continue;
            hw[0x2107 + bg] = (uint8_t)((bg + 1) << 2);
            hw[0x210B + bg / 2] |= (uint8_t)((bg + 1) << (bg & 1 ? 4 : 0));
            put_solid(base + (uint32_t)bpp * 8, bpp, 1);
            put_word(1024u * (uint32_t)(bg + 1), (uint16_t)(1 | (bg + 1) << 10 | t->pri[bg] << 13));
            hw[0x212C] |= (uint8_t)(1 << bg);
        }
        if (t->sprite >= 0) {
            hw[0x2101] = 0x03; /* sprite tiles at word 24576 */
            put_solid(49152, 4, 1);
            oam[0] = 0;
            oam[1] = 0xFF; /* starts on row 0 */
            oam[2] = 0;
            oam[3] = (uint8_t)(t->sprite << 4);
            hw[0x212C] |= 0x10;
        }
        hw[0x212D] = t->mode == 6 ? hw[0x212C] : 0; /* hires blends the two */
        want = t->want == 5 ? 0 : t->want == 4 ? 129 : -3;
        if (t->want < 4) {
            int bpp = bg_bpp[t->mode][t->want];
            want = bpp == 8 ? 1 : bpp == 4 ? (t->want + 1) * 16 + 1 : (t->want + 1) * 4 + 1;
            if (t->mode == 0) want += t->want * 32;
        }
        CHECK(t->name, shown(0, 0), want);
    }
    /* Mode 7: S2, then the mode 7 background, then S1. */
    for (bg = 1; bg <= 2; bg++) {
        fresh();
        hw[0x2105] = 7;
        hw[0x212C] = 0x11;
        m7_a = m7_d = 0x100;
        vram[1] = 9; /* tile 0, pixel (0, 0): colour 9 */
        hw[0x2101] = 0x03;
        put_solid(49152, 4, 1);
        oam[1] = 0xFF;
        oam[3] = (uint8_t)(bg << 4);
        CHECK(bg == 1 ? "mode 7 before S1" : "S2 before mode 7", shown(0, 0), bg == 1 ? 9 : 129);
    }
}

/* ---- sprites ---- */

/* Sprite i at (x, y) with a tile, attributes and size bit. */
static void sprite(int i, int x, int y, int tile, int attr, int large) {
    oam[i * 4] = (uint8_t)x;
    oam[i * 4 + 1] = (uint8_t)y;
    oam[i * 4 + 2] = (uint8_t)tile;
    oam[i * 4 + 3] = (uint8_t)attr;
    oam[512 + i / 4] = (uint8_t)((oam[512 + i / 4] & ~(3 << (i % 4 * 2))) | ((x >> 8 & 1) | large << 1)
                                                                                  << (i % 4 * 2));
}

/* Sprite tiles at word 0: character k (of 256) solid colour k % 13 + 1, so
   that characters 16 apart differ. */
static void sprite_chars(void) {
    int k;
    hw[0x2105] = 1;
    hw[0x2101] = 0;
    hw[0x212C] = 0x10;
    for (k = 0; k < 256; k++) put_solid((uint32_t)k * 32, 4, k % 13 + 1);
}

static void test_sprite_shapes(void) {
    fresh();
    sprite_chars();
    hw[0x2101] = 0x20; /* 8 x 8 and 32 x 32 */
    sprite(0, 10, 9, 0x00, 0, 1);
    CHECK("32 x 32: first row is Y + 1", shown(10, 10), 128 + 1);
    CHECK("32 x 32: not row Y", shown(9, 10), 0);
    CHECK("32 x 32: last row", shown(41, 41), 128 + (0x33 % 13 + 1));
    CHECK("32 x 32: below", shown(42, 41), 0);
    CHECK("32 x 32: right of it", shown(41, 42), 0);
    CHECK("32 x 32: characters by nibbles", shown(20, 30), 128 + (0x12 % 13 + 1));
    hw[0x2101] = 0xC0; /* 16 x 32 small */
    sprite(0, 10, 9, 0x00, 0, 0);
    CHECK("16 x 32: width 16", shown(10, 25), 128 + 2);
    CHECK("16 x 32: not 17", shown(10, 26), 0);
    CHECK("16 x 32: height 32", shown(41, 10), 128 + (0x30 % 13 + 1));
    /* 16 x 16 flips and the palette. */
    hw[0x2101] = 3 << 5; /* 16 x 16 and 32 x 32 */
    sprite(0, 0, 0xFF, 0x00, 0x0A, 0); /* palette 5 */
    CHECK("16 x 16: top left", shown(0, 0), 128 + 80 + 1);
    CHECK("16 x 16: top right", shown(0, 8), 128 + 80 + 2);
    CHECK("16 x 16: bottom left", shown(8, 0), 128 + 80 + (0x10 % 13 + 1));
    sprite(0, 0, 0xFF, 0x00, 0x40, 0);
    CHECK("16 x 16, horizontal flip", shown(0, 0), 128 + 2);
    sprite(0, 0, 0xFF, 0x00, 0x80, 0);
    CHECK("16 x 16, vertical flip", shown(0, 0), 128 + (0x10 % 13 + 1));
    CHECK("16 x 16, vertical flip, bottom", shown(15, 0), 128 + 1);
    /* Each nibble of the character wraps on its own. */
    sprite(0, 0, 0xFF, 0xFF, 0, 0);
    CHECK("tile FF: right half is F0", shown(0, 8), 128 + (0xF0 % 13 + 1));
    CHECK("tile FF: bottom half is 0F", shown(8, 0), 128 + (0x0F % 13 + 1));
    sprite(0, 0, 0xFF, 0x1F, 0, 0);
    CHECK("tile 1F: right half is 10", shown(0, 8), 128 + (0x10 % 13 + 1));
    /* X bit 8: 504 is -8. */
    sprite(0, 504, 0xFF, 0x00, 0, 0);
    CHECK("X 504 is -8", shown(0, 0), 128 + 2);
    /* A pixel inside a character, flipped. */
    fresh();
    hw[0x212C] = 0x10;
    put_tile(0, 4, corner);
    sprite(0, 20, 0xFF, 0, 0, 0);
    CHECK("8 x 8: its pixel (0, 0)", shown(0, 20), 129);
    sprite(0, 20, 0xFF, 0, 0xC0, 0);
    CHECK("8 x 8 flipped both ways: pixel (7, 7)", shown(7, 27), 129);
    CHECK("8 x 8 flipped: not (0, 0)", shown(0, 20), 0);
    /* The second name table: base + the gap. */
    fresh();
    hw[0x212C] = 0x10;
    hw[0x2101] = 0x09; /* base 8192 words, gap 2 * 4096 words */
    put_solid((8192u + 8192u) * 2, 4, 6);
    sprite(0, 0, 0xFF, 0, 0x01, 0);
    CHECK("second name table", shown(0, 0), 128 + 6);
    /* A lower index in front; Y 250 wraps to the top. */
    fresh();
    sprite_chars();
    hw[0x2101] = 3 << 5;
    sprite(0, 0, 0xFF, 0x01, 0, 0);
    sprite(1, 0, 0xFF, 0x00, 0, 0);
    CHECK("the lower index in front", shown(0, 0), 128 + 2);
    sprite(0, 100, 250, 0x00, 0, 0);
    CHECK("Y 250: row 0 is tile row 5", shown(0, 100), 128 + 1);
    CHECK("Y 250: row 2 is tile row 7", shown(2, 100), 128 + 1);
    CHECK("Y 250: row 3 is tile row 8", shown(3, 100), 128 + (0x10 % 13 + 1));
    CHECK("Y 250: row 10 is tile row 15", shown(10, 100), 128 + (0x10 % 13 + 1));
    CHECK("Y 250: not row 11", shown(11, 100), 0);
}

static void test_sprite_limits(void) {
    int i;
    /* 32 sprites off the screen on row 50 use up the row. */
    fresh();
    sprite_chars();
    for (i = 0; i < 32; i++) sprite(i, 256 + 64, 49, 0, 0, 0);
    sprite(32, 100, 49, 0, 0, 0);
    CHECK("the 33rd sprite on a row is not drawn", shown(50, 100), 0);
    sprite(31, 256 + 64, 30, 0, 0, 0);
    CHECK("the 32nd is drawn", shown(50, 100), 129);
    /* Nine sprites of 4 slices: 36 of 34. */
    fresh();
    sprite_chars();
    hw[0x2101] = 1 << 5; /* 8 x 8 and 32 x 32 */
    for (i = 1; i < 9; i++) sprite(i, 100, 49, 0, 0, 1);
    sprite(0, 0, 49, 0, 0, 1);
    CHECK("sprite 0 keeps its first slice", shown(50, 0), 129);
    CHECK("and its second", shown(50, 15), 128 + 2);
    CHECK("but not its third", shown(50, 16), 0);
    CHECK("nor its fourth", shown(50, 31), 0);
    CHECK("the others are whole", shown(50, 131), 128 + (3 % 13 + 1));
    /* Slices wholly in the extra columns do not count. */
    ppu_set_wide(32);
    for (i = 1; i < 9; i++) {
        sprite(i, 0, 49, 0, 0, 1);
        ppu_sprite_xoff(i, 260);
    }
    CHECK("with the others in the extra columns, sprite 0 is whole", shown(50, 31), 128 + (3 % 13 + 1));
    CHECK("the others are drawn there", shown(50, 261), 129);
    CHECK("up to the field's edge", shown(50, 287), 128 + 4);
    /* 33 slices for the others leave sprite 0 one: its two slices in the
       extra columns cost nothing, its third takes the last, its fourth is
       not drawn. */
    ppu_sprite_xoff_clear();
    for (i = 1; i < 9; i++) sprite(i, 100, 49, 0, 0, 1);
    sprite(9, 200, 49, 0, 0, 0);
    sprite(0, 0, 49, 0, 0, 1);
    ppu_sprite_xoff(0, -16);
    CHECK("a slice wholly in the extra columns", shown(50, -16), 129);
    CHECK("and the next, ending at column -1", shown(50, -1), 128 + 2);
    CHECK("the last slice of the budget", shown(50, 0), 128 + 3);
    CHECK("none left", shown(50, 8), 0);
}

/* ---- windows ---- */

typedef struct WinCase {
    const char *name;
    uint8_t w1l, w1r, w2l, w2r, nibble, logic;
    int x, want_hidden;
} WinCase;

static const WinCase win_cases[] = {
    {"window 1: inside", 10, 20, 0, 0, 0x2, 0, 10, 1},
    {"window 1: right edge inside", 10, 20, 0, 0, 0x2, 0, 20, 1},
    {"window 1: outside", 10, 20, 0, 0, 0x2, 0, 21, 0},
    {"window 1 inverted", 10, 20, 0, 0, 0x3, 0, 21, 1},
    {"left beyond right: empty", 30, 20, 0, 0, 0x2, 0, 25, 0},
    {"left beyond right, inverted: everywhere", 30, 20, 0, 0, 0x3, 0, 25, 1},
    {"window 2 alone", 0, 0, 15, 25, 0x8, 0, 22, 1},
    {"window 2 inverted", 0, 0, 15, 25, 0xC, 0, 22, 0},
    {"OR: window 1 only", 10, 20, 15, 25, 0xA, 0, 12, 1},
    {"OR: neither", 10, 20, 15, 25, 0xA, 0, 30, 0},
    {"AND: window 1 only", 10, 20, 15, 25, 0xA, 1, 12, 0},
    {"AND: both", 10, 20, 15, 25, 0xA, 1, 17, 1},
    {"XOR: both", 10, 20, 15, 25, 0xA, 2, 17, 0},
    {"XOR: window 2 only", 10, 20, 15, 25, 0xA, 2, 22, 1},
    {"XNOR: neither", 10, 20, 15, 25, 0xA, 3, 30, 1},
    {"XNOR: window 2 only", 10, 20, 15, 25, 0xA, 3, 22, 0},
    {"extra column left takes column 0", 0, 0, 0, 0, 0x2, 0, -5, 1},
    {"extra column right takes column 255", 255, 255, 0, 0, 0x2, 0, 260, 1},
    {"extra column right, outside", 0, 254, 0, 0, 0x2, 0, 260, 0},
};

/* BG2 (solid, colour 1) hidden by its window on the main screen. */
static void test_windows(void) {
    size_t i;
    for (i = 0; i < sizeof win_cases / sizeof win_cases[0]; i++) {
        const WinCase *t = &win_cases[i];
        fresh();
        ppu_set_wide(32);
        hw[0x2105] = 1;
        hw[0x2108] = 0x04;
        hw[0x212C] = 0x02;
        hw[0x212E] = 0x02;
        put_solid(32, 4, 1);
        put_word(1024 + (uint32_t)(((t->x + 256) / 8) % 32), 0x0001);
        hw[0x2123] = (uint8_t)(t->nibble << 4);
        hw[0x212A] = (uint8_t)(t->logic << 2);
        hw[0x2126] = t->w1l;
        hw[0x2127] = t->w1r;
        hw[0x2128] = t->w2l;
        hw[0x2129] = t->w2r;
        CHECK(t->name, shown(0, t->x), t->want_hidden ? 0 : 1);
    }
    /* The window applies only where the screen's mask says so. */
    fresh();
    hw[0x2105] = 1;
    hw[0x2108] = 0x04;
    hw[0x212C] = 0x02;
    put_solid(32, 4, 1);
    put_word(1024 + 1, 0x0001);
    hw[0x2123] = 0x20;
    hw[0x2126] = 0;
    hw[0x2127] = 255;
    CHECK("no mask, no window", shown(0, 8), 1);
    /* The sprite window: the nibble of $2125's low half, logic in $212B. */
    fresh();
    sprite_chars();
    sprite(0, 8, 0xFF, 0, 0, 0);
    hw[0x212E] = 0x10;
    hw[0x2125] = 0x02;
    hw[0x2126] = 8;
    hw[0x2127] = 11;
    CHECK("the sprite window hides", shown(0, 10), 0);
    CHECK("outside it the sprite shows", shown(0, 12), 129);
    /* Mode 7 takes BG1's window. */
    fresh();
    hw[0x2105] = 7;
    hw[0x212C] = 0x01;
    hw[0x212E] = 0x01;
    m7_a = m7_d = 0x100;
    vram[1] = 9;
    hw[0x2123] = 0x02;
    hw[0x2126] = 0;
    hw[0x2127] = 0;
    CHECK("mode 7 under BG1's window", shown(0, 0), 0);
    CHECK("mode 7 beside it", shown(0, 8), 9);
}

/* ---- colour math ---- */

typedef struct MathCase {
    const char *name;
    uint8_t r2130, r2131, clip_window; /* clip_window: the colour window over 10-20 */
    int sub_on, x;
    uint16_t want;
} MathCase;

#define MAIN_C RGB15(10, 20, 5)
#define SUB_C RGB15(25, 3, 5)
#define FIXED_C RGB15(4, 6, 8)

static const MathCase math_cases[] = {
    {"add the subscreen", 0x02, 0x01, 0, 1, 0, RGB15(31, 23, 10)},
    {"add and halve", 0x02, 0x41, 0, 1, 0, RGB15(17, 11, 5)},
    {"subtract: below 0 is 0", 0x02, 0x81, 0, 1, 0, RGB15(0, 17, 0)},
    {"subtract and halve", 0x02, 0xC1, 0, 1, 0, RGB15(0, 8, 0)},
    {"add the fixed colour", 0x00, 0x01, 0, 1, 0, RGB15(14, 26, 13)},
    {"the fixed colour halved", 0x00, 0x41, 0, 1, 0, RGB15(7, 13, 6)},
    {"an empty subscreen gives the fixed colour, not halved", 0x02, 0x41, 0, 0, 0, RGB15(14, 26, 13)},
    {"a layer that does not take part", 0x02, 0x02, 0, 1, 0, MAIN_C},
    {"clip always, then add", 0x02 | 0xC0, 0x01, 0, 1, 0, SUB_C},
    {"clip outside the colour window: outside", 0x02 | 0x40, 0x01, 1, 1, 30, SUB_C},
    {"clip outside the colour window: inside", 0x02 | 0x40, 0x01, 1, 1, 15, RGB15(31, 23, 10)},
    {"clip inside the colour window: inside", 0x02 | 0x80, 0x01, 1, 1, 15, SUB_C},
    {"clip always without math", 0xC0, 0x00, 0, 1, 0, 0},
    {"math only inside: inside", 0x02 | 0x10, 0x01, 1, 1, 15, RGB15(31, 23, 10)},
    {"math only inside: outside", 0x02 | 0x10, 0x01, 1, 1, 30, MAIN_C},
    {"math only outside: inside", 0x02 | 0x20, 0x01, 1, 1, 15, MAIN_C},
    {"math never", 0x02 | 0x30, 0x01, 0, 1, 0, MAIN_C},
};

/* BG1 on the main screen in MAIN_C (index 17), BG2 on the subscreen in
   SUB_C (index 33). */
static void test_colour_math(void) {
    size_t i;
    for (i = 0; i < sizeof math_cases / sizeof math_cases[0]; i++) {
        const MathCase *t = &math_cases[i];
        int k;
        fresh();
        hw[0x2105] = 1;
        hw[0x2107] = 0x04;
        hw[0x2108] = 0x08;
        hw[0x212C] = 0x01;
        hw[0x212D] = t->sub_on ? 0x02 : 0;
        put_solid(32, 4, 1);
        for (k = 0; k < 32; k++) {
            put_word(1024u + (uint32_t)k, 0x0401);
            put_word(2048u + (uint32_t)k, 0x0801);
        }
        set_col15(17, MAIN_C);
        set_col15(33, SUB_C);
        fixed_col[0] = 4;
        fixed_col[1] = 6;
        fixed_col[2] = 8;
        hw[0x2130] = t->r2130;
        hw[0x2131] = t->r2131;
        if (t->clip_window) {
            hw[0x2125] = 0x20;
            hw[0x2126] = 10;
            hw[0x2127] = 20;
        }
        CHECK(t->name, colour_at(0, t->x), t->want);
    }
    /* Sprites take part only with palettes 4-7; the backdrop with bit 5. */
    fresh();
    sprite_chars();
    set_col15(128 + 48 + 1, MAIN_C);
    set_col15(128 + 64 + 1, MAIN_C);
    fixed_col[0] = 4;
    fixed_col[1] = 6;
    fixed_col[2] = 8;
    hw[0x2131] = 0x10;
    sprite(0, 0, 0xFF, 0, 0x06, 0); /* palette 3 */
    CHECK("sprite palette 3 takes no part", colour_at(0, 0), MAIN_C);
    sprite(0, 0, 0xFF, 0, 0x08, 0); /* palette 4 */
    CHECK("sprite palette 4 takes part", colour_at(0, 0), RGB15(14, 26, 13));
    set_col15(0, MAIN_C);
    CHECK("the backdrop takes no part without bit 5", colour_at(0, 100), MAIN_C);
    hw[0x2131] = 0x20;
    CHECK("the backdrop takes part with bit 5", colour_at(0, 100), RGB15(14, 26, 13));
}

/* ---- brightness, mosaic, mode 7, offset per tile, hires ---- */

static void test_brightness(void) {
    uint32_t full;
    fresh();
    set_col15(0, RGB15(31, 16, 1));
    full = rgb_at(0, 0);
    CHECK("brightness 15 is the full colour", full, 0xFF8408);
    /* The console's scale: (b + 1) / 16 of the 16-bit form c * 257, a
       quarter of 1/16 at 0. */
    hw[0x2100] = 7;
    CHECK("brightness 7 is half", rgb_at(0, 0), 0x7F4204);
    hw[0x2100] = 14;
    CHECK("brightness 14", rgb_at(0, 0), 0xEF7C07);
    hw[0x2100] = 1;
    CHECK("brightness 1", rgb_at(0, 0), 0x1F1001);
    hw[0x2100] = 0;
    CHECK("brightness 0 is near black", rgb_at(0, 0), 0x030200);
    hw[0x2100] = 0x8F;
    ppu_set_wide(16);
    CHECK("forced blank is black", rgb_at(0, 100), 0);
    CHECK("forced blank: extra columns too", rgb_at(0, -16), 0);
}

/* Colours changed while the brightness steps, as a game does by HDMA line
   by line: each row shows its colours at its own brightness, never one
   kept from the last time a brightness was in force, whether the colour
   came through the port or was put into CGRAM behind it. Column 0 shows
   index 255 (an 8 bpp tile), column 100 the backdrop (index 0). */
typedef struct BrightStep {
    int index; /* the colour changed before the row, or -1 */
    int port;  /* written through $2121/$2122 */
    uint16_t colour;
    uint8_t bright;
    int x;
    uint32_t want;
} BrightStep;

#define BRIGHT_A RGB15(31, 16, 1)
#define BRIGHT_B RGB15(1, 31, 16)

static const BrightStep bright_steps[] = {
    {0, 0, BRIGHT_A, 7, 100, 0x7F4204},
    {-1, 0, 0, 14, 100, 0xEF7C07},
    {0, 0, BRIGHT_B, 14, 100, 0x07EF7C},
    {-1, 0, 0, 7, 100, 0x047F42},
    {255, 0, BRIGHT_A, 7, 0, 0x7F4204},
    {-1, 0, 0, 14, 0, 0xEF7C07},
    {255, 0, BRIGHT_B, 7, 0, 0x047F42},
    {-1, 0, 0, 14, 0, 0x07EF7C},
    {-1, 0, 0, 14, 100, 0x07EF7C},
    {1, 0, BRIGHT_A, 15, 100, 0x08FF84},
    {-1, 0, 0, 7, 100, 0x047F42},
    {0, 1, BRIGHT_A, 7, 100, 0x7F4204},
    {255, 1, BRIGHT_A, 14, 0, 0xEF7C07},
    {0, 1, BRIGHT_B, 14, 100, 0x07EF7C},
    {255, 0, BRIGHT_B, 14, 0, 0x07EF7C},
    {-1, 0, 0, 7, 0, 0x047F42},
    {-1, 0, 0, 7, 100, 0x047F42},
};

static void test_brightness_steps(void) {
    size_t i;
    fresh();
    hw[0x2105] = 3;
    hw[0x2107] = 0x04;
    hw[0x212C] = 0x01;
    put_solid(64, 8, 255);
    put_word(1024, 0x0001);
    for (i = 0; i < sizeof bright_steps / sizeof bright_steps[0]; i++) {
        const BrightStep *t = &bright_steps[i];
        char what[48];
        if (t->index >= 0 && t->port) {
            bus_write8(0x2121, (uint8_t)t->index);
            bus_write8(0x2122, (uint8_t)t->colour);
            bus_write8(0x2122, (uint8_t)(t->colour >> 8));
        } else if (t->index >= 0) {
            set_col15(t->index, t->colour);
        }
        hw[0x2100] = t->bright;
        snprintf(what, sizeof what, "brightness step %u", (unsigned)i);
        CHECK(what, rgb_at(0, t->x), t->want);
    }
}

static void test_mosaic(void) {
    fresh();
    mode1_bg1();
    put_tile(32, 4, by_column);
    put_word(1024, 0x0001);
    put_word(1024 + 1, 0x0001);
    hw[0x2106] = 0x31; /* size 4, BG1 */
    CHECK("mosaic 4: column 3 shows column 0", shown(0, 3), 1);
    CHECK("mosaic 4: column 5 shows column 4", shown(0, 5), 5);
    CHECK("mosaic 4: column 11 shows column 8", shown(0, 11), 1);
    hw[0x2106] = 0x32; /* BG2 only */
    CHECK("mosaic of another background", shown(0, 3), 4);
    /* BG1 on both screens, the subscreen added: both show the block. */
    hw[0x2106] = 0x31;
    hw[0x212D] = 0x01;
    hw[0x2130] = 0x02;
    hw[0x2131] = 0x01;
    set_col15(1, RGB15(3, 4, 5));
    set_col15(4, RGB15(10, 10, 10));
    CHECK("mosaic 4 on both screens, added", colour_at(0, 3), RGB15(6, 8, 10));
    fresh();
    mode1_bg1();
    put_tile(32, 4, by_row);
    put_word(1024, 0x0001);
    put_word(1024 + 32, 0x0001);
    hw[0x2106] = 0x31;
    CHECK("mosaic 4: row 0 shows itself", shown(0, 0), 1);
    CHECK("mosaic 4: row 1", shown(1, 0), 2);
    CHECK("mosaic 4: row 4 shows row 1", shown(4, 0), 2);
    CHECK("mosaic 4: row 5", shown(5, 0), 6);
    CHECK("mosaic 4: row 8 shows row 5", shown(8, 0), 6);
    CHECK("mosaic 4: row 9", shown(9, 0), 2);
    hw[0x2106] = 0x01; /* size 1 */
    CHECK("mosaic 1 is no mosaic", shown(4, 0), 5);
}

/* Map tile t at mode 7 map position (tx, ty); character t's pixel (i, j)
   has colour f. */
static void m7_map(int tx, int ty, int t) {
    vram[(ty * 128 + tx) * 2] = (uint8_t)t;
}

static void m7_char(int t, int (*f)(int ix, int iy)) {
    int i, j;
    for (j = 0; j < 8; j++)
        for (i = 0; i < 8; i++) vram[(t * 64 + j * 8 + i) * 2 + 1] = (uint8_t)f(i, j);
}

static int m7_pattern(int ix, int iy) {
    return 1 + iy * 8 + ix;
}

static void test_mode7(void) {
    fresh();
    hw[0x2105] = 7;
    hw[0x212C] = 0x01;
    m7_a = m7_d = 0x100;
    m7_map(0, 0, 1);
    m7_char(1, m7_pattern);
    m7_map(1, 0, 2);
    solid_c = 100;
    m7_char(2, solid);
    m7_map(127, 0, 3);
    solid_c = 50;
    m7_char(3, solid);
    solid_c = 77;
    m7_char(0, solid);
    CHECK("mode 7: pixel (0, 0)", shown(0, 0), 1);
    CHECK("mode 7: pixel (3, 2)", shown(2, 3), 20);
    CHECK("mode 7: the next tile", shown(0, 9), 100);
    m7_hofs = -8;
    CHECK("outside the plane, repeated", shown(0, 0), 50);
    hw[0x211A] = 0x40;
    CHECK("outside the plane, repeated (1)", shown(0, 0), 50);
    hw[0x211A] = 0x80;
    CHECK("outside the plane, transparent", shown(0, 0), 0);
    hw[0x211A] = 0xC0;
    CHECK("outside the plane, tile 0", shown(0, 0), 77);
    CHECK("inside the plane with tile 0 outside", shown(0, 8), 1);
    /* The plane's edge: column 1 is one past its last column. */
    m7_hofs = 1023;
    CHECK("the plane's last column", shown(0, 0), 50);
    CHECK("one past the plane's last column, tile 0", shown(0, 1), 77);
    hw[0x211A] = 0x80;
    CHECK("one past the plane's last column, transparent", shown(0, 1), 0);
    hw[0x211A] = 0;
    CHECK("one past the plane's last column, repeated", shown(0, 1), 1);
    m7_hofs = 0;
    hw[0x211A] = 0x01;
    CHECK("horizontal flip", shown(0, 255), 1);
    hw[0x211A] = 0x02;
    m7_map(0, 4, 1);
    CHECK("vertical flip: row 223 is line 32", shown(223, 3), 4);
    hw[0x211A] = 0;
    m7_a = 0x200;
    CHECK("scaled by 2", shown(0, 4), 100);
    m7_a = 0x100;
    m7_x0 = 16;
    m7_hofs = 16;
    m7_map(2, 0, 2);
    CHECK("the centre moves the plane", shown(0, 0), 100);
    m7_x0 = 0;
    m7_hofs = 0;
    m7_b = -0x100;
    CHECK("a negative product wraps to the left edge", shown(1, 0), 50);
    m7_b = 0;
    solid_c = 0;
    m7_char(2, solid);
    CHECK("colour 0 is transparent", shown(0, 9), 0);
    /* The row's start drops the low 6 bits of A * hx: with A = 1.625 and
       hx = 1 column 7 is at 3296 / 256 = 12.875, not 3328 / 256 = 13. */
    m7_map(1, 0, 1);
    m7_a = 0x1A0;
    m7_hofs = 1;
    CHECK("mode 7: the start without its low bits", shown(0, 7), 1 + 4);
    CHECK("mode 7: the column's own product whole", shown(0, 6), 1 + 3);
    m7_a = 0x100;
    m7_hofs = 0;
    /* Far outside, with large negative scroll and centre. */
    m7_x0 = -4096;
    m7_y0 = -4096;
    m7_hofs = 4095;
    m7_vofs = 4095;
    m7_a = m7_b = m7_c = m7_d = -32768;
    hw[0x211A] = 0x80;
    ppu_set_wide(96);
    CHECK("far outside, transparent", shown(223, 351), 0);
    ppu_set_wide(0);
}

/* Modes 2 and 4: BG3's map gives BG1 a scroll per column. BG1's map row 0
   holds tile 1 with palette k at column k, row 1 tile 2 (colour 2). */
static void test_offset_per_tile(void) {
    int k;
    fresh();
    hw[0x2105] = 2;
    hw[0x2107] = 0x04;
    hw[0x2109] = 0x08; /* BG3's map at word 2048 */
    hw[0x212C] = 0x01;
    put_solid(32, 4, 1);
    put_solid(64, 4, 2);
    for (k = 0; k < 32; k++) {
        put_word(1024u + (uint32_t)k, (uint16_t)(0x0001 | (k & 7) << 10));
        put_word(1024u + 32 + (uint32_t)k, 0x0002);
    }
    put_word(2048 + 1, 0x2000 | 40); /* column 2: hofs 40 */
    put_word(2048 + 32 + 1, 0x2000 | 8); /* column 2: vofs 8 */
    put_word(2048 + 2, 0x4000 | 80);  /* column 3: for BG2 only */
    CHECK("column 0 keeps the scroll", shown(0, 0), 1);
    CHECK("column 1 without a valid entry", shown(0, 8), 16 + 1);
    CHECK("column 2 takes both offsets", shown(0, 16), 2);
    CHECK("column 3's entry is BG2's", shown(0, 24), 3 * 16 + 1);
    put_word(2048 + 32 + 1, 0);
    CHECK("column 2 horizontal only: tile 7", shown(0, 16), 7 * 16 + 1);
    /* The extra columns left of 0 take offsets too: column -8 from BG3's
       entry 30. */
    ppu_set_wide(8);
    put_word(2048 + 30, 0x2000 | 40);
    CHECK("an extra column takes an offset", shown(0, -8), 4 * 16 + 1);
    ppu_set_wide(0);
    /* Mode 4: one entry, bit 15 for a vertical offset. */
    hw[0x2105] = 4;
    put_solid(64, 8, 2);
    put_solid(128, 8, 1);
    put_word(2048 + 1, 0x2000 | 0x8000 | 8);
    CHECK("mode 4: a vertical entry", shown(0, 16), 1);
    put_word(2048 + 1, 0x2000 | 40);
    CHECK("mode 4: a horizontal entry", shown(0, 16), 2);
}

/* Mode 5: 16 half-pixels an entry, the subscreen's even and the main
   screen's odd half-pixel blended; the scroll counts half-pixels. */
static void test_hires(void) {
    uint32_t main_c, sub_c, want;
    int k;
    fresh();
    hw[0x2105] = 5;
    hw[0x2107] = 0x04;
    hw[0x212C] = 0x01;
    hw[0x212D] = 0x01;
    put_tile(32, 4, by_column);
    solid_c = 9;
    put_tile(64, 4, solid);
    put_word(1024, 0x0001);
    /* Column 3: main half-pixel 7 (colour 8), sub half-pixel 6 (colour 7). */
    main_c = rgb_of15(cgram_color(8));
    sub_c = rgb_of15(cgram_color(7));
    for (want = 0, k = 16; k >= 0; k -= 8) want |= ((main_c >> k & 255) + (sub_c >> k & 255) + 1) / 2 << k;
    CHECK("mode 5: an even and an odd half-pixel", rgb_at(0, 3), want);
    CHECK("mode 5: the entry's right half is tile N + 1", shown(0, 4), 9);
    bg_hofs[0] = 4;
    CHECK("mode 5: the scroll counts half-pixels", shown(0, 0), 9);
    /* An empty subscreen shows the fixed colour. */
    hw[0x212D] = 0;
    bg_hofs[0] = 0;
    fixed_col[0] = 31;
    main_c = rgb_of15(cgram_color(2));
    sub_c = rgb_of15(RGB15(31, 0, 0));
    for (want = 0, k = 16; k >= 0; k -= 8) want |= ((main_c >> k & 255) + (sub_c >> k & 255) + 1) / 2 << k;
    CHECK("mode 5: an empty subscreen is the fixed colour", rgb_at(0, 0), want);
}

/* ---- the wide field ---- */

static void test_wide(void) {
    int k;
    fresh();
    ppu_set_wide(32);
    mode1_bg1();
    put_solid(32, 4, 1);
    for (k = 0; k < 32; k++) put_word(1024u + (uint32_t)k, k < 3 ? 0x0801 : k == 3 ? 0x0C01 : 0x0401);
    CHECK("the background goes on left", shown(0, -8), 17);
    CHECK("and right", shown(0, 256 + 32 - 1), 49);
    CHECK("the console columns", shown(0, 0), 33);
    ppu_wide_blank(8, 0);
    CHECK("blank 8 left: column -32", shown(0, -32), -1);
    CHECK("blank 8 left: column -25", shown(0, -25), -1);
    CHECK("blank 8 left: column -24", shown(0, -24), 17);
    CHECK("blank 8 left: right side untouched", shown(0, 287), 49);
    ppu_wide_blank(-3, 100);
    CHECK("blank -3 left is none", shown(0, -32), 17);
    CHECK("blank 100 right: all 32", shown(0, 256), -1);
    CHECK("the console's columns are never blanked", shown(0, 255), 17);
    ppu_wide_blank(0, 8);
    CHECK("blank 8 right: column 279", shown(0, 279), 33);
    CHECK("blank 8 right: column 280", shown(0, 280), -1);
}

/* ---- the row fill against the pixel-by-pixel path ---- */

static uint32_t rng = 12345;
static uint32_t rnd(void) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
}

/* Every mode but 7, with 16-pixel tiles, map sizes, scrolls, offsets per
   tile and the wide field drawn at random: the whole row decoded at once
   gives what the pixel path gives at every column of the field. */
static void test_row_fill(void) {
    int n, bad = 0;
    for (n = 0; n < 3000 && bad < 5; n++) {
        int mode = (int)(rnd() % 7), bg, y = (int)(rnd() % 224), xc, xc0, xc1, i;
        for (i = 0; i < 0x10000; i += 4) {
            uint32_t r = rnd();
            memcpy(vram + i, &r, 4);
        }
        hw[0x2105] = (uint8_t)(mode | (rnd() & 0xF0));
        for (i = 0; i < 4; i++) {
            hw[0x2107 + i] = (uint8_t)rnd();
            bg_hofs[i] = (uint16_t)rnd();
            bg_vofs[i] = (uint16_t)rnd();
        }
        hw[0x210B] = (uint8_t)rnd();
        hw[0x210C] = (uint8_t)rnd();
        wide_x0 = (int)(rnd() % 13) * 8;
        bg_field(mode, &xc0, &xc1);
        for (bg = 0; bg < 4; bg++) {
            if (!bg_bpp[mode][bg]) continue;
            bgm_cur++;
            bg_fill_row(mode, bg, y);
            for (xc = xc0; xc < xc1; xc++) {
                int32_t want = bg_pixel_p(mode, bg, xc, y), got = -1;
                if (bgm_att[bg][xc + BGM_OFF]) got = bgm_idx[bg][xc + BGM_OFF] | (bgm_att[bg][xc + BGM_OFF] - 1) << 16;
                if (got != want || bgm_gen[bg] != bgm_cur) {
                    printf("row fill: state %d mode %d BG%d row %d column %d: %ld, expected %ld\n", n, mode,
                           bg + 1, y, xc, (long)got, (long)want);
                    failures++;
                    bad++;
                    break;
                }
            }
        }
    }
    wide_x0 = 0;
}

/* ---- the row against the pixel-by-pixel definition ---- */

/* The mode 7 pixel of column x on row y, computed for that column alone:
   the row's start without the low 6 bits of its products, then the
   column's product whole. */
static int32_t m7_pixel_p(int x, int y) {
    uint8_t set = hw[0x211A];
    int32_t sx = set & 1 ? 255 - x : x, sy = set & 2 ? 255 - y : y, hx, vy, gx, gy;
    hx = clip10(m7_hofs - m7_x0);
    vy = clip10(m7_vofs - m7_y0);
    gx = (m7_a * hx & ~63) + (m7_b * vy & ~63) + (m7_b * sy & ~63) + m7_x0 * 256 + m7_a * sx;
    gy = (m7_c * hx & ~63) + (m7_d * vy & ~63) + (m7_d * sy & ~63) + m7_y0 * 256 + m7_c * sx;
    return m7_texel(set >> 6, asr(gx, 8), asr(gy, 8));
}

/* A screen's front pixel at column x: the first opaque entry of its
   order, each looked up by itself; its CGRAM index, and its layer in
   *layer. */
static int front_pixel(int mode, const LayerSel *sel, int n, int x, int y, int sub, int *layer) {
    int i, hires = mode == 5 || mode == 6;
    for (i = 0; i < n; i++) {
        const LayerSel *l = &sel[i];
        int32_t v;
        if (l->kind == 0) {
            int a = spr_att[y][x + WIDE_MAX];
            if (a != 1 << l->n || (l->win && win_area(LAYER_OBJ, x))) continue;
            *layer = LAYER_OBJ;
            return spr_idx[y][x + WIDE_MAX];
        }
        if (l->win && win_area(l->kind == 3 ? 0 : l->n, x)) continue;
        if (l->kind == 3) {
            v = m7_pixel_p(x, y);
            if (v < 0) continue;
            *layer = 0;
            return (int)v;
        }
        {
            int xc = hires ? 2 * x + !sub : x, yy = y;
            if (l->mosaic) {
                xc = mosaic_column(mode, xc);
                yy = mosaic_row(y);
            }
            v = bg_pixel_p(mode, l->n, xc, yy);
        }
        if (v < 0 || (v >> 16) != (l->kind == 1)) continue;
        *layer = l->n;
        return (int)(v & 0xFFFF);
    }
    *layer = LAYER_BACKDROP;
    return 0;
}

/* The colour of column x as the rules give it, a component at a time,
   from both screens' front pixels (index and layer, at x + E), as 0xRRGGBB:
   the colour window clips the main screen's colour and keeps colour math
   out by $2130; a layer with its bit of $2131 (sprites only with palettes
   4-7) adds or subtracts the subscreen's pixel, or the fixed colour where
   it shows the backdrop or $2130 bit 1 is clear, halved unless the fixed
   colour stands in for the subscreen; hires shows both screens' pixels
   blended. */
static uint32_t column_rgb(int mode, int x, const uint8_t *main_i, const uint8_t *main_l, const uint8_t *sub_i,
                           const uint8_t *sub_l) {
    uint8_t cm = hw[0x2130], cs = hw[0x2131];
    int i = x + wide_x0, clip = cm >> 6, prevent = cm >> 4 & 3, in = win_area(5, x), k;
    int clipped = clip == 3 || (clip == 1 && !in) || (clip == 2 && in);
    int barred = prevent == 3 || (prevent == 1 && !in) || (prevent == 2 && in);
    int l = main_l[i], takes = (cs >> l & 1) && (l != LAYER_OBJ || main_i[i] >= 192) && !barred;
    int with_sub = (cm & 2) && sub_l[i] != LAYER_BACKDROP, half = (cs & 0x40) && (with_sub || !(cm & 2));
    uint16_t c = clipped ? 0 : cgram_color(main_i[i]), o = with_sub ? cgram_color(sub_i[i]) : 0;
    uint16_t shown_sub = sub_l[i] == LAYER_BACKDROP ? 0 : cgram_color(sub_i[i]);
    uint32_t rgb = 0;
    for (k = 0; k < 3; k++) {
        int a = c >> (5 * k) & 31, b = with_sub ? o >> (5 * k) & 31 : fixed_col[k], v = a;
        if (takes) {
            v = cs & 0x80 ? a - b : a + b;
            if (v < 0) v = 0;
            if (half) v /= 2;
            if (v > 31) v = 31;
        }
        if (mode == 5 || mode == 6) {
            int s = sub_l[i] == LAYER_BACKDROP ? fixed_col[k] : shown_sub >> (5 * k) & 31;
            rgb |= (uint32_t)blend_lut[v << 5 | s] << (16 - 8 * k);
        } else {
            rgb |= (uint32_t)(clipped && !takes ? 0 : pal_lut[v]) << (16 - 8 * k);
        }
    }
    return rgb;
}

/* Random states of every mode, with sprites, windows, mosaic, mode 7 and
   the wide field: both screens' front pixels along a row are what each
   column looked up by itself gives, each column's colour is what the rules
   give it from them, and the row drawn with the plain forms of the merge
   and the colours is byte for byte the row drawn with the SSE2 forms
   (where the compiler offers them). */
static void test_row_paths(void) {
    static uint8_t with_sse2[SCREEN_W_MAX * 3];
    uint8_t idx[2][SCREEN_W_MAX], layer[2][SCREEN_W_MAX];
    int n, bad = 0;
    for (n = 0; n < 400 && bad < 5; n++) {
        int y = (int)(rnd() % 224), mode, sub, x, i;
        for (i = 0; i < 0x10000; i += 4) {
            uint32_t r = rnd();
            if (i & 0x20) r &= rnd(); /* transparent pixels too */
            memcpy(vram + i, &r, 4);
        }
        for (i = 0; i < 512; i++) cgram[i] = (uint8_t)(i & 1 ? rnd() & 0x7F : rnd());
        for (i = 0; i < 544; i++) oam[i] = (uint8_t)rnd();
        for (i = 0x2100; i < 0x2134; i++) hw[i] = (uint8_t)rnd();
        hw[0x2100] &= 0x0F;
        if (rnd() & 1) hw[0x2106] &= 0x0F; /* no mosaic */
        if (rnd() & 1) hw[0x2123] = hw[0x2124] = hw[0x2125] = 0;
        for (i = 0; i < 4; i++) {
            bg_hofs[i] = (uint16_t)rnd();
            bg_vofs[i] = (uint16_t)rnd();
        }
        m7_a = (int16_t)rnd(), m7_b = (int16_t)rnd(), m7_c = (int16_t)rnd(), m7_d = (int16_t)rnd();
        m7_x0 = sign13(rnd()), m7_y0 = sign13(rnd()), m7_hofs = sign13(rnd()), m7_vofs = sign13(rnd());
        for (i = 0; i < 3; i++) fixed_col[i] = (uint8_t)(rnd() & 31);
        wide_x0 = (int)(rnd() % 13) * 8;
        /* Outer columns blackened, of any number, in a third of the rows. */
        if (rnd() % 3 == 0) ppu_wide_blank((int)(rnd() % (unsigned)(wide_x0 + 1)), (int)(rnd() % (unsigned)(wide_x0 + 1)));
        mode = hw[0x2105] & 7;
        bgm_cur++;
        draw_sprites_row(y);
        for (sub = 0; sub < 2; sub++) {
            LayerSel sel[MAX_LAYERS];
            Screen scr;
            int k = select_layers(mode, hw[0x212C + sub], hw[0x212E + sub], sel);
            screen_prepare(sel, k, &scr);
            screen_row(mode, &scr, y, sub, idx[sub], layer[sub]);
            for (x = -wide_x0; x < SCREEN_W + wide_x0; x++) {
                int want_layer, want = front_pixel(mode, sel, k, x, y, sub, &want_layer);
                if (idx[sub][x + wide_x0] != want || layer[sub][x + wide_x0] != want_layer) {
                    printf("row paths: state %d mode %d %s row %d column %d: index %d layer %d, expected %d and %d\n",
                           n, mode, sub ? "subscreen" : "main screen", y, x, idx[sub][x + wide_x0],
                           layer[sub][x + wide_x0], want, want_layer);
                    failures++;
                    bad++;
                    break;
                }
            }
        }
        render_row(y, with_sse2);
        for (x = -wide_x0; x < SCREEN_W + wide_x0; x++) {
            const uint8_t *p = with_sse2 + (x + wide_x0) * 3;
            uint32_t got = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2], want = 0;
            if (x >= -wide_x0 + wide_blank_l && x < SCREEN_W + wide_x0 - wide_blank_r)
                want = column_rgb(mode, x, idx[0], layer[0], idx[1], layer[1]);
            if (got != want) {
                printf("row paths: state %d mode %d row %d column %d: colour %06X, expected %06X\n", n, mode, y, x,
                       (unsigned)got, (unsigned)want);
                failures++;
                bad++;
                break;
            }
        }
        ppu_plain = 1;
        render_row(y, row_buf);
        ppu_plain = 0;
        if (memcmp(with_sse2, row_buf, (size_t)(SCREEN_W + 2 * wide_x0) * 3)) {
            printf("row paths: state %d mode %d row %d: the plain forms draw another row\n", n, mode, y);
            failures++;
            bad++;
        }
        ppu_wide_blank_clear();
    }
    wide_x0 = 0;
}

/* The front sprite pixels of a row as the rules give them, a pixel at a
   time: the first 32 sprites covering the row, 34 slices among them taken
   from the back, each pixel read from its character in VRAM. */
static void sprite_row_rules(int row, uint8_t *col, uint8_t *pri) {
    static const int sizes[8][2][2] = {
        {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
        {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}},
    };
    int kept[32], budget[32], n = 0, left = 34, i, k, e_x = wide_x0;
    uint32_t base = (hw[0x2101] & 7) * 8192u, gap = ((hw[0x2101] >> 3 & 3) + 1) * 4096u;
    memset(col, 0, SCREEN_W_MAX);
    memset(pri, 0, SCREEN_W_MAX);
    for (i = 0; i < 128 && n < 32; i++) {
        int h = sizes[hw[0x2101] >> 5][oam[512 + i / 4] >> (i % 4 * 2 + 1) & 1][1];
        if (((row - oam[i * 4 + 1] - 1) & 0xFF) < h) kept[n++] = i;
    }
    for (k = n - 1; k >= 0; k--) {
        int w, x, s, c = 0;
        i = kept[k];
        w = sizes[hw[0x2101] >> 5][oam[512 + i / 4] >> (i % 4 * 2 + 1) & 1][0];
        x = oam[i * 4] | (oam[512 + i / 4] >> (i % 4 * 2) & 1) << 8;
        x = (x >= 256 ? x - 512 : x) + spr_xoff[i];
        for (s = 0; s < w; s += 8) c += x + s > -8 && x + s < 256;
        budget[k] = c < left ? c : left;
        left -= budget[k];
    }
    for (k = n - 1; k >= 0; k--) {
        int large, w, h, x, dy, iy, s, dx;
        uint8_t attr;
        i = kept[k];
        large = oam[512 + i / 4] >> (i % 4 * 2 + 1) & 1;
        w = sizes[hw[0x2101] >> 5][large][0];
        h = sizes[hw[0x2101] >> 5][large][1];
        x = oam[i * 4] | (oam[512 + i / 4] >> (i % 4 * 2) & 1) << 8;
        x = (x >= 256 ? x - 512 : x) + spr_xoff[i];
        attr = oam[i * 4 + 3];
        dy = (row - oam[i * 4 + 1] - 1) & 0xFF;
        iy = attr & 0x80 ? h - 1 - dy : dy;
        for (s = 0; s < w / 8; s++) {
            int sx0 = x + s * 8;
            if (sx0 <= -8 - e_x || sx0 >= 256 + e_x) continue;
            if (sx0 > -8 && sx0 < 256) {
                if (!budget[k]) continue;
                budget[k]--;
            }
            for (dx = 0; dx < 8; dx++) {
                int sx = sx0 + dx, ix = (attr & 0x40 ? w - 8 - s * 8 : s * 8) + (attr & 0x40 ? 7 - dx : dx), p, c = 0;
                uint32_t tile = oam[i * 4 + 2], table = base + (attr & 1 ? gap : 0);
                uint32_t sub = (((tile >> 4) + (uint32_t)iy / 8) & 15) << 4 | (((tile & 15) + (uint32_t)ix / 8) & 15);
                if (sx < -e_x || sx >= 256 + e_x) continue;
                for (p = 0; p < 4; p++) {
                    uint8_t b = vram[((table + sub * 16) * 2 + (uint32_t)(p >> 1) * 16 + (uint32_t)(iy & 7) * 2 + (uint32_t)(p & 1)) & 0xFFFF];
                    c |= (b >> (7 - (ix & 7)) & 1) << p;
                }
                if (!c) continue;
                col[sx + WIDE_MAX] = (uint8_t)(128 + (attr >> 1 & 7) * 16 + c);
                pri[sx + WIDE_MAX] = (uint8_t)(1 << (attr >> 4 & 3));
            }
        }
    }
}

/* Random OAM, sizes, name bases, offsets and fields: each row's sprite
   pixels are what the rules give, pixel by pixel. */
static void test_sprite_rows(void) {
    static uint8_t col[SCREEN_W_MAX], pri[SCREEN_W_MAX];
    int n, bad = 0;
    for (n = 0; n < 60 && bad < 3; n++) {
        int i, y;
        fresh();
        for (i = 0; i < 0x10000; i += 4) {
            uint32_t r = rnd();
            if (i & 0x40) r &= rnd(); /* transparent pixels too */
            memcpy(vram + i, &r, 4);
        }
        for (i = 0; i < 544; i++) oam[i] = (uint8_t)rnd();
        if (n & 1) /* crowded rows: many sprites on few lines */
            for (i = 0; i < 128; i++) oam[i * 4 + 1] = (uint8_t)(rnd() % 48);
        for (i = 0; i < 128; i++) spr_xoff[i] = (int16_t)(n % 3 ? 0 : (int)(rnd() % 64) - 32);
        hw[0x2101] = (uint8_t)rnd();
        wide_x0 = (int)(rnd() % 13) * 8;
        for (y = 0; y < SCREEN_H && !bad; y++) {
            sprite_row_rules(y, col, pri);
            draw_sprites_row(y);
            if (memcmp(spr_idx[y], col, sizeof col) || memcmp(spr_att[y], pri, sizeof pri)) {
                printf("sprite rows: state %d row %d: not the pixels of the rules\n", n, y);
                failures++;
                bad++;
            }
        }
    }
    wide_x0 = 0;
    ppu_sprite_xoff_clear();
}

/* ---- the row memo ---- */

/* A frame through the row clock, then whether each published row is what
   drawing it now gives. */
static int frame_matches(void) {
    int y, ok = 1;
    tick_in_frame = frame_len;
    ppu_frame_end();
    tick_in_frame = 0;
    for (y = 0; y < SCREEN_H; y++) {
        render_row(y, row_buf);
        if (memcmp(fb_front + (size_t)y * (size_t)fb_front_w * 3, row_buf, (size_t)fb_front_w * 3)) ok = 0;
    }
    return ok;
}

static void memo_vram_port(void) {
    bus_write8(0x2115, 0x80);
    bus_write8(0x2116, 16); /* tile 1, row 0, planes 0 and 1 */
    bus_write8(0x2117, 0);
    bus_write8(0x2118, 0x0F);
    bus_write8(0x2119, 0xF0);
}
static void memo_vram_game(void) {
    ppu_vram_write16(1024 + 33, 2); /* BG1's map: tile 2 at column 1, row 1 */
}
static void memo_cgram(void) {
    bus_write8(0x2121, 5);
    bus_write8(0x2122, 0x1F);
    bus_write8(0x2122, 0x00);
}
static void memo_oam(void) {
    bus_write8(0x2102, 0); /* sprite 0 to X 40 */
    bus_write8(0x2103, 0);
    bus_write8(0x2104, 40);
    bus_write8(0x2104, 20);
}
static void memo_oam_high(void) {
    bus_write8(0x2102, 0); /* sprite 0 large, through the high table */
    bus_write8(0x2103, 1);
    bus_write8(0x2104, 0x02);
}
static void memo_xoff(void) {
    ppu_sprite_xoff(0, 9);
}
static void memo_scroll(void) {
    bus_write8(0x210D, 3);
    bus_write8(0x210D, 0);
}
static void memo_register(void) {
    bus_write8(0x2100, 0x07);
}
static void memo_fixed(void) {
    bus_write8(0x2132, 0x3F); /* red 31, added to BG1 */
}
static void memo_blank(void) {
    ppu_wide_blank(8, 0);
}
static void memo_wide(void) {
    ppu_set_wide(16);
}
static void memo_state(void) {
    vram[32] = 0xAA; /* as a loaded state replaces the memories */
    ppu_frame_restart();
}

typedef struct MemoCase {
    const char *what;
    void (*change)(void);
} MemoCase;

static const MemoCase memo_cases[] = {
    {"a VRAM port write", memo_vram_port}, {"a VRAM write of the game's C", memo_vram_game},
    {"a colour", memo_cgram}, {"a sprite moved", memo_oam}, {"a sprite's size", memo_oam_high},
    {"a sprite's offset", memo_xoff}, {"a scroll", memo_scroll}, {"the brightness", memo_register},
    {"the fixed colour", memo_fixed}, {"the blackened columns", memo_blank}, {"the wide field", memo_wide},
    {"a loaded state", memo_state},
};

/* Rows are kept while nothing they are drawn from changes, and each way
   of changing it draws them again: every published frame is what drawing
   it afresh gives. */
static void test_row_memo(void) {
    size_t i;
    char what[80];
    for (i = 0; i < sizeof memo_cases / sizeof memo_cases[0]; i++) {
        fresh();
        mode1_bg1();
        put_solid(32, 4, 3);
        put_tile(64, 4, by_column);
        put_word(1024 + 32, 1);
        sprite_chars();
        hw[0x212C] = 0x11;
        sprite(0, 20, 0, 7, 0, 0);
        hw[0x2131] = 0x01;
        snprintf(what, sizeof what, "%s: the first frame", memo_cases[i].what);
        CHECK(what, frame_matches(), 1);
        /* A row kept is not drawn: what lies in the frame being drawn
           stays. Built to draw every row, each frame is drawn whole. */
        memset(fb_back, 0x5A, 3);
        CHECK("an unchanged frame", frame_matches(), 1);
#ifndef SNES_RT_NO_ROW_MEMO
        CHECK("an unchanged frame: row 0 kept", fb_back[0], 0x5A);
#endif
        memo_cases[i].change();
        snprintf(what, sizeof what, "%s: the next frame", memo_cases[i].what);
        CHECK(what, frame_matches(), 1);
        snprintf(what, sizeof what, "%s: row 0 drawn again", memo_cases[i].what);
        CHECK(what, fb_back[0] != 0x5A || fb_back[1] != 0x5A || fb_back[2] != 0x5A, 1);
        ppu_set_wide(0);
        ppu_wide_blank_clear();
    }
}

/* ---- the row clock ---- */

typedef struct DueCase {
    uint32_t frame_len;
    int row;         /* -1: the HDMA set-up */
    uint32_t due;
} DueCase;

static const DueCase due_cases[] = {
    {20000, -1, 2824}, {20000, 0, 2961}, {20000, 1, 3038}, {20000, 223, 19984},
    {1000, -1, 141},   {1000, 0, 148},   {1000, 223, 999},  {1310, 0, 194}, {1310, 100, 694},
};

static void test_due_ticks(void) {
    size_t i;
    char what[80];
    for (i = 0; i < sizeof due_cases / sizeof due_cases[0]; i++) {
        const DueCase *t = &due_cases[i];
        int rows_before = t->row < 0 ? 0 : t->row;
        fresh();
        frame_len = t->frame_len;
        ppu_schedule();
        if (t->row > 0) {
            tick_in_frame = t->due - 1;
            ppu_catch_up();
        }
        snprintf(what, sizeof what, "frame of %u ticks, row %d, one tick early", (unsigned)t->frame_len, t->row);
        tick_in_frame = t->due - 1;
        ppu_sync();
        CHECK(what, t->row < 0 ? ppu_inited : ppu_row, rows_before);
        snprintf(what, sizeof what, "frame of %u ticks, row %d, due", (unsigned)t->frame_len, t->row);
        tick_in_frame = t->due;
        ppu_sync();
        CHECK(what, t->row < 0 ? ppu_inited : ppu_row, rows_before + 1);
    }
}

/* A write mid-frame changes only the rows not yet due. */
static void test_mid_frame(void) {
    fresh();
    set_col15(0, RGB15(31, 0, 0));
    tick_in_frame = (uint32_t)row_due_tick(100);
    bus_write8(0x2121, 0);
    bus_write8(0x2122, 0x00);
    bus_write8(0x2122, 0x7C); /* blue */
    CHECK("rows drawn by the write", ppu_row, 101);
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("the frame is published", fb_have, 1);
    CHECK("row 100 drawn before the write", fb_front[(100 * 256) * 3], 0xFF);
    CHECK("row 101 after it", fb_front[(101 * 256) * 3 + 2], 0xFF);
    CHECK("row 101 not red", fb_front[(101 * 256) * 3], 0);
    CHECK("row 223 at the frame end", fb_front[(223 * 256 + 255) * 3 + 2], 0xFF);
    CHECK("the next frame starts again", ppu_row, 0);
    /* Rows never due before the frame end are drawn then. */
    fresh();
    set_col15(0, RGB15(0, 31, 0));
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("a frame without writes is drawn whole", fb_front[(223 * 256) * 3 + 1], 0xFF);
}

/* HDMA tables in WRAM; the lines are run by hand and each line's writes
   read back from the registers. */
static void wram_bytes(uint32_t at, const uint8_t *p, size_t n) {
    size_t i;
    for (i = 0; i < n; i++) wram[(at + i) & 0x1FFFF] = p[i];
}

static void hdma_channel(int ch, uint8_t ctrl, uint8_t dest, uint32_t table, uint8_t ind_bank) {
    uint32_t r = 0x4300u + (uint32_t)ch * 16;
    hw[r] = ctrl;
    hw[r + 1] = dest;
    hw[r + 2] = (uint8_t)table;
    hw[r + 3] = (uint8_t)(table >> 8);
    hw[r + 4] = (uint8_t)(table >> 16);
    hw[r + 7] = ind_bank;
    hw[0x420C] |= (uint8_t)(1 << ch);
}

typedef struct HdmaCase {
    const char *name;
    uint8_t ctrl, dest;
    uint32_t table;
    uint8_t bytes[24];
    int n;
    uint32_t reg;      /* the register read after each line */
    int lines;
    uint8_t want[8];
    uint32_t xfers;    /* line transfers after the lines */
} HdmaCase;

static const HdmaCase hdma_cases[] = {
    {"header 2: one transfer, then none", 0x00, 0x26, 0x7E1000, {0x02, 0x11, 0x82, 0x21, 0x22, 0x00}, 6,
     0x2126, 5, {0x11, 0x11, 0x21, 0x22, 0x22}, 3},
    {"header 1: the next header on the next line", 0x00, 0x26, 0x7E1000, {0x01, 0x11, 0x01, 0x12, 0x00}, 5,
     0x2126, 3, {0x11, 0x12, 0x12}, 2},
    {"mode 1: two registers", 0x01, 0x26, 0x7E1000, {0x81, 0x11, 0x12, 0x00}, 4, 0x2127, 1, {0x12}, 1},
    {"mode 3: 0, 0, 1, 1", 0x03, 0x26, 0x7E1000, {0x81, 0x11, 0x12, 0x13, 0x14, 0x00}, 6, 0x2126, 1, {0x12}, 1},
    {"mode 4: four registers", 0x04, 0x26, 0x7E1000, {0x81, 0x11, 0x12, 0x13, 0x14, 0x00}, 6, 0x2129, 1,
     {0x14}, 1},
    {"mode 5: 0, 1, 0, 1", 0x05, 0x26, 0x7E1000, {0x81, 0x11, 0x12, 0x13, 0x14, 0x00}, 6, 0x2127, 1, {0x14}, 1},
    {"indirect: data from its own bank", 0x41, 0x26, 0x7E1000, {0x82, 0x00, 0x20, 0x00}, 4, 0x2127, 2,
     {0xB2, 0xB4}, 2},
    {"the table wraps within its bank", 0x00, 0x26, 0x7EFFFE, {0x02, 0x31}, 2, 0x2126, 3, {0x31, 0x31, 0x31}, 1},
    /* $01-$80 transfer once and wait, $80 for 128 lines; $81-$FF transfer
       on each of N - $80 lines. */
    {"header 0x80: one transfer", 0x00, 0x26, 0x7E1000, {0x80, 0x11, 0x01, 0x12, 0x00}, 5, 0x2126, 4,
     {0x11, 0x11, 0x11, 0x11}, 1},
    {"header 0x80, indirect: one transfer", 0x40, 0x26, 0x7E1000, {0x80, 0x00, 0x20, 0x00}, 4, 0x2126, 3,
     {0xB1, 0xB1, 0xB1}, 1},
    {"header 0x81: one line with a transfer", 0x00, 0x26, 0x7E1000, {0x81, 0x11, 0x81, 0x12, 0x00}, 5, 0x2126, 3,
     {0x11, 0x12, 0x12}, 2},
    {"header 0xFF: a transfer a line", 0x00, 0x26, 0x7E1000, {0xFF, 0x11, 0x12, 0x13, 0x14}, 5, 0x2126, 4,
     {0x11, 0x12, 0x13, 0x14}, 4},
};

static void test_hdma(void) {
    size_t i;
    int k;
    char what[120];
    for (i = 0; i < sizeof hdma_cases / sizeof hdma_cases[0]; i++) {
        const HdmaCase *t = &hdma_cases[i];
        uint32_t writes;
        fresh();
        memset(wram, 0, sizeof wram);
        wram_bytes(t->table & 0x1FFFF, t->bytes, (size_t)t->n);
        /* Indirect data at 7F:2000; after the wrap, 7E:0000 ends the
           table while 7F:0000 would go on. */
        for (k = 0; k < 8; k++) wram[0x12000 + k] = (uint8_t)(0xB1 + k);
        wram[0x10000] = 0x81;
        wram[0x10001] = 0x99;
        hdma_channel(0, t->ctrl, t->dest, t->table, 0x7F);
        writes = hw_writes[t->reg];
        hdma_transfers = 0;
        hdma_start_frame();
        for (k = 0; k < t->lines; k++) {
            hdma_line();
            snprintf(what, sizeof what, "%s: line %d", t->name, k);
            CHECK(what, hw[t->reg], t->want[k]);
        }
        snprintf(what, sizeof what, "%s: not counted as the game's writes", t->name);
        CHECK(what, hw_writes[t->reg], writes);
        snprintf(what, sizeof what, "%s: line transfers", t->name);
        CHECK(what, hdma_transfers, t->xfers);
    }
    /* Header 0xFF: 127 lines with a transfer each, through the WRAM port;
       then 0x80: one transfer, and the next header 128 lines on. */
    fresh();
    memset(wram, 0, sizeof wram);
    wram[0x1000] = 0xFF;
    for (k = 0; k < 127; k++) wram[0x1001 + k] = (uint8_t)(k + 1);
    wram[0x1080] = 0x80;
    wram[0x1081] = 0xEE;
    wram[0x1082] = 0x01;
    wram[0x1083] = 0xDD;
    wram_port = 0x3000;
    hdma_channel(2, 0x00, 0x80, 0x7E1000, 0);
    hdma_transfers = 0;
    hdma_start_frame();
    for (k = 0; k < 127; k++) hdma_line();
    CHECK("header 0xFF: 127 transfers", hdma_transfers, 127);
    CHECK("header 0xFF: the last byte", wram[0x3000 + 126], 127);
    for (k = 0; k < 128; k++) hdma_line();
    CHECK("header 0x80: one transfer in 128 lines", hdma_transfers, 128);
    CHECK("header 0x80: its byte", wram[0x3000 + 127], 0xEE);
    hdma_line();
    CHECK("header 0x80: the next header after 128 lines", wram[0x3000 + 128], 0xDD);
    hdma_line();
    CHECK("then the header 0 ends it", hdma_ch[2].on, 0);
    /* A channel that $420C leaves off, and the enable taken at the set-up. */
    fresh();
    hdma_channel(1, 0x00, 0x26, 0x7E1000, 0);
    hw[0x420C] = 0;
    hdma_start_frame();
    CHECK("disabled channel", hdma_ch[1].on, 0);
    /* Through the clock: the set-up at scanline 0, a row drawn before its
       line's transfer, which the next row shows; row 0 shows the first. */
    fresh();
    memset(wram, 0, sizeof wram);
    wram[0x1000] = 0x82;
    wram[0x1001] = 0x0F;
    wram[0x1002] = 0x07;
    hdma_channel(0, 0x00, 0x00, 0x7E1000, 0); /* $2100, brightness */
    hw[0x2100] = 0x80;
    set_col15(0, RGB15(31, 31, 31));
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("row 0 as row 1", fb_front[0], 0xFF);
    CHECK("row 1 after the first line", fb_front[256 * 3], 0xFF);
    CHECK("row 2 after the second", fb_front[2 * 256 * 3], 0x7F /* half */);
    CHECK("row 3 keeps it", fb_front[3 * 256 * 3], 0x7F);
    /* The next frame with other transfers, drawn in one catch-up: each row
       is compared with the last frame's by the registers HDMA left it. */
    wram[0x1000] = 0x01;
    wram[0x1001] = 0x0F;
    wram[0x1002] = 0x00;
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("the next frame: row 1", fb_front[256 * 3], 0xFF);
    CHECK("the next frame: row 2 keeps the first line's", fb_front[2 * 256 * 3], 0xFF);
    CHECK("the next frame: row 100", fb_front[100 * 256 * 3], 0xFF);
}

static void test_set_wide(void) {
    fresh();
    ppu_set_wide(32);
    CHECK("before the first row: at once", ppu_wide(), 32);
    CHECK("the stride", screen_w, 320);
    tick_in_frame = (uint32_t)row_due_tick(0);
    ppu_sync();
    ppu_set_wide(16);
    CHECK("after a row: not yet", ppu_wide(), 32);
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("the frame keeps its width", fb_front_w, 320);
    CHECK("the next frame has the new one", ppu_wide(), 16);
    CHECK("and its stride", screen_w, 288);
    tick_in_frame = frame_len;
    ppu_frame_end();
    CHECK("the next picture is 288 wide", fb_front_w, 288);
    ppu_set_wide(0);
}

/* A run that stops before its first frame end: the screenshot draws the
   rows still due from the state at the stop. */
static void test_early_screenshot(const char *dir) {
    char path[1100];
    FILE *f;
    long size = -1;
    fresh();
    set_col15(0, RGB15(0, 0, 31));
    tick_in_frame = 5000;
    snprintf(path, sizeof path, "%s/early.png", dir);
    shot_path = path;
    screenshot();
    shot_path = NULL;
    CHECK("the tick is put back", tick_in_frame, 5000);
    CHECK("every row drawn", ppu_row, 224);
    CHECK("the last row", fb_back[(223 * 256 + 255) * 3 + 2], 0xFF);
    f = fopen(path, "rb");
    if (f) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    /* The signature, three chunks of 12 bytes, 13 of header, and the stored
       stream of 224 rows of 769 bytes. */
    CHECK("a 256 x 224 picture", size, 8 + 12 * 3 + 13 + 2 + 224 * 769 + 5 * 3 + 4);
}

int main(int argc, char **argv) {
    (void)run_rom;
    (void)load_rom;
    if (argc != 2) {
        printf("usage: render_test <work dir>\n");
        return 2;
    }
    test_tile_formats();
    test_maps();
    test_flips();
    test_priorities();
    test_sprite_shapes();
    test_sprite_limits();
    test_sprite_rows();
    test_windows();
    test_colour_math();
    test_brightness();
    test_brightness_steps();
    test_mosaic();
    test_mode7();
    test_offset_per_tile();
    test_hires();
    test_wide();
    test_row_fill();
    test_row_memo();
    test_row_paths();
    test_due_ticks();
    test_mid_frame();
    test_hdma();
    test_set_wide();
    test_early_screenshot(argv[1]);
    return check_result();
}
