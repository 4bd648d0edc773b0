/* The PPU's memories, ports and registers in process: sequences of register
   writes and reads through the bus, each step checking what a read gives or
   what a memory or latch then holds; then the CRC-32 and the PNG writer,
   whose pictures png_check.py decodes afterwards.
   Usage: ppu_test <work dir>, where it writes its pictures. */
#include "snes_core.inc"

#include "c_check.h"

#include "no_game.h"

/* ---- register sequences ---- */

/* One step: W writes the register, R reads it and expects the value; the
   others compare a piece of state with the value: V, C, O a byte of VRAM,
   CGRAM, OAM at the address; A the VRAM port's address; X the remembered
   translation; H, Y the horizontal and vertical scroll of the background;
   M mode 7 (0-7: A, B, C, D, X0, Y0, HOFS, VOFS, as 16 bits); F the fixed
   colour's red, green, blue; P the OAM port's byte address. T sets the
   frame clock's tick (of 20000); E ends the frame, which begins the
   vertical blank. */
typedef struct Step {
    char op;
    uint32_t a, v;
} Step;

typedef struct Seq {
    const char *name;
    Step steps[40];
} Seq;

/* VRAM word w holds w & 0xFF in its low byte and (w >> 8) | 0x80 in its
   high byte before every sequence. */
static const Seq seqs[] = {
    {"CGRAM: a colour takes two writes",
     {{'W', 0x2121, 3}, {'W', 0x2122, 0x1F}, {'C', 6, 0}, {'C', 7, 0},
      {'W', 0x2122, 0xFF}, {'C', 6, 0x1F}, {'C', 7, 0x7F}, /* bit 15 dropped */
      {'W', 0x2122, 0x22}, {'W', 0x2122, 0x44}, {'C', 8, 0x22}, {'C', 9, 0x44},
      {'W', 0x2121, 0xFF}, {'W', 0x2122, 0x01}, {'W', 0x2122, 0x02}, {'C', 510, 0x01}, {'C', 511, 0x02},
      {'W', 0x2122, 0x03}, {'W', 0x2122, 0x04}, {'C', 0, 0x03}, {'C', 1, 0x04}, /* wraps to colour 0 */
      {'W', 0x2121, 5}, {'W', 0x2122, 0x11}, {'W', 0x2121, 5}, /* a new address drops the half */
      {'W', 0x2122, 0x55}, {'W', 0x2122, 0x66}, {'C', 10, 0x55}, {'C', 11, 0x66}}},
    {"CGRAM: reads in pairs, the high byte masked",
     {{'W', 0x2121, 3}, {'W', 0x2122, 0x34}, {'W', 0x2122, 0x92}, {'W', 0x2122, 0x56}, {'W', 0x2122, 0x78},
      {'C', 7, 0x12},
      {'W', 0x2121, 3}, {'R', 0x213B, 0x34}, {'R', 0x213B, 0x12}, {'R', 0x213B, 0x56}, {'R', 0x213B, 0x78},
      {'W', 0x2121, 4}, {'R', 0x213B, 0x56}, {'W', 0x2121, 4}, {'R', 0x213B, 0x56}, /* half reset */
      {'R', 0x213B, 0x78}, {'R', 0x213B, 0}}},
    {"VRAM: the address moves after the half $2115 bit 7 names",
     {{'W', 0x2115, 0x80}, {'W', 0x2116, 0x00}, {'W', 0x2117, 0x10}, {'A', 0, 0x1000},
      {'W', 0x2118, 0xAA}, {'A', 0, 0x1000}, {'W', 0x2119, 0xBB}, {'A', 0, 0x1001},
      {'V', 0x2000, 0xAA}, {'V', 0x2001, 0xBB},
      {'W', 0x2115, 0x00}, {'W', 0x2119, 0xCC}, {'A', 0, 0x1001}, {'W', 0x2118, 0xDD}, {'A', 0, 0x1002},
      {'V', 0x2002, 0xDD}, {'V', 0x2003, 0xCC},
      {'W', 0x2115, 0x81}, {'W', 0x2119, 0x01}, {'A', 0, 0x1022}, /* 32 words */
      {'W', 0x2115, 0x82}, {'W', 0x2119, 0x01}, {'A', 0, 0x10A2}, /* 128 */
      {'W', 0x2115, 0x83}, {'W', 0x2119, 0x01}, {'A', 0, 0x1122}, /* 128 too */
      {'W', 0x2116, 0xFF}, {'W', 0x2117, 0xFF}, {'A', 0, 0x7FFF}, /* 15 bits */
      {'W', 0x2115, 0x80}, {'W', 0x2118, 0x5A}, {'W', 0x2119, 0xA5}, {'A', 0, 0x0000},
      {'V', 0xFFFE, 0x5A}, {'V', 0xFFFF, 0xA5}}},
    {"VRAM: translation is remembered, not applied",
     {{'X', 0, 0}, {'W', 0x2115, 0x84}, {'X', 0, 0x84}, {'W', 0x2116, 0x01}, {'W', 0x2117, 0x00},
      {'W', 0x2118, 0x11}, {'W', 0x2119, 0x22}, {'V', 2, 0x11}, {'V', 3, 0x22}, {'A', 0, 0x0002},
      {'W', 0x2115, 0x80}, {'X', 0, 0x84}, {'W', 0x2115, 0x8C}, {'X', 0, 0x8C}}},
    {"VRAM: reads through the prefetch, refilled before the address moves",
     {{'W', 0x2115, 0x80}, {'W', 0x2116, 0x10}, {'W', 0x2117, 0x00},
      {'R', 0x2139, 0x10}, {'R', 0x2139, 0x10}, {'A', 0, 0x0010}, {'R', 0x213A, 0x80}, {'A', 0, 0x0011},
      {'R', 0x2139, 0x10}, {'R', 0x213A, 0x80}, {'R', 0x2139, 0x11}, {'R', 0x213A, 0x80},
      {'W', 0x2118, 0x77}, {'R', 0x2139, 0x12}, /* a write leaves the prefetch */
      {'W', 0x2115, 0x00}, {'W', 0x2116, 0x34}, {'W', 0x2117, 0x92}, {'A', 0, 0x1234},
      {'R', 0x213A, 0x92}, {'A', 0, 0x1234}, {'R', 0x2139, 0x34}, {'A', 0, 0x1235},
      {'R', 0x2139, 0x34}, {'R', 0x2139, 0x35}, {'R', 0x213A, 0x92}}},
    {"OAM: the low table in pairs",
     {{'W', 0x2102, 0x00}, {'W', 0x2103, 0x00}, {'W', 0x2104, 0x11}, {'O', 0, 0},
      {'W', 0x2104, 0x22}, {'O', 0, 0x11}, {'O', 1, 0x22},
      {'W', 0x2104, 0x33}, {'W', 0x2102, 0x01}, {'W', 0x2104, 0x44}, {'O', 2, 0}, /* a lone even byte */
      {'W', 0x2104, 0x55}, {'O', 2, 0x44}, {'O', 3, 0x55},
      {'W', 0x2102, 0x00}, {'R', 0x2138, 0x11}, {'R', 0x2138, 0x22}, {'R', 0x2138, 0x44},
      {'W', 0x2102, 0x7F}, {'W', 0x2103, 0xFE}, /* $2103 bits 1-7 do nothing */
      {'W', 0x2104, 0x66}, {'W', 0x2104, 0x77}, {'O', 254, 0x66}, {'O', 255, 0x77}}},
    {"OAM: the high table at once, repeating over 512-1023",
     {{'W', 0x2102, 0x00}, {'W', 0x2103, 0x01}, {'W', 0x2104, 0x55}, {'O', 512, 0x55},
      {'W', 0x2104, 0x56}, {'O', 513, 0x56},
      {'W', 0x2102, 0x10}, {'W', 0x2104, 0x66}, {'O', 512, 0x66}, /* word 110: byte 220 */
      {'W', 0x2102, 0x05}, {'W', 0x2104, 0x67}, {'O', 522, 0x67}, /* bit 8 kept */
      {'W', 0x2102, 0xFF}, {'W', 0x2104, 0x77}, {'W', 0x2104, 0x88}, {'O', 542, 0x77}, {'O', 543, 0x88},
      {'W', 0x2104, 0x99}, {'W', 0x2104, 0xAA}, {'O', 0, 0x99}, {'O', 1, 0xAA}, /* wraps to 0 */
      {'W', 0x2103, 0x01}, {'W', 0x2102, 0x10}, {'R', 0x2138, 0x66}, {'R', 0x2138, 0x56}}},
    {"OAM: the vertical blank reloads the address last written, outside forced blank",
     {{'W', 0x2102, 0x05}, {'W', 0x2103, 0x00}, {'P', 0, 10}, {'W', 0x2104, 0x11}, {'W', 0x2104, 0x22},
      {'P', 0, 12}, {'E', 0, 0}, {'P', 0, 10}, {'W', 0x2104, 0x33}, {'W', 0x2104, 0x44},
      {'O', 10, 0x33}, {'O', 11, 0x44},
      {'W', 0x2100, 0x8F}, {'E', 0, 0}, {'P', 0, 12}, /* forced blank: kept */
      {'W', 0x2100, 0x0F}, {'W', 0x2103, 0x01}, {'W', 0x2102, 0xFF}, {'R', 0x2138, 0}, {'P', 0, 0x3FF},
      {'E', 0, 0}, {'P', 0, 0x3FE}}},
    {"scroll: two writes through the shared latch",
     {{'W', 0x210D, 0x34}, {'H', 0, 0x3400}, {'W', 0x210D, 0x01}, {'H', 0, 0x0134},
      {'W', 0x210E, 0x78}, {'W', 0x210E, 0x02}, {'Y', 0, 0x0278},
      {'W', 0x210F, 0x05}, {'W', 0x2110, 0x00}, {'Y', 1, 0x0005}, /* one latch for all */
      {'W', 0x2113, 0xFF}, {'W', 0x2113, 0x03}, {'H', 3, 0x03FF},
      {'W', 0x2114, 0x00}, {'W', 0x2114, 0x01}, {'Y', 3, 0x0100}}},
    {"mode 7: the matrix, the centre and the scroll",
     {{'W', 0x211B, 0x00}, {'W', 0x211B, 0x01}, {'M', 0, 0x0100},
      {'W', 0x211C, 0x02}, {'M', 1, 0x0201}, /* the latch is shared */
      {'W', 0x211D, 0x34}, {'W', 0x211D, 0xF2}, {'M', 2, 0xF234},
      {'W', 0x211E, 0xFF}, {'W', 0x211E, 0x7F}, {'M', 3, 0x7FFF},
      {'W', 0x211F, 0xFF}, {'W', 0x211F, 0x1F}, {'M', 4, 0xFFFF}, /* 13 bits, signed */
      {'W', 0x211F, 0xFF}, {'W', 0x211F, 0xEF}, {'M', 4, 0x0FFF},
      {'W', 0x2120, 0x00}, {'W', 0x2120, 0x10}, {'M', 5, 0xF000},
      {'W', 0x210D, 0x34}, {'M', 6, 0xF410}, {'W', 0x210D, 0x01}, {'M', 6, 0x0134}, {'H', 0, 0x0134},
      {'W', 0x211B, 0xFF}, {'W', 0x210E, 0x1F}, {'M', 7, 0xFFFF}, {'M', 0, 0xFF01}}},
    {"mode 7: the signed product of A and B's high byte",
     {{'W', 0x211B, 0x00}, {'W', 0x211B, 0x01}, {'W', 0x211C, 0x02},
      {'R', 0x2134, 0x00}, {'R', 0x2135, 0x02}, {'R', 0x2136, 0x00},
      {'W', 0x211B, 0xFF}, {'W', 0x211B, 0xFF}, {'W', 0x211C, 0x80}, /* -1 x -128 */
      {'R', 0x2134, 0x80}, {'R', 0x2135, 0x00}, {'R', 0x2136, 0x00},
      {'W', 0x211B, 0x00}, {'W', 0x211B, 0x80}, {'W', 0x211C, 0x7F}, /* -32768 x 127 */
      {'R', 0x2134, 0x00}, {'R', 0x2135, 0x80}, {'R', 0x2136, 0xC0},
      {'W', 0x211C, 0x80}, {'R', 0x2136, 0x40}, /* -32768 x -128 */
      {'W', 0x211C, 0xFF}, {'R', 0x2134, 0x00}, {'R', 0x2135, 0x80}, {'R', 0x2136, 0x00}}},
    {"counter latch: V from 225 at the NMI, wrapping at 262",
     {{'W', 0x2137, 0x5A}, {'T', 0, 0}, {'R', 0x2137, 0x5A},
      {'R', 0x213D, 0xE1}, {'R', 0x213D, 0x00}, {'R', 0x213C, 0x00}, {'R', 0x213C, 0x00},
      {'R', 0x213F, 0x43}, {'R', 0x213F, 0x03},
      {'T', 0, 2367}, {'R', 0x2137, 0x5A}, {'R', 0x213D, 0x00}, {'R', 0x213D, 0x01}, /* line 256 */
      {'R', 0x213C, 0x02}, {'R', 0x213C, 0x00},
      {'T', 0, 2825}, {'R', 0x2137, 0x5A}, {'R', 0x213D, 0x00}, {'R', 0x213D, 0x00}, /* line 0 */
      {'T', 0, 10000}, {'R', 0x2137, 0x5A}, {'R', 0x213D, 94}, {'R', 0x213C, 0x00},
      /* line 224, dot 335: each flip-flop still at the high byte */
      {'T', 0, 19999}, {'R', 0x2137, 0x5A}, {'R', 0x213D, 0x00}, {'R', 0x213D, 0xE0},
      {'R', 0x213C, 0x01}, {'R', 0x213C, 0x4F},
      {'R', 0x213F, 0x43}}},
    {"counter latch: the flip-flops, reset by $213F",
     {{'T', 0, 19999}, {'R', 0x2137, 0}, {'R', 0x213C, 0x4F}, {'R', 0x213D, 0xE0},
      {'R', 0x2137, 0}, {'R', 0x213C, 0x01}, {'R', 0x213C, 0x4F}, /* a new latch keeps the flip-flop */
      {'R', 0x213F, 0x43}, {'R', 0x213C, 0x4F}, {'R', 0x213D, 0xE0}, {'R', 0x213F, 0x03},
      {'R', 0x213D, 0xE0}, {'R', 0x213E, 0}, {'W', 0x213E, 0x21}, {'R', 0x213E, 0x21}}},
    {"fixed colour by the bits of each component",
     {{'W', 0x2132, 0x3F}, {'F', 0, 31}, {'F', 1, 0}, {'F', 2, 0},
      {'W', 0x2132, 0xC5}, {'F', 0, 31}, {'F', 1, 5}, {'F', 2, 5},
      {'W', 0x2132, 0x1F}, {'F', 0, 31}, {'F', 1, 5}, {'F', 2, 5},
      {'W', 0x2132, 0xE0}, {'F', 0, 0}, {'F', 1, 0}, {'F', 2, 0}}},
};

static void fresh(void) {
    uint32_t w;
    memset(hw, 0, sizeof hw);
    memset(cgram, 0, sizeof cgram);
    memset(oam, 0, sizeof oam);
    memset(fixed_col, 0, sizeof fixed_col);
    memset(bg_hofs, 0, sizeof bg_hofs);
    memset(bg_vofs, 0, sizeof bg_vofs);
    for (w = 0; w < 0x8000; w++) ppu_vram_write16((uint16_t)w, (uint16_t)((w & 0xFF) | ((w >> 8) | 0x80) << 8));
    vram_addr = vram_prefetch = 0;
    vram_translate = 0;
    cg_index = cg_latch = cg_write_half = cg_read_half = 0;
    oam_byte = oam_latch = 0;
    bgofs_latch = m7_latch = 0;
    m7_a = m7_b = m7_c = m7_d = m7_x0 = m7_y0 = m7_hofs = m7_vofs = 0;
    hv_h = hv_v = 0;
    hv_latched = hv_read[0] = hv_read[1] = 0;
    frame_len = 20000;
    tick_in_frame = 0;
}

static uint32_t state_of(char op, uint32_t a) {
    const int16_t *m7[8] = {&m7_a, &m7_b, &m7_c, &m7_d, &m7_x0, &m7_y0, &m7_hofs, &m7_vofs};
    switch (op) {
    case 'V': return vram[a];
    case 'C': return cgram[a];
    case 'O': return oam[a];
    case 'A': return vram_addr;
    case 'X': return (uint32_t)vram_translate;
    case 'H': return bg_hofs[a];
    case 'Y': return bg_vofs[a];
    case 'M': return (uint16_t)*m7[a];
    case 'F': return fixed_col[a];
    case 'P': return oam_byte;
    default: return 0xDEAD;
    }
}

static void test_sequences(void) {
    char what[160];
    size_t i, k;
    for (i = 0; i < sizeof seqs / sizeof seqs[0]; i++) {
        fresh();
        for (k = 0; k < 40 && seqs[i].steps[k].op; k++) {
            const Step *s = &seqs[i].steps[k];
            snprintf(what, sizeof what, "%s, step %u", seqs[i].name, (unsigned)k + 1);
            if (s->op == 'W')
                bus_write8(s->a, (uint8_t)s->v);
            else if (s->op == 'R')
                CHECK(what, bus_read8(s->a), s->v);
            else if (s->op == 'T')
                tick_in_frame = s->v;
            else if (s->op == 'E') {
                tick_in_frame = frame_len;
                ppu_frame_end();
                tick_in_frame = 0;
            } else
                CHECK(what, state_of(s->op, s->a), s->v);
        }
    }
}

/* Every write is remembered and counted, through the banks that reach the
   registers; registers without a read of their own give it back. */
static void test_bookkeeping(void) {
    fresh();
    memset(hw_reads, 0, sizeof hw_reads);
    memset(hw_writes, 0, sizeof hw_writes);
    bus_write8(0x802118, 0x12);
    bus_write8(0x002118, 0x34);
    CHECK("a port write is remembered", hw[0x2118], 0x34);
    CHECK("and counted", hw_writes[0x2118], 2);
    CHECK("bank 80 reaches the port", vram[0] | vram[2] << 8, 0x3412);
    (void)bus_read8(0x3F2139);
    CHECK("reads counted", hw_reads[0x2139], 1);
    bus_write8(0x2107, 0x5D);
    CHECK("a map register reads back", bus_read8(0x2107), 0x5D);
    bus_write8(0x2116, 0x00);
    ppu_vram_write16(0, 0xBEEF);
    CHECK("the game's VRAM word leaves the address", vram_addr, 0);
    CHECK("and the prefetch", bus_read8(0x2139), 0x12);
}

/* ---- CRC-32 and PNG ---- */

static void test_crc(void) {
    const uint8_t *digits = (const uint8_t *)"123456789";
    CHECK("CRC-32 of the nine digits", crc32_update(0, digits, 9), 0xCBF43926u);
    CHECK("continued over pieces", crc32_update(crc32_update(crc32_update(0, digits, 2), digits + 2, 0), digits + 2, 7),
          0xCBF43926u);
    CHECK("of nothing", crc32_update(0, digits, 0), 0);
}

/* The pattern png_check.py expects: red x, green y, blue a mix of both. */
static uint8_t *pattern(uint32_t w, uint32_t h) {
    uint8_t *p = (uint8_t *)malloc((size_t)w * h * 3);
    uint32_t x, y;
    for (y = 0; y < h; y++)
        for (x = 0; x < w; x++) {
            uint8_t *px = p + ((size_t)y * w + x) * 3;
            px[0] = (uint8_t)x;
            px[1] = (uint8_t)y;
            px[2] = (uint8_t)(x * 7 + y * 13 + (x >> 8));
        }
    return p;
}

static void test_png(const char *dir) {
    static const uint32_t sizes[][2] = {{1, 1}, {256, 224}, {448, 224}, {4096, 1}};
    char path[1100];
    size_t i;
    FILE *full;
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        uint8_t *p = pattern(sizes[i][0], sizes[i][1]);
        snprintf(path, sizeof path, "%s/png-%ux%u.png", dir, (unsigned)sizes[i][0], (unsigned)sizes[i][1]);
        CHECK(path, write_png(path, p, sizes[i][0], sizes[i][1]), 1);
        /* A full disk shows itself in a write or only at the close. Windows
           has no such device (wine maps the path to the Unix one, but its C
           library loses the error of the flush at the close). */
#ifdef _WIN32
        full = NULL;
#else
        full = fopen("/dev/full", "wb");
#endif
        if (full) {
            fclose(full);
            CHECK("a full disk", write_png("/dev/full", p, sizes[i][0], sizes[i][1]), 0);
        }
        free(p);
    }
    snprintf(path, sizeof path, "%s/no such folder/a.png", dir);
    CHECK("a file that cannot be made", write_png(path, fb_back, 1, 1), 0);
    CHECK("an empty picture", write_png(path, fb_back, 0, 1), 0);
    CHECK("a picture too large for one chunk", write_png(path, fb_back, 0x20000000u, 2), 0);
}

int main(int argc, char **argv) {
    (void)run_rom;
    (void)load_rom;
    if (argc != 2) {
        printf("usage: ppu_test <work dir>\n");
        return 2;
    }
    test_sequences();
    test_bookkeeping();
    test_crc();
    test_png(argv[1]);
    return check_result();
}
