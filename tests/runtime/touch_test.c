/* The touch controls' part without SDL (play_touch.h) in process: the
   size of a control in a window, the pad's directions, what fingers press,
   the editor's hit test, touch.ini read as outside input and written in
   one piece, and the sprites against the hashes of the reviewed sheet.
   Usage: touch_test <work dir> */
#include "play_touch.h"

#include "c_check.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

static char dir[1024];

static const char *path_in(const char *name) {
    static char p[1200];
    snprintf(p, sizeof p, "%s/%s", dir, name);
    return p;
}

static void write_text(const char *name, const char *text) {
    FILE *f = fopen(path_in(name), "w");
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

static char *read_text(const char *name) {
    static char buf[4096];
    FILE *f = fopen(path_in(name), "r");
    size_t n = 0;
    buf[0] = 0;
    if (!f) return buf;
    n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0;
    fclose(f);
    return buf;
}

/* A finger at a window pixel. */
static TFinger at(int px, int py, int w, int h) {
    TFinger f;
    f.active = 1;
    f.id = 1;
    f.x = (px + 0.5f) / (float)w;
    f.y = (py + 0.5f) / (float)h;
    return f;
}

static TState press(const TouchCfg *c, const TFinger *list, int n, int w, int h) {
    TFinger f[TOUCH_FINGERS];
    int i;
    memset(f, 0, sizeof f);
    for (i = 0; i < n; i++) f[i] = list[i];
    return touch_state(c, touch_layout((TouchCfg *)c, w, h), f, w, h);
}

static void rects(void) {
    static const struct {
        int id, w, h, size;
        float s;
        int rw, rh, k;
    } rows[] = {
        {T_A, 2400, 1080, 100, 1.0f, 150, 150, 6},   /* 140.4 pixels: 5 and 15 left, the nearer 6 */
        {T_DPAD, 2400, 1080, 100, 1.0f, 390, 390, 6}, /* 367 */
        {T_START, 1080, 2400, 100, 1.0f, 180, 52, 4}, /* the short side counts: 172.8 */
        {T_A, 100, 100, 50, 0.5f, 25, 25, 1},         /* at least the sprite itself */
        {T_A, 4096, 4096, 150, 2.0f, 1575, 1575, 63}, /* 1597: no rounding up from 12 times on */
    };
    TouchCfg c;
    size_t i;
    for (i = 0; i < sizeof rows / sizeof *rows; i++) {
        TRect r;
        touch_defaults(&c);
        c.size = rows[i].size;
        touch_layout(&c, rows[i].w, rows[i].h)->c[rows[i].id].s = rows[i].s;
        r = touch_rect(&c, touch_layout(&c, rows[i].w, rows[i].h), rows[i].id, rows[i].w, rows[i].h);
        CHECK(tspec[rows[i].id].name, r.w * 10000 + r.h * 10 + 0, rows[i].rw * 10000 + rows[i].rh * 10);
        CHECK(tspec[rows[i].id].name, r.k, rows[i].k);
    }
    touch_defaults(&c);
    {
        TRect r = touch_rect(&c, &c.land, T_A, 2400, 1080);
        CHECK("A's centre x", r.cx, 2234);
        CHECK("A's centre y", r.cy, 670);
    }
}

/* Points at a distance of the pad's radius (100) and an angle below the
   horizontal (y grows downwards), with the dead circle at 0.22 of it. */
static void pad_dirs(void) {
    static const struct {
        const char *what;
        float dx, dy;
        int want;
    } rows[] = {
        {"right", 90, 0, TD_RIGHT},
        {"20 degrees: right only", 84.57f, -30.78f, TD_RIGHT},
        {"20 degrees to the left", -84.57f, 30.78f, TD_LEFT},
        {"70 degrees: down only", 30.78f, 84.57f, TD_DOWN},
        {"45 degrees: both", 63.64f, 63.64f, TD_DOWN | TD_RIGHT},
        {"45 degrees up left", -63.64f, -63.64f, TD_UP | TD_LEFT},
        {"31 degrees: both", 77.15f, -46.35f, TD_UP | TD_RIGHT},
        {"inside 0.22", 15.5f, 15.5f, 0},
        {"on the dead circle", 22, 0, 0},
        {"just outside it", 22.5f, 0, TD_RIGHT},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof *rows; i++)
        CHECK(rows[i].what, touch_pad_dirs(rows[i].dx, rows[i].dy, 22), rows[i].want);
}

static void fingers(void) {
    const int w = 2400, h = 1080;
    TouchCfg c;
    TRect pad, a, save, start;
    TFinger f[3];
    TState st;
    touch_defaults(&c);
    pad = touch_rect(&c, &c.land, T_DPAD, w, h);
    a = touch_rect(&c, &c.land, T_A, w, h);
    save = touch_rect(&c, &c.land, T_SAVE, w, h);
    start = touch_rect(&c, &c.land, T_START, w, h);
    /* Left and right of the pad at once: both reported, for the player to
       cancel. */
    f[0] = at(pad.cx - 150, pad.cy, w, h);
    f[1] = at(pad.cx + 150, pad.cy, w, h);
    st = press(&c, f, 2, w, h);
    CHECK("two thumbs on the pad", st.dirs, TD_LEFT | TD_RIGHT);
    /* The pad reaches 1.25 of its radius (195), a round button 1.2 of its
       own (75). */
    f[0] = at(pad.cx, pad.cy - 243, w, h);
    CHECK("the pad's edge widened", press(&c, f, 1, w, h).dirs, TD_UP);
    f[0] = at(pad.cx, pad.cy - 245, w, h);
    CHECK("beyond it", press(&c, f, 1, w, h).dirs, 0);
    f[0] = at(a.cx + 89, a.cy, w, h);
    CHECK("A's edge widened", press(&c, f, 1, w, h).ctl, 1u << T_A);
    f[0] = at(a.cx + 91, a.cy, w, h);
    CHECK("beyond it", press(&c, f, 1, w, h).ctl, 0);
    /* A plate: a sixth of its width more each side, half its height above
       and below (START is 180 x 52: 120 and 52 from its centre). */
    f[0] = at(start.cx - 119, start.cy + 51, w, h);
    CHECK("START's corner widened", press(&c, f, 1, w, h).ctl, 1u << T_START);
    f[0] = at(start.cx, start.cy - 54, w, h);
    CHECK("above it", press(&c, f, 1, w, h).ctl, 0);
    /* The state plates only while they exist. */
    f[0] = at(save.cx, save.cy, w, h);
    CHECK("SAVE pressed", press(&c, f, 1, w, h).ctl, 1u << T_SAVE);
    touch_extra = 0;
    CHECK("no state plates, no SAVE", press(&c, f, 1, w, h).ctl, 0);
    touch_extra = 1;
    /* Several fingers add up; an inactive one counts for nothing. */
    f[0] = at(a.cx, a.cy, w, h);
    f[1] = at(start.cx, start.cy, w, h);
    f[2] = at(pad.cx, pad.cy - 150, w, h);
    f[2].active = 0;
    st = press(&c, f, 3, w, h);
    CHECK("A and START", st.ctl, 1u << T_A | 1u << T_START);
    CHECK("the lifted finger", st.dirs, 0);
}

static void hits(void) {
    const int w = 2400, h = 1080;
    TouchCfg c;
    TRect a;
    touch_defaults(&c);
    a = touch_rect(&c, &c.land, T_A, w, h);
    CHECK("A", touch_hit(&c, &c.land, w, h, a.cx, a.cy), T_A);
    /* Widened by a fifth: 75 + 30. */
    CHECK("A's widened edge", touch_hit(&c, &c.land, w, h, a.cx + 105, a.cy), T_A);
    CHECK("beyond it", touch_hit(&c, &c.land, w, h, a.cx, a.cy + 106), -1);
    CHECK("nothing in the middle", touch_hit(&c, &c.land, w, h, w / 2, h / 2), -1);
    /* Later controls lie on top: SLOT moved onto A wins; the state plates
       are hit even when they are not shown. */
    c.land.c[T_SLOT] = c.land.c[T_A];
    touch_extra = 0;
    CHECK("the later control", touch_hit(&c, &c.land, w, h, a.cx, a.cy), T_SLOT);
    touch_extra = 1;
    c.land.c[T_B] = c.land.c[T_A];
    CHECK("B over A", touch_hit(&c, &c.land, w, h, a.cx, a.cy), T_SLOT);
}

/* The same numbers on every system. */
static uint32_t seed;
static uint32_t next(void) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

static void loading(void) {
    TouchCfg c, def;
    TRect r;
    int i, o;
    touch_defaults(&def);
    write_text("t1.ini", "size=300\nopacity=5\nhaptic=7\n"
                         "land.a=0.5,0.5\n"                 /* two numbers: ignored */
                         "land.b =0.5,0.5,1\n"              /* not followed directly by '=' */
                         "land.xy=0.5,0.5,1\n"              /* no such name */
                         "land.x=nan,0.5,1\n"               /* not finite */
                         "port.y=0.5,inf,1\n"
                         "land.y=0.5,0.5,-infinity\n"
                         "land.l=0.2,0.3,1.5\n"
                         "port.r=5,-3,9\n"                  /* clamped */
                         "land.start=1e300,0.5,1\n"         /* finite: clamped */
                         "# comment\n");
    touch_load(&c, path_in("t1.ini"));
    CHECK("size 300 gives 150", c.size, 150);
    CHECK("opacity 5 gives 10", c.opacity, 10);
    CHECK("haptic 7 gives 1", c.haptic, 1);
    CHECK("A with two numbers", touch_same(&c.land.c[T_A], &def.land.c[T_A]), 1);
    CHECK("B with a space", touch_same(&c.land.c[T_B], &def.land.c[T_B]), 1);
    CHECK("X with nan", touch_same(&c.land.c[T_X], &def.land.c[T_X]), 1);
    CHECK("Y with inf", touch_same(&c.port.c[T_Y], &def.port.c[T_Y]), 1);
    CHECK("Y with -infinity", touch_same(&c.land.c[T_Y], &def.land.c[T_Y]), 1);
    CHECK("L read", c.land.c[T_L].x == 0.2f && c.land.c[T_L].y == 0.3f && c.land.c[T_L].s == 1.5f, 1);
    CHECK("R clamped", c.port.c[T_R].x == 0.97f && c.port.c[T_R].y == 0.03f && c.port.c[T_R].s == 2.0f, 1);
    CHECK("START clamped", c.land.c[T_START].x == 0.97f, 1);

    write_text("t2.ini", "size=99999999999\nopacity=nan\nhaptic=0\nsize=-99999999999\n");
    touch_load(&c, path_in("t2.ini"));
    CHECK("a size that does not fit an int", c.size, 100);
    CHECK("a number that is none", c.opacity, 85);
    CHECK("haptic 0", c.haptic, 0);
    touch_load(&c, path_in("none.ini"));
    CHECK("no file: the defaults", c.size * 1000 + c.opacity * 10 + c.haptic, 100 * 1000 + 850 + 1);

    /* Whatever the file holds, every centre stays inside the window. */
    seed = 7;
    for (i = 0; i < 300; i++) {
        static const char *const heads[] = {"size=", "opacity=", "land.dpad=", "port.a=", "land.rewind=", "haptic="};
        static const char *const nums[] = {"nan", "-inf", "1e39", "-1e39", "0x1p200", "0.5", "-7", "2147483648",
                                           "",    ",",    "1.5e-40", "3"};
        char text[400];
        int k, len = 0;
        for (k = 0; k < 6; k++)
            len += snprintf(text + len, sizeof text - (size_t)len, "%s%s,%s,%s\n", heads[next() % 6],
                            nums[next() % 12], nums[next() % 12], nums[next() % 12]);
        write_text("fuzz.ini", text);
        touch_load(&c, path_in("fuzz.ini"));
        for (o = 0; o < 2; o++)
            for (k = 0; k < T_COUNT; k++) {
                int w = o ? 540 : 1200, h = o ? 1200 : 540;
                r = touch_rect(&c, touch_layout(&c, w, h), k, w, h);
                if (r.cx < 0 || r.cx >= w || r.cy < 0 || r.cy >= h || r.k < 1) {
                    printf("a centre outside the window: %s\n", text);
                    failures++;
                    i = 300;
                }
            }
    }
}

static void saving(void) {
    TouchCfg c, back;
    char *text;
    touch_defaults(&c);
    c.size = 120;
    c.land.c[T_A].x = 0.5f;
    c.land.c[T_A].s = 1.3f;
    c.port.c[T_SLOT].y = 0.25f;
    /* Dragged away and back to within 0.0005: not moved. */
    c.land.c[T_B].x += 0.0004f;
    c.port.c[T_DPAD].s += 0.004f;
    CHECK("written", touch_save(&c, path_in("s.ini")), 1);
    text = read_text("s.ini");
    CHECK_TEXT("the file",
               text,
               "# Touch controls of the Android app. Edited from the menu (Touch tab). Only the controls that were "
               "moved are listed.\nsize=120\nopacity=85\nhaptic=1\nland.a=0.500,0.620,1.30\nport.slot=0.500,0.250,1.00\n");
    touch_load(&back, path_in("s.ini"));
    CHECK("read back", touch_same(&back.land.c[T_A], &c.land.c[T_A]) && touch_same(&back.port.c[T_SLOT], &c.port.c[T_SLOT]) &&
                           back.size == 120,
          1);
    /* A write that fails leaves the old file whole: here the temporary
       file cannot be made (a folder stands in its place). */
    c.size = 60;
#ifdef _WIN32
    CreateDirectoryA(path_in("s.ini.tmp"), NULL);
#else
    mkdir(path_in("s.ini.tmp"), 0777);
#endif
    CHECK("not written", touch_save(&c, path_in("s.ini")), 0);
    CHECK("the old file whole", strstr(read_text("s.ini"), "size=120\n") != NULL && strstr(read_text("s.ini"), "port.slot") != NULL, 1);
}

/* Planted files: a line longer than any of ours is one line, never read
   in pieces (its tail would pass for a line of its own); a named pipe is
   refused, never opened for a read that would wait for ever; a link at the
   temporary name is removed, and the file it leads to keeps every byte. */
static void planted(void) {
    TouchCfg c;
    char text[400];
    memset(text, 'x', 159);
    snprintf(text + 159, sizeof text - 159, "size=140\nopacity=50\n");
    write_text("long.ini", text);
    touch_load(&c, path_in("long.ini"));
    CHECK("a long line's tail is no line", c.size, 100);
    CHECK("the next line is read", c.opacity, 50);
    remove(path_in("long.ini"));
#ifdef _WIN32
    /* No named pipes here: a folder is refused the same way. */
    CreateDirectoryA(path_in("pipe.ini"), NULL);
    touch_load(&c, path_in("pipe.ini"));
    CHECK("a folder: the defaults", c.size * 1000 + c.opacity * 10 + c.haptic, 100 * 1000 + 850 + 1);
    RemoveDirectoryA(path_in("pipe.ini"));
#else
    if (mkfifo(path_in("pipe.ini"), 0600) == 0) {
        touch_load(&c, path_in("pipe.ini"));
        CHECK("a named pipe: the defaults", c.size * 1000 + c.opacity * 10 + c.haptic, 100 * 1000 + 850 + 1);
        remove(path_in("pipe.ini"));
    } else {
        printf("note: no named pipe here: that row is skipped\n");
    }
#endif
#ifndef _WIN32
    write_text("victim.txt", "the user's");
    if (symlink(path_in("victim.txt"), path_in("p.ini.tmp")) == 0) {
        touch_defaults(&c);
        CHECK("written beside a planted link", touch_save(&c, path_in("p.ini")), 1);
        CHECK_TEXT("the victim", read_text("victim.txt"), "the user's");
        CHECK("the link is gone", access(path_in("p.ini.tmp"), F_OK) != 0, 1);
    }
    remove(path_in("victim.txt"));
    remove(path_in("p.ini"));
    remove(path_in("p.ini.tmp"));
#endif
}

/* The sprites' hashes, as the sheet of tools/touch_sheet.c showed them
   (the pad's second is its left arm lit); TOUCH_HASHES=1 prints them. */
static void sprites(void) {
    static const uint32_t want[T_COUNT][2] = {
        {0x70ce10f4, 0xd8e10ed5}, {0x6c474cc7, 0x8f2b1a28}, {0x29143743, 0xdafc023c}, {0xbc733e6f, 0x1e48fab8},
        {0x6043c5c3, 0xea7571bc}, {0xbbacc53c, 0x55626a4f}, {0x0aa658c5, 0x526a16f2}, {0x5f79024e, 0x6c484ce1},
        {0xfc16e7b9, 0x1562f7ae}, {0xb81d61d7, 0xdd761714}, {0x475b24ed, 0xd3664ce2}, {0x0761c6e0, 0x0937a7c7},
        {0x81b44d35, 0x2479b4f2}, {0x23a246ae, 0x57a43ce1},
    };
    int id, s;
    for (id = 0; id < T_COUNT; id++)
        for (s = 0; s < 2; s++) {
            TImg m = touch_sprite(id, id == T_DPAD && s ? TD_LEFT : s);
            uint32_t h = m.px ? fnv1a(m.px, (size_t)m.w * (size_t)m.h * 4) : 0;
            if (getenv("TOUCH_HASHES")) printf("%s0x%08x%s", s ? "" : "{", (unsigned)h, s ? "},\n" : ", ");
            CHECK(tspec[id].name, m.w * 100 + m.h, tspec[id].w * 100 + tspec[id].h);
            CHECK(tspec[id].name, h, want[id][s]);
            timg_free(&m);
        }
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    snprintf(dir, sizeof dir, "%s", argv[1]);
    rects();
    pad_dirs();
    fingers();
    hits();
    loading();
    saving();
    planted();
    sprites();
    /* The record keeps only what the program said. */
    remove(path_in("t1.ini"));
    remove(path_in("t2.ini"));
    remove(path_in("fuzz.ini"));
    remove(path_in("s.ini"));
#ifdef _WIN32
    RemoveDirectoryA(path_in("s.ini.tmp"));
#else
    rmdir(path_in("s.ini.tmp"));
#endif
    return check_result();
}
