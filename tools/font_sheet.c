/* font_sheet.c: a picture of the player's pixel font and texts, for review
   by eye: every character of the font (ASCII, the accented letters, the
   arrows) four times as big, then every text of the menu's table in
   English and Spanish and every name of a key or button in both, as the
   menu draws them (with shadow, on the panel's colour). Prints the
   FNV-1a hash of the picture's bytes, which the tests keep.

   Build and run from the project's folder:
     cc -std=c11 -DSNES_RT_LIBRARY -I runtime tools/font_sheet.c -o font_sheet
     ./font_sheet sheet.png */
#include "snes_core.inc"

#include "play_ui.h"
#include "play_i18n.h"

#define SHEET_W 656
#define GRID_COLS 16
#define CELL 10   /* a character's cell in the grid, before enlarging */
#define ZOOM 4

static uint8_t grid_px[CELL * 8 * CELL * GRID_COLS * 3];

static void put_utf8(char *out, uint32_t cp) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        out[1] = 0;
    } else if (cp < 0x800) {
        out[0] = (char)(0xC0 | cp >> 6);
        out[1] = (char)(0x80 | (cp & 0x3F));
        out[2] = 0;
    } else {
        out[0] = (char)(0xE0 | cp >> 12);
        out[1] = (char)(0x80 | (cp >> 6 & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        out[3] = 0;
    }
}

int main(int argc, char **argv) {
    Canvas grid = {grid_px, CELL * GRID_COLS, CELL * 8};
    size_t n_i18n = sizeof i18n_table / sizeof *i18n_table, n_bind = sizeof bind_names / sizeof *bind_names, i;
    int h, x, y, k = 0;
    uint8_t *px;
    Canvas c;
    uint32_t hash = 2166136261u, cp;
    /* The core comes along for the PNG writer only. */
    (void)load_rom;
    (void)run_rom;
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    /* The grid: ASCII 32-126, the letters of ext_glyphs, sym_glyphs. */
    cv_rect(&grid, 0, 0, grid.w, grid.h, 0x1C2C78);
    for (cp = 32; cp <= 126 + sizeof ext_glyphs / sizeof *ext_glyphs + sizeof sym_glyphs / sizeof *sym_glyphs;
         cp++, k++) {
        char s[5];
        uint32_t code = cp <= 126 ? cp
                        : cp - 127 < sizeof ext_glyphs / sizeof *ext_glyphs
                            ? ext_glyphs[cp - 127].cp
                            : sym_glyphs[cp - 127 - sizeof ext_glyphs / sizeof *ext_glyphs].cp;
        put_utf8(s, code);
        text_draw(&grid, (k % GRID_COLS) * CELL + 2, (k / GRID_COLS) * CELL + 2, s, UI_TEXT, 0);
    }
    h = grid.h * ZOOM + 16 + (int)(n_i18n + n_bind) * UI_LINE + 24;
    px = (uint8_t *)malloc((size_t)SHEET_W * (size_t)h * 3);
    if (!px) return 1;
    c.px = px;
    c.w = SHEET_W;
    c.h = h;
    cv_rect(&c, 0, 0, c.w, c.h, 0x0C1440);
    for (y = 0; y < grid.h * ZOOM; y++)
        for (x = 0; x < grid.w * ZOOM; x++)
            memcpy(px + ((size_t)(y + 8) * SHEET_W + (size_t)x + 8) * 3,
                   grid_px + ((size_t)(y / ZOOM) * (size_t)grid.w + (size_t)(x / ZOOM)) * 3, 3);
    y = grid.h * ZOOM + 16 + 8;
    for (i = 0; i < n_i18n; i++, y += UI_LINE) {
        text_draw(&c, 8, y, i18n_table[i].en, UI_TEXT, 1);
        text_draw(&c, 320, y, i18n_table[i].es, UI_GOOD, 1);
    }
    for (i = 0; i < n_bind; i++, y += UI_LINE) {
        text_draw(&c, 8, y, bind_names[i].sdl, UI_DIM, 1);
        text_draw(&c, 160, y, bind_names[i].en, UI_TEXT, 1);
        text_draw(&c, 320, y, bind_names[i].es, UI_GOOD, 1);
    }
    for (i = 0; i < (size_t)SHEET_W * (size_t)h * 3; i++) hash = (hash ^ px[i]) * 16777619u;
    if (!write_png(argv[1], px, SHEET_W, (uint32_t)h)) {
        fprintf(stderr, "error: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("font-sheet: %08x\n", (unsigned)hash);
    return 0;
}
