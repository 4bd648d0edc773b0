/* play_touch.h: the part of the on-screen touch controls that needs no
   SDL, included by snes_play.c after play_cfg.h; it builds on its own, so
   its tests need neither a window nor a game.

   Fourteen controls (the pad, A, B, X, Y, L, R, START, SELECT, MENU and
   the state plates SAVE, LOAD, REWIND and SLOT) each have a centre in
   fractions of the window and a scale, one layout for landscape windows
   and one for portrait ones. Their size follows the window's short side
   and is always a whole multiple of the sprite, so the pixel art stays
   sharp. Here: the layouts and their defaults, the rectangles, what a set
   of fingers presses, the editor's hit test, touch.ini, and the sprites,
   drawn in code as RGBA pictures with a 5x7 font of the 26 characters
   their labels need. The player's touch section (fingers, polling,
   drawing, the layout editor) is in snes_play.c.

   touch.ini is copied between devices, so it is outside input: numbers are
   read with range checks, a line that does not fit is ignored, and every
   value is clamped, so no file can put a control's centre outside the
   window or give a size the arithmetic cannot take. */
#ifndef PLAY_TOUCH_H
#define PLAY_TOUCH_H

#include "play_cfg.h"

#include <limits.h>

/* ==== controls and layouts ==== */

enum { T_DPAD, T_A, T_B, T_X, T_Y, T_L, T_R, T_START, T_SELECT, T_MENU, T_SAVE, T_LOAD, T_REWIND, T_SLOT, T_COUNT };

#define TOUCH_FINGERS 10
#define TD_UP 1
#define TD_DOWN 2
#define TD_LEFT 4
#define TD_RIGHT 8

typedef struct TCtl {
    float x, y; /* centre, fractions of the window's width and height */
    float s;    /* scale, 1.0 the size the settings give */
} TCtl;

typedef struct TLayout {
    TCtl c[T_COUNT];
} TLayout;

typedef struct TouchCfg {
    TLayout land, port; /* landscape: the window at least as wide as tall */
    int size;           /* percent of the base size, 50-150 */
    int opacity;        /* percent, 10-100 */
    int haptic;         /* a short vibration when a control goes down, 0 or 1 */
} TouchCfg;

typedef struct TSpec {
    int w, h;         /* the sprite, in pixels */
    float unit;       /* share of the window's short side at scale 1 and size 100 */
    const char *name; /* in touch.ini */
} TSpec;

typedef struct TRect {
    int cx, cy, w, h; /* centre and size in window pixels */
    int k;            /* the sprite's whole factor */
} TRect;

typedef struct TFinger {
    int active;
    int64_t id;
    float x, y; /* fractions of the window */
} TFinger;

typedef struct TState {
    unsigned ctl; /* bit (1 << id) for each pressed control but the pad */
    int dirs;     /* the pad's TD_ directions */
} TState;

typedef struct TImg {
    int w, h;
    uint8_t *px; /* w x h RGBA; NULL when it could not be made */
} TImg;

static const TSpec tspec[T_COUNT] = {
    {65, 65, 0.34f, "dpad"},  {25, 25, 0.13f, "a"},      {25, 25, 0.13f, "b"},     {25, 25, 0.13f, "x"},
    {25, 25, 0.13f, "y"},     {41, 17, 0.20f, "l"},      {41, 17, 0.20f, "r"},     {45, 13, 0.16f, "start"},
    {45, 13, 0.16f, "select"}, {33, 13, 0.12f, "menu"},  {33, 13, 0.12f, "save"},  {33, 13, 0.12f, "load"},
    {41, 13, 0.15f, "rewind"}, {33, 13, 0.12f, "slot"},
};

/* The default centres: in landscape the picture (4:3, as tall as the
   window) stays in the middle and the controls fill the side bands of a
   phone as wide as 20:9. */
static const float touch_land_xy[T_COUNT][2] = {
    {0.135f, 0.62f}, {0.931f, 0.62f}, {0.882f, 0.726f}, {0.882f, 0.514f}, {0.833f, 0.62f},
    {0.10f, 0.12f},  {0.90f, 0.12f},  {0.89f, 0.91f},   {0.11f, 0.91f},   {0.115f, 0.30f},
    {0.90f, 0.26f},  {0.90f, 0.34f},  {0.115f, 0.39f},  {0.90f, 0.20f},
};
static const float touch_port_xy[T_COUNT][2] = {
    {0.24f, 0.80f}, {0.90f, 0.80f}, {0.78f, 0.89f}, {0.78f, 0.71f}, {0.66f, 0.80f},
    {0.14f, 0.62f}, {0.86f, 0.62f}, {0.62f, 0.96f}, {0.38f, 0.96f}, {0.88f, 0.075f},
    {0.38f, 0.075f}, {0.62f, 0.075f}, {0.14f, 0.075f}, {0.50f, 0.52f},
};

/* Whether the state plates (SAVE to SLOT) exist: the game can take states,
   or the layout is being edited. */
PLAY_UNUSED static int touch_extra = 1;

static int touch_round(int id) {
    return tspec[id].w == tspec[id].h;
}

static int touch_is_state(int id) {
    return id >= T_SAVE;
}

PLAY_UNUSED static void touch_default_layout(TLayout *l, int land) {
    int i;
    for (i = 0; i < T_COUNT; i++) {
        l->c[i].x = land ? touch_land_xy[i][0] : touch_port_xy[i][0];
        l->c[i].y = land ? touch_land_xy[i][1] : touch_port_xy[i][1];
        l->c[i].s = 1.0f;
    }
}

PLAY_UNUSED static void touch_defaults(TouchCfg *c) {
    touch_default_layout(&c->land, 1);
    touch_default_layout(&c->port, 0);
    c->size = 100;
    c->opacity = 85;
    c->haptic = 1;
}

/* The layout of a window of w x h. */
PLAY_UNUSED static TLayout *touch_layout(TouchCfg *c, int w, int h) {
    return w >= h ? &c->land : &c->port;
}

static float touch_clampf(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

static int touch_clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

PLAY_UNUSED static void touch_clamp(TouchCfg *c) {
    int i, o;
    c->size = touch_clampi(c->size, 50, 150);
    c->opacity = touch_clampi(c->opacity, 10, 100);
    c->haptic = c->haptic != 0;
    for (o = 0; o < 2; o++) {
        TLayout *l = o ? &c->port : &c->land;
        for (i = 0; i < T_COUNT; i++) {
            l->c[i].x = touch_clampf(l->c[i].x, 0.03f, 0.97f);
            l->c[i].y = touch_clampf(l->c[i].y, 0.03f, 0.97f);
            l->c[i].s = touch_clampf(l->c[i].s, 0.5f, 2.0f);
        }
    }
}

/* A control in a window of w x h: its size rounded to the nearest whole
   factor of the sprite (1 to 12). */
PLAY_UNUSED static TRect touch_rect(const TouchCfg *c, const TLayout *l, int id, int w, int h) {
    const TSpec *sp = &tspec[id];
    int side = w < h ? w : h, target, k, rem;
    TRect r;
    target = (int)((double)side * sp->unit * (c->size / 100.0) * l->c[id].s + 0.5);
    k = target / sp->w;
    rem = target % sp->w;
    if (rem * 2 >= sp->w && k < 12) k++;
    if (k < 1) k = 1;
    r.k = k;
    r.w = sp->w * k;
    r.h = sp->h * k;
    r.cx = (int)(l->c[id].x * w + 0.5f);
    r.cy = (int)(l->c[id].y * h + 0.5f);
    return r;
}

/* The directions of a point at dx, dy from the pad's centre: nothing in
   the dead circle; one direction within about 31 degrees of an axis, both
   between (a diagonal about 28 degrees wide). */
PLAY_UNUSED static int touch_pad_dirs(float dx, float dy, float dead) {
    float ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int d = 0;
    if (dx * dx + dy * dy <= dead * dead) return 0;
    if (!(ax < 0.6f * ay)) d |= dx < 0 ? TD_LEFT : TD_RIGHT;
    if (!(ay < 0.6f * ax)) d |= dy < 0 ? TD_UP : TD_DOWN;
    return d;
}

/* What one finger at pixel px, py presses: the pad within 1.25 of its
   radius, a round button within 1.2, a plate in its rectangle widened by
   a sixth of its width each side and half its height above and below. */
static void touch_press(const TouchCfg *c, const TLayout *l, int w, int h, int px, int py, TState *st) {
    int id;
    for (id = 0; id < T_COUNT; id++) {
        TRect r = touch_rect(c, l, id, w, h);
        float dx = (float)(px - r.cx), dy = (float)(py - r.cy), rad = r.w / 2.0f;
        if (touch_is_state(id) && !touch_extra) continue;
        if (id == T_DPAD) {
            if (dx * dx + dy * dy <= 1.5625f * rad * rad) st->dirs |= touch_pad_dirs(dx, dy, 0.22f * rad);
        } else if (touch_round(id)) {
            if (dx * dx + dy * dy <= 1.44f * rad * rad) st->ctl |= 1u << id;
        } else {
            /* Twice the distances: within w / 2 + w / 6 is 3 * ax <= 4 * w. */
            int ax = 2 * (px > r.cx ? px - r.cx : r.cx - px), ay = 2 * (py > r.cy ? py - r.cy : r.cy - py);
            if (3 * ax <= 4 * r.w && ay <= 2 * r.h) st->ctl |= 1u << id;
        }
    }
}

/* What the active fingers press together. */
PLAY_UNUSED static TState touch_state(const TouchCfg *c, const TLayout *l, const TFinger *f, int w, int h) {
    TState st = {0, 0};
    int i;
    for (i = 0; i < TOUCH_FINGERS; i++)
        if (f[i].active) touch_press(c, l, w, h, (int)(f[i].x * w), (int)(f[i].y * h), &st);
    return st;
}

/* The control under a point for the editor and the menu: later controls
   lie on top; each rectangle widened by a fifth each side. -1 for none. */
PLAY_UNUSED static int touch_hit(const TouchCfg *c, const TLayout *l, int w, int h, int px, int py) {
    int id;
    for (id = T_COUNT - 1; id >= 0; id--) {
        TRect r = touch_rect(c, l, id, w, h);
        /* Twice the distances: within w / 2 + w / 5 is 5 * ax <= 7 * w. */
        int ax = 2 * (px > r.cx ? px - r.cx : r.cx - px), ay = 2 * (py > r.cy ? py - r.cy : r.cy - py);
        if (5 * ax <= 7 * r.w && 5 * ay <= 7 * r.h) return id;
    }
    return -1;
}

/* Whether a control stands where another does, as the file keeps it
   (three decimals for the centre, two for the scale). */
PLAY_UNUSED static int touch_same(const TCtl *a, const TCtl *b) {
    float dx = a->x - b->x, dy = a->y - b->y, ds = a->s - b->s;
    return dx <= 0.0005f && dx >= -0.0005f && dy <= 0.0005f && dy >= -0.0005f && ds <= 0.005f && ds >= -0.005f;
}

/* ==== touch.ini ==== */

static const char touch_ini_comment[] =
    "# Touch controls of the Android app. Edited from the menu (Touch tab). Only the controls that were moved are "
    "listed.";

/* An int after "key=": 1 when it is a number that fits. */
static int touch_read_int(const char *s, int *out) {
    char *end;
    long v;
    errno = 0;
    v = strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    *out = (int)v;
    return 1;
}

/* A finite number, kept within a range any clamp below still sees whole
   (so that the conversion to float is defined); *p moves past it. */
static int touch_read_num(const char **p, float *out) {
    char *end;
    double v = strtod(*p, &end);
    if (end == *p || !(v - v == 0.0)) return 0;
    if (v > 1e6) v = 1e6;
    if (v < -1e6) v = -1e6;
    *out = (float)v;
    *p = end;
    return 1;
}

/* "land.NAME=X,Y,S" or "port.NAME=X,Y,S" into the layouts. */
static void touch_read_ctl(TouchCfg *c, const char *line) {
    TLayout *l;
    const char *p;
    float v[3];
    int id, i;
    if (!strncmp(line, "land.", 5))
        l = &c->land;
    else if (!strncmp(line, "port.", 5))
        l = &c->port;
    else
        return;
    for (id = 0; id < T_COUNT; id++) {
        size_t n = strlen(tspec[id].name);
        if (!strncmp(line + 5, tspec[id].name, n) && line[5 + n] == '=') break;
    }
    if (id == T_COUNT) return;
    p = line + 6 + strlen(tspec[id].name);
    for (i = 0; i < 3; i++) {
        if (i && *p++ != ',') return;
        if (!touch_read_num(&p, &v[i])) return;
    }
    l->c[id].x = v[0];
    l->c[id].y = v[1];
    l->c[id].s = v[2];
}

/* The settings from a file, over the defaults; a missing file leaves
   them. Lines that do not match are ignored; then everything is clamped. */
PLAY_UNUSED static void touch_load(TouchCfg *c, const char *path) {
    char line[160];
    FILE *f;
    touch_defaults(c);
    f = play_fopen_regular(path, "r");
    if (!f) return;
    while (fgets(line, sizeof line, f)) {
        int v;
        /* A line longer than the buffer is one line, none of ours: the
           rest of it is passed over, never read as lines of its own. */
        if (!strchr(line, '\n') && !feof(f)) {
            while (fgets(line, sizeof line, f) && !strchr(line, '\n')) {
            }
            continue;
        }
        if (!strncmp(line, "size=", 5) && touch_read_int(line + 5, &v))
            c->size = v;
        else if (!strncmp(line, "opacity=", 8) && touch_read_int(line + 8, &v))
            c->opacity = v;
        else if (!strncmp(line, "haptic=", 7) && touch_read_int(line + 7, &v))
            c->haptic = v;
        else
            touch_read_ctl(c, line);
    }
    fclose(f);
    touch_clamp(c);
}

static int touch_write(FILE *f, void *ctx) {
    const TouchCfg *c = (const TouchCfg *)ctx;
    TLayout def;
    int o, i, ok;
    ok = fprintf(f, "%s\nsize=%d\nopacity=%d\nhaptic=%d\n", touch_ini_comment, c->size, c->opacity, c->haptic) > 0;
    for (o = 0; o < 2; o++) {
        const TLayout *l = o ? &c->port : &c->land;
        touch_default_layout(&def, !o);
        for (i = 0; i < T_COUNT; i++)
            if (!touch_same(&l->c[i], &def.c[i]))
                ok = ok && fprintf(f, "%s.%s=%.3f,%.3f,%.2f\n", o ? "port" : "land", tspec[i].name, l->c[i].x,
                                   l->c[i].y, l->c[i].s) > 0;
    }
    return ok;
}

/* Writes the settings: only the controls moved from their defaults, so a
   control never moved follows the defaults of later versions. Written
   beside the file and moved over it, so a failed write leaves the old
   one whole. 1 when written. */
PLAY_UNUSED static int touch_save(const TouchCfg *c, const char *path) {
    return replace_file(path, "w", touch_write, (void *)c) == REPLACE_OK;
}

/* ==== the art ==== */

#define TC_OUTLINE 0x2A1A06u
#define TC_GOLD_LIGHT 0xFFF0A0u
#define TC_GOLD 0xF8D860u
#define TC_GOLD_LOW 0xC08820u
#define TC_GOLD_DARK 0x784C10u
#define TC_STONE 0x1C3A2Au
#define TC_STONE_LIGHT 0x2E5A40u
#define TC_PRESSED 0x48B070u
#define TC_TEXT 0xFFFCE8u
#define TC_SHADOW 0x28180Au

/* The characters of the labels, 5x7, bit 4 the leftmost; drawn for this
   program. */
static const char ttext_chars[] = "ABXYLRSTECMNU-+OKDIGJHVZWP";
static const uint8_t ttext_glyphs[26][7] = {
    {0x0E, 0x1B, 0x11, 0x11, 0x1F, 0x11, 0x11}, /* A */
    {0x1E, 0x11, 0x12, 0x1E, 0x11, 0x11, 0x1E}, /* B */
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, /* X */
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, /* Y */
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, /* L */
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, /* R */
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, /* S */
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, /* T */
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, /* E */
    {0x0F, 0x10, 0x10, 0x10, 0x10, 0x10, 0x0F}, /* C */
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, /* M */
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}, /* N */
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* U */
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, /* - */
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, /* + */
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* O */
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, /* K */
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, /* D */
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, /* I */
    {0x0F, 0x10, 0x10, 0x17, 0x11, 0x11, 0x0E}, /* G */
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, /* J */
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, /* H */
    {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04}, /* V */
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, /* Z */
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}, /* W */
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, /* P */
};

/* A picture of w x h, all transparent; px NULL when out of memory. */
static TImg timg_new(int w, int h) {
    TImg m;
    m.w = w;
    m.h = h;
    m.px = (uint8_t *)calloc((size_t)w * (size_t)h, 4);
    return m;
}

PLAY_UNUSED static void timg_free(TImg *m) {
    free(m->px);
    m->px = NULL;
}

static void timg_put(TImg *m, int x, int y, uint32_t rgb, int a) {
    uint8_t *p;
    if (!m->px || x < 0 || y < 0 || x >= m->w || y >= m->h) return;
    p = m->px + ((size_t)y * (size_t)m->w + (size_t)x) * 4;
    p[0] = (uint8_t)(rgb >> 16);
    p[1] = (uint8_t)(rgb >> 8);
    p[2] = (uint8_t)rgb;
    p[3] = (uint8_t)a;
}

PLAY_UNUSED static int ttext_width(const char *s, int z) {
    int n = (int)strlen(s);
    return n ? n * 6 * z - z : 0;
}

/* Text at x, y with z pixels a font pixel: its shadow moved by (z, z)
   first, then the letters; a character without a glyph leaves a gap. */
static void ttext(TImg *m, int x, int y, const char *s, int z, uint32_t rgb) {
    int pass, i, r, b, u, v;
    for (pass = 0; pass < 2; pass++) {
        int off = pass ? 0 : z;
        uint32_t col = pass ? rgb : TC_SHADOW;
        for (i = 0; s[i]; i++) {
            const char *at = strchr(ttext_chars, s[i]);
            if (!at || !*at) continue;
            for (r = 0; r < 7; r++)
                for (b = 0; b < 5; b++)
                    if (ttext_glyphs[at - ttext_chars][r] >> (4 - b) & 1)
                        for (v = 0; v < z; v++)
                            for (u = 0; u < z; u++)
                                timg_put(m, x + off + i * 6 * z + b * z + u, y + off + r * z + v, col, 255);
        }
    }
}

/* Inside a circle of radius h / 2 - e, stretched into a stadium when the
   shape is wider than tall. */
static int tin_round(int w, int h, int x, int y, int e) {
    float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f, half = (w - h) / 2.0f, r = h / 2.0f - e;
    float dx = x - cx, dy = y - cy;
    if (half < 0) half = 0;
    if (dx > half)
        dx -= half;
    else if (dx < -half)
        dx += half;
    else
        dx = 0;
    return dx * dx + dy * dy <= (r + 0.5f) * (r + 0.5f) && r + 0.5f > 0;
}

/* Inside the rectangle shrunk by e, its corners cut diagonally by 2 - e. */
static int tin_plate(int w, int h, int x, int y, int e) {
    int cut = 2 - e, u, v;
    if (x < e || y < e || x >= w - e || y >= h - e) return 0;
    u = x - e < w - 1 - e - x ? x - e : w - 1 - e - x;
    v = y - e < h - 1 - e - y ? y - e : h - 1 - e - y;
    return u + v >= cut;
}

/* A plate of a shape: an outline, three rings of gold lit from the top
   left, and the body, lighter in its top-left corner unless pressed. */
static TImg tplate(int w, int h, int round, uint32_t body, uint32_t light, int pressed) {
    TImg m = timg_new(w, h);
    int x, y, e;
    for (y = 0; y < h; y++)
        for (x = 0; x < w; x++) {
            int lit = x + y < (w + h) / 2;
            uint32_t col;
            for (e = 0; e < 5; e++)
                if (!(round ? tin_round(w, h, x, y, e) : tin_plate(w, h, x, y, e))) break;
            if (e == 0) continue;
            if (e == 1)
                col = TC_OUTLINE;
            else if (e == 2)
                col = pressed ? (lit ? TC_GOLD : TC_GOLD_LOW) : lit ? TC_GOLD_LIGHT : TC_GOLD;
            else if (e == 3)
                col = pressed ? (lit ? TC_GOLD_LOW : TC_GOLD_DARK) : lit ? TC_GOLD : TC_GOLD_LOW;
            else if (e == 4)
                col = TC_GOLD_DARK;
            else
                col = !pressed && (x + y) * 100 / (w + h) < 38 ? light : body;
            timg_put(&m, x, y, col, 255);
        }
    return m;
}

/* A labelled plate: stone (pressed: green), the label in gold light. */
PLAY_UNUSED static TImg spr_text(int w, int h, int round, const char *label, int z, int pressed) {
    TImg m = tplate(w, h, round, pressed ? TC_PRESSED : TC_STONE, TC_STONE_LIGHT, pressed);
    ttext(&m, (w - ttext_width(label, z)) / 2 + pressed, (h - 7 * z) / 2 + pressed, label, z, TC_GOLD_LIGHT);
    return m;
}

/* A face button: a round plate of its colour, its letter twice as big. */
static TImg spr_button(int id, int pressed) {
    static const uint32_t body[4][2] = {
        {0xC02828u, 0xF05858u}, {0xE8B820u, 0xFFE070u}, {0x2858C8u, 0x6090F0u}, {0x30A048u, 0x70D880u}};
    static const char *const letter[4] = {"A", "B", "X", "Y"};
    int i = id - T_A, w = tspec[id].w, h = tspec[id].h;
    uint32_t c = pressed ? (body[i][0] >> 1) & 0x7F7F7Fu : body[i][0];
    TImg m = tplate(w, h, 1, c, body[i][1], pressed);
    ttext(&m, (w - ttext_width(letter[i], 2)) / 2 + pressed, (h - 14) / 2 + pressed, letter[i], 2, TC_TEXT);
    return m;
}

/* How far inside the pad's cross a point at dx, dy from the centre lies
   (-1 outside). */
static int dpad_depth(int dx, int dy) {
    int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy, a = -1, b = -1;
    if (ax <= 10 && ay <= 32) a = (10 - ax < 32 - ay ? 10 - ax : 32 - ay);
    if (ay <= 10 && ax <= 32) b = (10 - ay < 32 - ax ? 10 - ay : 32 - ax);
    return a > b ? a : b;
}

/* A filled triangle of five rows, apex up at ax, ay; its edge in gold
   light, the inside gold. */
static void dpad_tri(TImg *m, int ax, int ay) {
    int k, i;
    for (k = 0; k < 5; k++)
        for (i = -k; i <= k; i++) timg_put(m, ax + i, ay + k, i == -k || i == k || k == 4 ? TC_GOLD_LIGHT : TC_GOLD, 255);
}

/* The pad: a cross of stone in a gold frame, a gold arrow near the end of
   each arm and three triangles in the middle; with lit = a TD_ direction,
   only that arm's glow (green, alpha 150) for drawing over the pad. */
PLAY_UNUSED static TImg spr_dpad(int lit) {
    TImg m = timg_new(65, 65);
    int x, y, k, i, arm;
    for (y = 0; y < 65; y++)
        for (x = 0; x < 65; x++) {
            int dx = x - 32, dy = y - 32, d = dpad_depth(dx, dy), lithalf = dx + dy < 0;
            uint32_t col;
            if (d < 0) continue;
            if (lit) {
                int on = (lit == TD_UP && dy < 0 && dx >= -5 && dx <= 5) ||
                         (lit == TD_DOWN && dy > 0 && dx >= -5 && dx <= 5) ||
                         (lit == TD_LEFT && dx < 0 && dy >= -5 && dy <= 5) ||
                         (lit == TD_RIGHT && dx > 0 && dy >= -5 && dy <= 5);
                if (on && d >= 4) timg_put(&m, x, y, TC_PRESSED, 150);
                continue;
            }
            if (d == 0)
                col = TC_OUTLINE;
            else if (d < 3)
                col = lithalf ? TC_GOLD_LIGHT : TC_GOLD;
            else if (d < 4)
                col = lithalf ? TC_GOLD : TC_GOLD_LOW;
            else if (d < 5)
                col = TC_GOLD_DARK;
            else
                col = dx + dy < -10 ? TC_STONE_LIGHT : TC_STONE;
            timg_put(&m, x, y, col, 255);
        }
    if (lit) return m;
    /* The arrows: rows 21 to 24 from the centre, 7 to 1 wide. */
    for (arm = 0; arm < 4; arm++)
        for (k = 0; k < 4; k++)
            for (i = -(3 - k); i <= 3 - k; i++) {
                int along = 21 + k;
                if (arm == 0) timg_put(&m, 32 + i, 32 - along, TC_GOLD, 255);
                if (arm == 1) timg_put(&m, 32 + i, 32 + along, TC_GOLD, 255);
                if (arm == 2) timg_put(&m, 32 - along, 32 + i, TC_GOLD, 255);
                if (arm == 3) timg_put(&m, 32 + along, 32 + i, TC_GOLD, 255);
            }
    dpad_tri(&m, 27, 29);
    dpad_tri(&m, 37, 29);
    dpad_tri(&m, 32, 24);
    return m;
}

/* The sprite of a control: state 0 up, 1 down; for the pad 0 the plate
   or a TD_ value for that arm's glow. */
PLAY_UNUSED static TImg touch_sprite(int id, int state) {
    static const char *const words[T_COUNT] = {NULL,    "A",    "B",    "X",    "Y",    "L",      "R",
                                               "START", "SELECT", "MENU", "SAVE", "LOAD", "REWIND", "SLOT"};
    if (id == T_DPAD) return spr_dpad(state);
    if (id >= T_A && id <= T_Y) return spr_button(id, state);
    return spr_text(tspec[id].w, tspec[id].h, id == T_L || id == T_R, words[id], 1, state);
}

/* The layout editor's bar: "-", "+", "RESET", "OK". */
#define TBAR_COUNT 4
static const int tbar_w[TBAR_COUNT] = {17, 17, 41, 25};
static const char *const tbar_words[TBAR_COUNT] = {"-", "+", "RESET", "OK"};

PLAY_UNUSED static TImg touch_bar_sprite(int i) {
    return spr_text(tbar_w[i], 17, i < 2, tbar_words[i], i < 2 ? 2 : 1, 0);
}

/* The bar's plates in a window of w x h: k = the short side / 200, 4k
   apart, centred, on the window's middle row. */
PLAY_UNUSED static TRect touch_bar_rect(int i, int w, int h) {
    int k = (w < h ? w : h) / 200, total = 0, x, j;
    TRect r;
    if (k < 1) k = 1;
    for (j = 0; j < TBAR_COUNT; j++) total += tbar_w[j] * k + (j ? 4 * k : 0);
    x = (w - total) / 2;
    for (j = 0; j < i; j++) x += tbar_w[j] * k + 4 * k;
    r.k = k;
    r.w = tbar_w[i] * k;
    r.h = 17 * k;
    r.cx = x + r.w / 2;
    r.cy = h / 2;
    return r;
}

#endif
