/* touch_sheet.c: a picture of every sprite of the touch controls, for
   review by eye: each control up and down, the pad's four lit arms (alone
   and over the pad), the layout editor's bar, and the 26 characters of
   their font, all four times as big on a grey ground. Prints the FNV-1a
   hash of the picture's bytes, which the tests keep.

   Build and run from the project's folder:
     cc -std=c11 -DSNES_RT_LIBRARY -I runtime tools/touch_sheet.c -o touch_sheet
     ./touch_sheet sheet.png */
#include "snes_core.inc"

#include "play_touch.h"

#define ZOOM 4
#define SHEET_W 1400
#define SHEET_H 1000
#define GAP 8

static uint8_t sheet[SHEET_W * SHEET_H * 3];
static int pen_x = GAP, pen_y = GAP, row_h;

/* The sprite over the ground, ZOOM times as big, at the pen; the pen moves
   right, or to the next row when the sprite does not fit. */
static void place(const TImg *m) {
    int x, y, w = m->w * ZOOM, h = m->h * ZOOM;
    if (pen_x + w > SHEET_W - GAP) {
        pen_x = GAP;
        pen_y += row_h + GAP;
        row_h = 0;
    }
    for (y = 0; y < h && pen_y + y < SHEET_H; y++)
        for (x = 0; x < w; x++) {
            const uint8_t *s = m->px + ((size_t)(y / ZOOM) * (size_t)m->w + (size_t)(x / ZOOM)) * 4;
            uint8_t *d = sheet + ((size_t)(pen_y + y) * SHEET_W + (size_t)(pen_x + x)) * 3;
            int c;
            for (c = 0; c < 3; c++) d[c] = (uint8_t)((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
        }
    pen_x += w + GAP;
    if (h > row_h) row_h = h;
}

static void newline(void) {
    pen_x = GAP;
    pen_y += row_h + GAP;
    row_h = 0;
}

static void show(TImg m) {
    if (m.px) place(&m);
    timg_free(&m);
}

int main(int argc, char **argv) {
    static const int dirs[4] = {TD_UP, TD_DOWN, TD_LEFT, TD_RIGHT};
    int id, s, i;
    TImg pad, text;
    (void)load_rom;
    (void)run_rom;
    if (argc != 2) {
        fprintf(stderr, "usage: touch_sheet <out.png>\n");
        return 2;
    }
    memset(sheet, 0x60, sizeof sheet);
    show(touch_sprite(T_DPAD, 0));
    for (i = 0; i < 4; i++) show(touch_sprite(T_DPAD, dirs[i]));
    newline();
    /* The lit arms as the player draws them, over the pad. */
    for (i = 0; i < 4; i++) {
        TImg arm = touch_sprite(T_DPAD, dirs[i]);
        int p;
        pad = touch_sprite(T_DPAD, 0);
        for (p = 0; pad.px && arm.px && p < 65 * 65; p++) {
            uint8_t *d = pad.px + p * 4, *a = arm.px + p * 4;
            int c;
            for (c = 0; c < 3; c++) d[c] = (uint8_t)((a[c] * a[3] + d[c] * (255 - a[3])) / 255);
        }
        show(pad);
        timg_free(&arm);
    }
    newline();
    for (s = 0; s < 2; s++) {
        for (id = T_A; id < T_COUNT; id++) show(touch_sprite(id, s));
        newline();
    }
    for (i = 0; i < TBAR_COUNT; i++) show(touch_bar_sprite(i));
    newline();
    text = timg_new(ttext_width(ttext_chars, 1) + 1, 8);
    ttext(&text, 0, 0, ttext_chars, 1, TC_TEXT);
    show(text);
    if (!write_png(argv[1], sheet, SHEET_W, SHEET_H)) {
        fprintf(stderr, "error: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("touch-sheet: %08x\n", (unsigned)fnv1a(sheet, sizeof sheet));
    return 0;
}
