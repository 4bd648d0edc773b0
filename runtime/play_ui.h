/* play_ui.h: the look of the player's menus and on-screen texts, with no
   SDL in it: drawing into an RGB canvas with clipping, a proportional pixel
   font made for this program (with the accented letters of Spanish and a
   few arrows), and the pieces of a panel (backdrop, frame, rule, bar,
   cursor, arrows); a text too wide for its space is cut with "..." or
   split into two lines. Included by snes_play.c; it builds on its own,
   and nothing in it writes outside the canvas it is given.

   A character is drawn from nine rows: the two above its 5x7 grid hold the
   accents of capitals. Each row is thickened by one column before it is
   drawn (glyph_bold), and the advance follows the ink, so the font is
   proportional. */
#ifndef PLAY_UI_H
#define PLAY_UI_H

/* The player uses most of these; a test of the header alone, some. */
#ifndef PLAY_UNUSED
#if defined(__GNUC__) || defined(__clang__)
#define PLAY_UNUSED __attribute__((unused))
#else
#define PLAY_UNUSED
#endif
#endif

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* An RGB picture, 3 bytes a pixel, rows of w pixels without padding. */
typedef struct Canvas {
    uint8_t *px;
    int w, h;
} Canvas;

#define UI_TEXT 0xF4F0E0u   /* text, active arrows */
#define UI_DIM 0x8C94B8u    /* inactive tabs, arrows and help, empty values */
#define UI_GOLD 0xF8D860u   /* titles, the chosen label, the cursor, notices */
#define UI_SHADOW 0x101028u /* text shadows */
#define UI_GOOD 0x90E890u   /* values of the chosen row, the FPS counter */
#define UI_WARN 0xF89088u   /* the menu's notices and questions */

#define UI_LINE 10    /* a line of text, shadow included */
#define GLYPH_ROWS 9  /* rows of a character */
#define GLYPH_TOP 2   /* rows above the 5x7 grid, for the accents of capitals */

/* The printable ASCII characters 32 to 126, seven rows of five pixels,
   bit 4 the leftmost; drawn by hand for this program. Letters and digits
   stand on row 5 (capitals from row 0, small letters from row 2, whose
   rows 0 and 1 take their accents), so that g, j, p, q and y reach below
   them into row 6. */
static const uint8_t font5x7[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, /* ' ' */
    {0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x00}, /* '!' */
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, /* '"' */
    {0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x00, 0x00}, /* '#' */
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, /* '$' */
    {0x18, 0x19, 0x02, 0x04, 0x13, 0x03, 0x00}, /* '%' */
    {0x0C, 0x12, 0x0C, 0x15, 0x12, 0x0D, 0x00}, /* '&' */
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, /* "'" */
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, /* '(' */
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, /* ')' */
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, /* '*' */
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, /* '+' */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08}, /* ',' */
    {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00}, /* '-' */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}, /* '.' */
    {0x01, 0x02, 0x04, 0x04, 0x08, 0x10, 0x00}, /* '/' */
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x0E, 0x00}, /* '0' */
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00}, /* '1' */
    {0x0E, 0x11, 0x02, 0x04, 0x08, 0x1F, 0x00}, /* '2' */
    {0x1E, 0x01, 0x0E, 0x01, 0x01, 0x1E, 0x00}, /* '3' */
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x00}, /* '4' */
    {0x1F, 0x10, 0x1E, 0x01, 0x11, 0x0E, 0x00}, /* '5' */
    {0x06, 0x08, 0x1E, 0x11, 0x11, 0x0E, 0x00}, /* '6' */
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x00}, /* '7' */
    {0x0E, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0x00}, /* '8' */
    {0x0E, 0x11, 0x11, 0x0F, 0x02, 0x0C, 0x00}, /* '9' */
    {0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00}, /* ':' */
    {0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x08}, /* ';' */
    {0x00, 0x02, 0x04, 0x08, 0x04, 0x02, 0x00}, /* '<' */
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, /* '=' */
    {0x00, 0x08, 0x04, 0x02, 0x04, 0x08, 0x00}, /* '>' */
    {0x0E, 0x11, 0x02, 0x04, 0x00, 0x04, 0x00}, /* '?' */
    {0x0E, 0x11, 0x17, 0x15, 0x10, 0x0E, 0x00}, /* '@' */
    {0x04, 0x0A, 0x11, 0x1F, 0x11, 0x11, 0x00}, /* 'A' */
    {0x1E, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00}, /* 'B' */
    {0x0E, 0x11, 0x10, 0x10, 0x11, 0x0E, 0x00}, /* 'C' */
    {0x1C, 0x12, 0x11, 0x11, 0x12, 0x1C, 0x00}, /* 'D' */
    {0x1F, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0x00}, /* 'E' */
    {0x1F, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x00}, /* 'F' */
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x0F, 0x00}, /* 'G' */
    {0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00}, /* 'H' */
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00}, /* 'I' */
    {0x07, 0x02, 0x02, 0x02, 0x12, 0x0C, 0x00}, /* 'J' */
    {0x11, 0x12, 0x14, 0x1C, 0x12, 0x11, 0x00}, /* 'K' */
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00}, /* 'L' */
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x00}, /* 'M' */
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x00}, /* 'N' */
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00}, /* 'O' */
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x00}, /* 'P' */
    {0x0E, 0x11, 0x11, 0x15, 0x12, 0x0D, 0x00}, /* 'Q' */
    {0x1E, 0x11, 0x11, 0x1E, 0x12, 0x11, 0x00}, /* 'R' */
    {0x0F, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0x00}, /* 'S' */
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00}, /* 'T' */
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00}, /* 'U' */
    {0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00}, /* 'V' */
    {0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, 0x00}, /* 'W' */
    {0x11, 0x0A, 0x04, 0x04, 0x0A, 0x11, 0x00}, /* 'X' */
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x00}, /* 'Y' */
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x1F, 0x00}, /* 'Z' */
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}, /* '[' */
    {0x10, 0x08, 0x04, 0x04, 0x02, 0x01, 0x00}, /* '\' */
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, /* ']' */
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, /* '^' */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, /* '_' */
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, /* '`' */
    {0x00, 0x00, 0x0F, 0x11, 0x13, 0x0D, 0x00}, /* 'a' */
    {0x10, 0x10, 0x1E, 0x11, 0x11, 0x1E, 0x00}, /* 'b' */
    {0x00, 0x00, 0x0F, 0x10, 0x10, 0x0F, 0x00}, /* 'c' */
    {0x01, 0x01, 0x0F, 0x11, 0x11, 0x0F, 0x00}, /* 'd' */
    {0x00, 0x00, 0x0E, 0x1F, 0x10, 0x0F, 0x00}, /* 'e' */
    {0x06, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x00}, /* 'f' */
    {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x0E}, /* 'g' */
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x00}, /* 'h' */
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x0E, 0x00}, /* 'i' */
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x02, 0x0C}, /* 'j' */
    {0x10, 0x10, 0x12, 0x14, 0x1C, 0x12, 0x00}, /* 'k' */
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00}, /* 'l' */
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x00}, /* 'm' */
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x00}, /* 'n' */
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x0E, 0x00}, /* 'o' */
    {0x00, 0x00, 0x1E, 0x11, 0x11, 0x1E, 0x10}, /* 'p' */
    {0x00, 0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01}, /* 'q' */
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x00}, /* 'r' */
    {0x00, 0x00, 0x0F, 0x18, 0x03, 0x1E, 0x00}, /* 's' */
    {0x08, 0x08, 0x1C, 0x08, 0x09, 0x06, 0x00}, /* 't' */
    {0x00, 0x00, 0x11, 0x11, 0x13, 0x0D, 0x00}, /* 'u' */
    {0x00, 0x00, 0x11, 0x11, 0x0A, 0x04, 0x00}, /* 'v' */
    {0x00, 0x00, 0x11, 0x15, 0x15, 0x0A, 0x00}, /* 'w' */
    {0x00, 0x00, 0x12, 0x0C, 0x0C, 0x12, 0x00}, /* 'x' */
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}, /* 'y' */
    {0x00, 0x00, 0x1F, 0x02, 0x08, 0x1F, 0x00}, /* 'z' */
    {0x06, 0x04, 0x04, 0x08, 0x04, 0x04, 0x06}, /* '{' */
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, /* '|' */
    {0x0C, 0x04, 0x04, 0x02, 0x04, 0x04, 0x0C}, /* '}' */
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, /* '~' */
};

/* Letters made of an ASCII base and a two-row accent (bit 4 leftmost):
   small letters carry it in their own two empty top rows, capitals
   (high) in the two rows above the grid; flip draws the base upside
   down. */
typedef struct ExtGlyph {
    uint32_t cp;
    char base;
    uint8_t acc0, acc1;
    uint8_t high, flip;
} ExtGlyph;

#define ACUTE 0x04, 0x08
#define DIAER 0x0A, 0x00
#define TILDE 0x0D, 0x00
#define NO_ACCENT 0x00, 0x00

static const ExtGlyph ext_glyphs[] = {
    {0xE1, 'a', ACUTE, 0, 0}, {0xE9, 'e', ACUTE, 0, 0}, {0xED, 'i', ACUTE, 0, 0},
    {0xF3, 'o', ACUTE, 0, 0}, {0xFA, 'u', ACUTE, 0, 0}, {0xFC, 'u', DIAER, 0, 0},
    {0xF1, 'n', TILDE, 0, 0}, {0xC1, 'A', ACUTE, 1, 0}, {0xC9, 'E', ACUTE, 1, 0},
    {0xCD, 'I', ACUTE, 1, 0}, {0xD3, 'O', ACUTE, 1, 0}, {0xDA, 'U', ACUTE, 1, 0},
    {0xDC, 'U', DIAER, 1, 0}, {0xD1, 'N', TILDE, 1, 0}, {0xA1, '!', NO_ACCENT, 0, 1},
    {0xBF, '?', NO_ACCENT, 0, 1},
};

#undef ACUTE
#undef DIAER
#undef TILDE
#undef NO_ACCENT

/* Characters with a shape of their own: the arrows of key names and the
   dot that separates several keys of one button. */
typedef struct SymGlyph {
    uint32_t cp;
    uint8_t rows[7];
} SymGlyph;

static const SymGlyph sym_glyphs[] = {
    {0x2190, {0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00}},
    {0x2191, {0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04}},
    {0x2192, {0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00}},
    {0x2193, {0x04, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04}},
    {0x00B7, {0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}},
};

/* ==== pixels ==== */

PLAY_UNUSED static void cv_put(const Canvas *c, int x, int y, uint32_t rgb) {
    uint8_t *p;
    if (x < 0 || y < 0 || x >= c->w || y >= c->h) return;
    p = c->px + ((size_t)y * (size_t)c->w + (size_t)x) * 3;
    p[0] = (uint8_t)(rgb >> 16);
    p[1] = (uint8_t)(rgb >> 8);
    p[2] = (uint8_t)rgb;
}

PLAY_UNUSED static void cv_rect(const Canvas *c, int x, int y, int w, int h, uint32_t rgb) {
    int i, j;
    for (j = 0; j < h; j++)
        for (i = 0; i < w; i++) cv_put(c, x + i, y + j, rgb);
}

/* ==== characters ==== */

/* The code point at *s, moving *s past it. A lead byte that starts no
   sequence, or a sequence cut short, gives '?' and moves one byte. */
PLAY_UNUSED static uint32_t utf8_next(const char **s) {
    const unsigned char *p = (const unsigned char *)*s;
    uint32_t cp;
    int n, i;
    if (p[0] < 0x80) {
        *s += 1;
        return p[0];
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
        cp = p[0] & 0x1Fu;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        cp = p[0] & 0x0Fu;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        cp = p[0] & 0x07u;
    } else {
        *s += 1;
        return '?';
    }
    for (i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            *s += 1;
            return '?';
        }
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    *s += n;
    return cp;
}

/* The nine rows of a character: its seven font rows at rows 2 to 8, an
   accent in rows 0 and 1 (capitals) or over rows 2 and 3 (small letters);
   '?' for a character the font lacks. */
PLAY_UNUSED static void glyph_rows(uint32_t cp, uint8_t rows[GLYPH_ROWS]) {
    const uint8_t *base;
    const ExtGlyph *ext = NULL;
    size_t i;
    memset(rows, 0, GLYPH_ROWS);
    for (i = 0; i < sizeof sym_glyphs / sizeof *sym_glyphs; i++)
        if (sym_glyphs[i].cp == cp) {
            memcpy(rows + GLYPH_TOP, sym_glyphs[i].rows, 7);
            return;
        }
    for (i = 0; i < sizeof ext_glyphs / sizeof *ext_glyphs; i++)
        if (ext_glyphs[i].cp == cp) ext = &ext_glyphs[i];
    if (ext)
        base = font5x7[ext->base - 32];
    else
        base = font5x7[(cp >= 32 && cp <= 126 ? cp : '?') - 32];
    for (i = 0; i < 7; i++) rows[GLYPH_TOP + i] = base[ext && ext->flip ? 6 - i : i];
    if (ext && ext->high) {
        rows[0] = ext->acc0;
        rows[1] = ext->acc1;
    } else if (ext) {
        rows[GLYPH_TOP] |= ext->acc0;
        rows[GLYPH_TOP + 1] |= ext->acc1;
    }
}

/* A 5-bit row made one column thicker (6 bits, bit 5 leftmost): each pixel
   moves one column left and keeps a copy in its old column, unless the
   copy would close a one-pixel gap (so "m" and "w" stay legible). */
PLAY_UNUSED static uint8_t glyph_bold(uint8_t v) {
    unsigned u = v;
    return (uint8_t)(((u << 1) | (u & ~(u << 1) & ~(u << 2))) & 0x3F);
}

/* A character ready to draw: its thickened rows and the columns of its
   ink (lo > hi when it has none). */
typedef struct Glyph {
    uint8_t rows[GLYPH_ROWS];
    int lo, hi;
} Glyph;

PLAY_UNUSED static void glyph_get(uint32_t cp, Glyph *g) {
    int r, b;
    uint8_t all = 0;
    glyph_rows(cp, g->rows);
    for (r = 0; r < GLYPH_ROWS; r++) {
        g->rows[r] = glyph_bold(g->rows[r]);
        all |= g->rows[r];
    }
    g->lo = 6;
    g->hi = -1;
    for (b = 0; b < 6; b++)
        if (all >> b & 1) {
            if (b < g->lo) g->lo = b;
            if (b > g->hi) g->hi = b;
        }
}

/* The ink's width and a column of space; 3 for a character without ink. */
PLAY_UNUSED static int glyph_advance(const Glyph *g) {
    return g->hi < 0 ? 3 : g->hi - g->lo + 2;
}

/* The width in pixels of a UTF-8 text. */
PLAY_UNUSED static int text_w(const char *s) {
    int w = 0;
    Glyph g;
    while (*s) {
        glyph_get(utf8_next(&s), &g);
        w += glyph_advance(&g);
    }
    return w;
}

PLAY_UNUSED static int text_w2x(const char *s) {
    return 2 * text_w(s);
}

PLAY_UNUSED static void text_plain(const Canvas *c, int x, int y, const char *s, uint32_t rgb) {
    Glyph g;
    int r, b;
    while (*s) {
        glyph_get(utf8_next(&s), &g);
        for (r = 0; r < GLYPH_ROWS; r++)
            for (b = g.hi; b >= g.lo && b >= 0; b--)
                if (g.rows[r] >> b & 1) cv_put(c, x + (g.hi - b), y - GLYPH_TOP + r, rgb);
        x += glyph_advance(&g);
    }
}

/* y is the top of the 5x7 grid; with shadow the text is first drawn in
   UI_SHADOW one pixel right and down. */
PLAY_UNUSED static void text_draw(const Canvas *c, int x, int y, const char *s, uint32_t rgb, int shadow) {
    if (shadow) text_plain(c, x + 1, y + 1, s, UI_SHADOW);
    text_plain(c, x, y, s, rgb);
}

PLAY_UNUSED static void text_center(const Canvas *c, int x, int w, int y, const char *s, uint32_t rgb) {
    text_draw(c, x + (w - text_w(s)) / 2, y, s, rgb, 1);
}

PLAY_UNUSED static void text_right(const Canvas *c, int xr, int y, const char *s, uint32_t rgb) {
    text_draw(c, xr - text_w(s), y, s, rgb, 1);
}

/* s cut to at most maxw pixels into out (n bytes): whole when it fits,
   else its first characters followed by "...", never cut inside a
   character; with room for nothing, "...". */
PLAY_UNUSED static void text_fit(char *out, size_t n, const char *s, int maxw) {
    size_t len = strlen(s), k;
    if (!n) return;
    if (len < n && text_w(s) <= maxw) {
        memcpy(out, s, len + 1);
        return;
    }
    if (n < 4) {
        out[0] = 0;
        return;
    }
    k = len < n - 4 ? len : n - 4;
    for (;;) {
        while (k > 0 && ((unsigned char)s[k] & 0xC0) == 0x80) k--;
        memcpy(out, s, k);
        memcpy(out + k, "...", 4);
        if (k == 0 || text_w(out) <= maxw) return;
        k--;
    }
}

/* A notice in at most two lines of maxw pixels: split at the last blank
   that lets the first line fit, the rest (cut to fit) the second line,
   which is empty when the notice fits whole. */
PLAY_UNUSED static void notice_lines(const char *s, int maxw, char *l1, char *l2, size_t n) {
    size_t k, best = 0;
    l2[0] = 0;
    if (text_w(s) <= maxw || !strchr(s, ' ')) {
        text_fit(l1, n, s, maxw);
        return;
    }
    for (k = 1; s[k] && k < n; k++) {
        if (s[k] != ' ') continue;
        snprintf(l1, k + 1 < n ? k + 1 : n, "%s", s);
        if (text_w(l1) > maxw) break;
        best = k;
    }
    if (!best) {
        text_fit(l1, n, s, maxw);
        return;
    }
    snprintf(l1, best + 1 < n ? best + 1 : n, "%s", s);
    text_fit(l2, n, s + best + 1, maxw);
}

/* Twice as big, each pixel a 2x2 square over a 2x2 square of edge one
   pixel right and down. */
PLAY_UNUSED static void text_draw2x(const Canvas *c, int x, int y, const char *s, uint32_t rgb, uint32_t edge) {
    Glyph g;
    int r, b;
    while (*s) {
        glyph_get(utf8_next(&s), &g);
        for (r = 0; r < GLYPH_ROWS; r++)
            for (b = g.hi; b >= g.lo && b >= 0; b--)
                if (g.rows[r] >> b & 1) {
                    int px = x + 2 * (g.hi - b), py = y + 2 * (r - GLYPH_TOP);
                    cv_rect(c, px + 1, py + 1, 2, 2, edge);
                    cv_rect(c, px, py, 2, 2, rgb);
                }
        x += 2 * glyph_advance(&g);
    }
}

/* ==== panel pieces ==== */

/* Each channel a + (b - a) * t / max; a when max is 0 or less. */
PLAY_UNUSED static uint32_t ui_mix(uint32_t a, uint32_t b, int t, int max) {
    uint32_t out = 0;
    int sh;
    if (max <= 0) return a;
    for (sh = 16; sh >= 0; sh -= 8) {
        int ca = (int)(a >> sh & 0xFF), cb = (int)(b >> sh & 0xFF);
        out |= (uint32_t)(ca + (cb - ca) * t / max) << sh;
    }
    return out;
}

/* Darkened and tinted blue: the backdrop of menus. */
PLAY_UNUSED static void ui_dim_pixel(uint8_t *dst, const uint8_t *src) {
    dst[0] = (uint8_t)(src[0] / 4);
    dst[1] = (uint8_t)(src[1] / 4);
    dst[2] = (uint8_t)(src[2] / 4 + 16);
}

/* The canvas made of a picture of its size, dimmed. */
PLAY_UNUSED static void ui_backdrop(const Canvas *c, const uint8_t *src) {
    size_t i, n = (size_t)c->w * (size_t)c->h;
    for (i = 0; i < n; i++) ui_dim_pixel(c->px + i * 3, src + i * 3);
}

PLAY_UNUSED static void ui_frame(const Canvas *c, int x, int y, int w, int h, uint32_t rgb) {
    cv_rect(c, x + 1, y, w - 2, 1, rgb);
    cv_rect(c, x + 1, y + h - 1, w - 2, 1, rgb);
    cv_rect(c, x, y + 1, 1, h - 2, rgb);
    cv_rect(c, x + w - 1, y + 1, 1, h - 2, rgb);
}

/* A panel: a gradient from top to bottom in three framing lines, with gold
   corner dots. */
PLAY_UNUSED static void ui_panel(const Canvas *c, int x, int y, int w, int h) {
    int j;
    for (j = 0; j < h; j++) cv_rect(c, x, y + j, w, 1, ui_mix(0x1C2C78, 0x0C1440, j, h - 1));
    ui_frame(c, x, y, w, h, 0xE8ECFA);
    ui_frame(c, x + 1, y + 1, w - 2, h - 2, 0x0A0E30);
    ui_frame(c, x + 2, y + 2, w - 4, h - 4, 0x5068C0);
    cv_rect(c, x + 1, y + 1, 3, 3, UI_GOLD);
    cv_rect(c, x + w - 4, y + 1, 3, 3, UI_GOLD);
    cv_rect(c, x + 1, y + h - 4, 3, 3, UI_GOLD);
    cv_rect(c, x + w - 4, y + h - 4, 3, 3, UI_GOLD);
}

/* A gold line, lighter towards its middle, over a dark one. */
PLAY_UNUSED static void ui_rule(const Canvas *c, int x, int y, int w) {
    int i;
    for (i = 0; i < w; i++) {
        int d = i < w - i ? i : w - i;
        cv_put(c, x + i, y, ui_mix(0x806020, UI_GOLD, d < 16 ? d : 16, 16));
        cv_put(c, x + i, y + 1, 0x101028);
    }
}

/* A bar filled to pct percent, light on its upper half. */
PLAY_UNUSED static void ui_bar(const Canvas *c, int x, int y, int w, int h, int pct) {
    int fill, j;
    if (pct < 0) pct = 0;
    if (pct > 100) pct = 100;
    cv_rect(c, x, y, w, h, 0xE8ECFA);
    cv_rect(c, x + 1, y + 1, w - 2, h - 2, 0x080C28);
    fill = (w - 2) * pct / 100;
    for (j = 0; j < h - 2; j++) cv_rect(c, x + 1, y + 1 + j, fill, 1, 2 * j < h - 2 ? 0xD8F090 : 0x50B040);
}

/* The menu's cursor: an arrow 8 x 7 with a shadow. */
PLAY_UNUSED static void ui_cursor(const Canvas *c, int x, int y) {
    static const uint8_t rows[7] = {0x08, 0x0C, 0xFE, 0xFF, 0xFE, 0x0C, 0x08};
    int r, b;
    for (r = 0; r < 7; r++)
        for (b = 0; b < 8; b++)
            if (rows[r] >> (7 - b) & 1) {
                cv_put(c, x + b + 1, y + r + 1, UI_SHADOW);
                cv_put(c, x + b, y + r, UI_GOLD);
            }
}

/* A triangle 4 x 7 pointing left (dir < 0) or right. */
PLAY_UNUSED static void ui_arrow(const Canvas *c, int x, int y, int dir, uint32_t rgb) {
    static const int len[7] = {1, 2, 3, 4, 3, 2, 1};
    int r, k;
    for (r = 0; r < 7; r++)
        for (k = 0; k < len[r]; k++) cv_put(c, dir < 0 ? x + 3 - k : x + k, y + r, rgb);
}

#endif
