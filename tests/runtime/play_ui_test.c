/* The player's headers without a window: the options' texts, config.ini
   line by line, the key map's rules and lines (with SDL's name tables, no
   SDL_Init), the font's metrics and UTF-8, drawing that never leaves its
   canvas, the texts of both languages, and the picture's place and its
   effects overlay.
   Usage: play_ui_test <work dir> [play.c] (or built with PLAY_C_PATH);
   with the player's text, every literal it gives to tr must have a row of
   the table. */
/* symlink and mkfifo under -std=c11; before any include. */
#define _DEFAULT_SOURCE
#define SDL_MAIN_HANDLED
#if defined(__TINYC__) && !defined(SDL_DISABLE_IMMINTRIN_H)
#define SDL_DISABLE_IMMINTRIN_H
#endif
#include "SDL.h"

#include "play_cfg.h"
#include "play_ui.h"
#include "play_i18n.h"

#include "c_check.h"

static const char *work = ".";

static int streq(const char *a, const char *b) {
    return !strcmp(a, b);
}

static int path_exists_test(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f) fclose(f);
    return f != NULL;
}

static int isalnum_c(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

/* ---- options ---- */

static int opt_index(const char *key) {
    int i;
    for (i = 0; i < O_COUNT; i++)
        if (streq(opt_defs[i].key, key)) return i;
    return -1;
}

static void test_opt_parse(void) {
    static const struct {
        const char *key, *text;
        int ok, value;
    } rows[] = {
        {"filter", "SHARP", 1, FILTER_SHARP},
        {"filter", "Nearest", 1, FILTER_NEAREST},
        {"filter", "smooth", 0, 0},
        {"grid", "yes", 1, 1},
        {"grid", "1", 1, 1},
        {"grid", "ON", 1, 1},
        {"grid", "off", 1, 0},
        {"grid", "No", 1, 0},
        {"grid", "0", 1, 0},
        {"grid", "2", 0, 0},
        {"grid", "", 0, 0},
        {"fullscreen", "True", 1, 1},
        {"scale", "9", 0, 0},
        {"scale", "8", 1, 8},
        {"scale", "+5", 1, 5},
        {"scale", "-1", 0, 0},
        {"scale", "", 0, 0},
        {"scale", " 5", 0, 0},
        {"scale", "5 ", 0, 0},
        {"scale", "+", 0, 0},
        {"scale", "3x", 0, 0},
        {"scale", "99999999999999999999", 0, 0},
        {"overscan", "-0", 1, 0},
        {"volume", "50%", 0, 0},
        {"volume", "100", 1, 100},
        {"volume", "101", 0, 0},
        {"wide", "100", 0, 0},
        {"wide", "95", 1, 88},
        {"wide", "13", 1, 8},
        {"wide", "7", 1, 0},
        {"aspect", "4:3", 1, ASPECT_4_3},
        {"aspect", "FREE", 1, ASPECT_FREE},
        {"ffspeed", "MAX", 1, 4},
        {"ffspeed", "2x", 1, 0},
        {"shader", "crt", 1, SHADER_CRT},
        {"scaling", "Fit", 1, SCALING_FIT},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof *rows; i++) {
        int v = -99, ok = opt_parse(&opt_defs[opt_index(rows[i].key)], rows[i].text, &v);
        if (ok != rows[i].ok || (ok && v != rows[i].value)) {
            printf("opt_parse %s '%s': ok %d value %d\n", rows[i].key, rows[i].text, ok, v);
            failures++;
        }
    }
}

static void test_opt_format(void) {
    static const struct {
        const char *key;
        int v;
        const char *text;
    } rows[] = {
        {"fullscreen", 1, "true"}, {"grid", 0, "false"}, {"aspect", ASPECT_8_7, "8:7"},
        {"filter", FILTER_BILINEAR, "bilinear"}, {"ffspeed", 4, "max"}, {"scale", 3, "3"},
        {"volume", 0, "0"}, {"wide", 96, "96"},
    };
    char out[32];
    size_t i;
    int k;
    for (i = 0; i < sizeof rows / sizeof *rows; i++) {
        opt_format(&opt_defs[opt_index(rows[i].key)], rows[i].v, out, sizeof out);
        if (!streq(out, rows[i].text)) {
            printf("opt_format %s %d: '%s', expected '%s'\n", rows[i].key, rows[i].v, out, rows[i].text);
            failures++;
        }
    }
    /* Every value of every option reads back as itself. */
    for (i = 0; i < O_COUNT; i++)
        for (k = opt_defs[i].lo; k <= opt_defs[i].hi; k += opt_defs[i].unit) {
            int v = -1;
            opt_format(&opt_defs[i], k, out, sizeof out);
            CHECK(opt_defs[i].key, opt_parse(&opt_defs[i], out, &v) && v == k, 1);
        }
    opt_format(&opt_defs[opt_index("scale")], 3, out, 2);
    CHECK("a cut format ends in the buffer", strlen(out), 1);
    CHECK("ff_factor", ff_factor(0) * 1000 + ff_factor(3) * 10 + ff_factor(4), 2080);
    CHECK("ff_factor out of range", ff_factor(7), 0);
}

/* ---- config.ini ---- */

static void path_in(char *out, size_t n, const char *name) {
    snprintf(out, n, "%s/%s", work, name);
}

static void write_bytes(const char *path, const char *text, size_t n) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(text, 1, n, f) != n) {
        printf("cannot write the fixture %s\n", path);
        failures++;
    }
    if (f) fclose(f);
}

/* The whole file, for comparing; NULL when it cannot be read. */
static char *read_all(const char *path, size_t *n) {
    FILE *f = fopen(path, "rb");
    char *buf;
    long len;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    len = ftell(f);
    fseek(f, 0, SEEK_SET);
    buf = (char *)malloc((size_t)len + 1);
    if (buf && fread(buf, 1, (size_t)len, f) != (size_t)len) len = 0;
    fclose(f);
    if (buf) buf[len] = 0;
    *n = (size_t)len;
    return buf;
}

static void test_ini(void) {
    char path[512], value[300], why[200], *text, *want, *p, *line;
    size_t n, wn, i, at = 0;
    Ini ini;
    int r;
    /* A BOM, comments, a section, CRLF lines, an unknown key, a duplicate,
       blanks around keys, a key of 96 bytes, a value of 256, a line of
       5000 bytes and 600 lines in all. */
    text = (char *)malloc(80000);
    want = (char *)malloc(80000);
    at = (size_t)sprintf(text, "\xEF\xBB\xBF# comment = not a key\r\n[video]\r\n  filter\t =  SHARP  \r\n"
                               "unknown = 1\nfilter = nearest\n; scale = 7\n=novalue\nno equals here\n");
    memset(text + at, 'k', 96);
    at += 96;
    at += (size_t)sprintf(text + at, " = long key\nvolume = ");
    memset(text + at, '5', 256);
    at += 256;
    at += (size_t)sprintf(text + at, "\nvolume = 40\nlong = ");
    memset(text + at, 'x', 5000);
    at += 5000;
    text[at++] = '\n';
    for (i = 0; i < 587; i++) at += (size_t)sprintf(text + at, "line%u = %u\n", (unsigned)i, (unsigned)i);
    at += (size_t)sprintf(text + at, "last without a line feed");
    path_in(path, sizeof path, "config.ini");
    write_bytes(path, text, at);

    memset(&ini, 0, sizeof ini);
    CHECK("the fixture reads", ini_load(&ini, path, why, sizeof why), INI_READ);
    CHECK("all lines kept", ini.n, 600);
    CHECK("the BOM is noted", ini.bom, 1);
    CHECK("filter is the first line that counts", ini_get(&ini, "filter", value, sizeof value) && streq(value, "SHARP"), 1);
    CHECK("filter's line", ini_find(&ini, "filter"), 2);
    CHECK("a comment holds no key", ini_find(&ini, "# comment"), -1);
    CHECK("a commented key is not one", ini_find(&ini, "scale"), -1);
    CHECK("an empty key is not one", ini_find(&ini, ""), -1);
    CHECK("a value of 256 does not count", ini_get(&ini, "volume", value, sizeof value) && streq(value, "40"), 1);
    memset(value, 'k', 96);
    value[96] = 0;
    CHECK("a key of 96 does not count", ini_find(&ini, value), -1);
    CHECK("the long line kept", strlen(ini.line[11]), 5007);
    CHECK("the last line", streq(ini.line[599], "last without a line feed"), 1);

    /* Setting replaces the first line of a key in place, adds new keys at
       the end; everything else is written back as it was. */
    ini_set(&ini, "filter", "nearest");
    ini_set(&ini, "volume", "55");
    ini_set(&ini, "fps", "true");
    CHECK("the save", ini_save(&ini, path), 1);
    path_in(value, sizeof value, "config.ini.tmp");
    CHECK("no temporary file is left", path_exists_test(value), 0);
    p = want;
    p += sprintf(p, "\xEF\xBB\xBF");
    for (i = 0; i < (size_t)ini.n; i++) {
        line = ini.line[i];
        if (i == 2) CHECK("filter in place", streq(line, "filter = nearest"), 1);
        if (i == 10) CHECK("volume in place", streq(line, "volume = 55"), 1);
        p += sprintf(p, "%s\n", line);
    }
    CHECK("the new key at the end", streq(ini.line[ini.n - 1], "fps = true"), 1);
    free(text);
    text = read_all(path, &n);
    wn = (size_t)(p - want);
    CHECK("the file is the lines", text && n == wn && !memcmp(text, want, n), 1);
    free(text);
    ini_free(&ini);

    /* A folder named config.ini and a file over 1 MiB are not missing. */
    path_in(path, sizeof path, "folder.ini");
#ifdef _WIN32
    CreateDirectoryA(path, NULL);
#else
    {
        char cmd[600];
        snprintf(cmd, sizeof cmd, "mkdir -p '%s'", path);
        if (system(cmd) != 0) failures++;
    }
#endif
    r = ini_load(&ini, path, why, sizeof why);
    CHECK("a folder is unreadable", r, INI_UNREADABLE);
    ini_free(&ini);
    path_in(path, sizeof path, "big.ini");
    text = (char *)calloc(2 * 1024 * 1024, 1);
    memset(text, '#', 2 * 1024 * 1024);
    write_bytes(path, text, 2 * 1024 * 1024);
    free(text);
    CHECK("2 MiB is unreadable", ini_load(&ini, path, why, sizeof why), INI_UNREADABLE);
    CHECK("and says why", streq(why, "it is larger than 1 MiB"), 1);
    ini_free(&ini);
    path_in(path, sizeof path, "none.ini");
    CHECK("a missing file", ini_load(&ini, path, why, sizeof why), INI_MISSING);
    ini_free(&ini);
    free(want);
}

/* ---- replace_file ---- */

static int write_hello(FILE *f, void *ctx) {
    (void)ctx;
    return fputs("hello", f) != EOF;
}

static int write_fails(FILE *f, void *ctx) {
    (void)ctx;
    fputs("half", f);
    return 0;
}

static void test_replace(void) {
    char path[512], tmp[520], *text;
    size_t n;
    path_in(path, sizeof path, "kept.bin");
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    write_bytes(path, "old", 3);
    CHECK("a failed writer", replace_file(path, "wb", write_fails, NULL), REPLACE_WRITE);
    text = read_all(path, &n);
    CHECK("leaves the old file", text && n == 3 && !memcmp(text, "old", 3), 1);
    free(text);
    CHECK("and no temporary file", path_exists_test(tmp), 0);
    CHECK("a good writer", replace_file(path, "wb", write_hello, NULL), REPLACE_OK);
    text = read_all(path, &n);
    CHECK("replaces it", text && n == 5 && !memcmp(text, "hello", 5), 1);
    free(text);
}

/* Lines the player cannot read, and files that are no files: each row's
   victim keeps every byte. Old Mac line ends (a carriage return alone)
   part lines; a NUL byte and a value of 256 characters make a line that
   counts for nothing and is written back as it was, with no second line
   of its key added; a link planted at the temporary name is never written
   through; a named pipe is refused, never opened. */
static void test_planted(void) {
    static const char mac[] = "fullscreen = true\rscale = 2\r# note\r";
    static const char nul[] = "scale = 3\0junk\nfilter = sharp\n";
    char path[512], victim[512], tmp[520], value[300], why[200], *text;
    size_t n;
    Ini ini;
    memset(&ini, 0, sizeof ini);
    ini_parse(&ini, mac, sizeof mac - 1);
    CHECK("carriage returns part lines", ini.n, 3);
    CHECK("a key of a Mac file", ini_get(&ini, "scale", value, sizeof value) && streq(value, "2"), 1);
    ini_set(&ini, "fullscreen", "false");
    CHECK("set in place", ini.n == 3 && streq(ini.line[0], "fullscreen = false"), 1);
    ini_free(&ini);

    path_in(path, sizeof path, "nul.ini");
    write_bytes(path, nul, sizeof nul - 1);
    CHECK("a NUL line reads", ini_load(&ini, path, why, sizeof why), INI_READ);
    CHECK("its key does not count", ini_get(&ini, "scale", value, sizeof value), 0);
    CHECK("and is unreadable", ini_unreadable(&ini, "scale"), 1);
    ini_set(&ini, "scale", "4");
    ini_set(&ini, "filter", "nearest");
    CHECK("no second scale line", ini.n, 2);
    CHECK("the save", ini_save(&ini, path), 1);
    text = read_all(path, &n);
    {
        static const char want[] = "scale = 3\0junk\nfilter = nearest\n";
        CHECK("the NUL line byte for byte", text && n == sizeof want - 1 && !memcmp(text, want, n), 1);
    }
    free(text);
    ini_free(&ini);

    memset(&ini, 0, sizeof ini);
    memset(value, '7', 260);
    value[260] = 0;
    {
        char line[320];
        snprintf(line, sizeof line, "volume = %s", value);
        ini_add(&ini, line);
    }
    ini_set(&ini, "volume", "40");
    CHECK("a long value's key gets no second line", ini.n == 1 && strlen(ini.line[0]) == 269, 1);
    ini_free(&ini);

#ifndef _WIN32
    path_in(victim, sizeof victim, "victim.txt");
    path_in(path, sizeof path, "linked.bin");
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    write_bytes(victim, "the user's", 10);
    if (symlink(victim, tmp) == 0) {
        CHECK("written beside a planted link", replace_file(path, "wb", write_hello, NULL), REPLACE_OK);
        text = read_all(victim, &n);
        CHECK("the victim whole", text && n == 10 && !memcmp(text, "the user's", 10), 1);
        free(text);
        text = read_all(path, &n);
        CHECK("the file written", text && n == 5 && !memcmp(text, "hello", 5), 1);
        free(text);
    }
    path_in(path, sizeof path, "pipe.ini");
    if (mkfifo(path, 0600) == 0) {
        CHECK("a named pipe is unreadable", ini_load(&ini, path, why, sizeof why), INI_UNREADABLE);
        CHECK("and says why", streq(why, "it is not a regular file"), 1);
        ini_free(&ini);
        remove(path);
    } else {
        printf("note: no named pipe here: that row is skipped\n");
    }
#else
    (void)victim;
    (void)tmp;
#endif
}

/* ---- the key map ---- */

static Bind tb[MAX_BINDS];
static int tn;

static int find_bind(int dev, int code, int player, int button) {
    int i;
    for (i = 0; i < tn; i++)
        if (tb[i].dev == dev && tb[i].code == code && tb[i].player == player && tb[i].button == button) return i;
    return -1;
}

static void test_bind_assign(void) {
    int r, i;
    bind_defaults_into(tb, &tn, MAX_BINDS);
    CHECK("the defaults", tn, 12 + 12 + 12);
    /* A free key for B: it becomes B's one key; B's controller button stays. */
    r = bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_SPACE, 0, 0x8000, 0);
    CHECK("free", r, 0);
    CHECK("Space is B's", find_bind(BIND_KEY, SDL_SCANCODE_SPACE, 0, 0x8000), tn - 1);
    CHECK("X is no longer B's", find_bind(BIND_KEY, SDL_SCANCODE_X, 0, 0x8000), -1);
    CHECK("B keeps its controller button", find_bind(BIND_PAD, SDL_CONTROLLER_BUTTON_A, 0, 0x8000) >= 0, 1);
    /* Z is Y's: without replace nothing changes. */
    i = tn;
    r = bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_Z, 0, 0x8000, 0);
    CHECK("used by another button", r, 1);
    CHECK("nothing changed", tn == i && find_bind(BIND_KEY, SDL_SCANCODE_Z, 0, 0x4000) >= 0 &&
                                 find_bind(BIND_KEY, SDL_SCANCODE_SPACE, 0, 0x8000) >= 0, 1);
    r = bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_Z, 0, 0x8000, 1);
    CHECK("replaced", r, 0);
    CHECK("Z is B's only key", find_bind(BIND_KEY, SDL_SCANCODE_Z, 0, 0x8000) >= 0 &&
                                   find_bind(BIND_KEY, SDL_SCANCODE_SPACE, 0, 0x8000) < 0, 1);
    CHECK("Y has lost Z", find_bind(BIND_KEY, SDL_SCANCODE_Z, 0, 0x4000), -1);
    /* The same key for the same button and player: done, nothing else. */
    CHECK("again", bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_Z, 0, 0x8000, 0), 0);
    /* Used by another player on a controller. */
    CHECK("another player's", bind_assign(tb, &tn, MAX_BINDS, BIND_PAD, SDL_CONTROLLER_BUTTON_A, 1, 0x8000, 0), 1);
    /* Several uses of a code (the file may bind one key to several
       buttons): replace removes them all. */
    bind_add(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_K, 0, 0x0080);
    bind_add(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_K, 1, 0x0040);
    CHECK("two uses", bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_K, 1, 0x0010, 1), 0);
    CHECK("both went", find_bind(BIND_KEY, SDL_SCANCODE_K, 0, 0x0080) < 0 &&
                           find_bind(BIND_KEY, SDL_SCANCODE_K, 1, 0x0040) < 0 &&
                           find_bind(BIND_KEY, SDL_SCANCODE_K, 1, 0x0010) >= 0, 1);
    /* A full table: nothing changes. */
    while (tn < MAX_BINDS) bind_add(tb, &tn, MAX_BINDS, BIND_KEY, 200 + tn % 20, 1, 0x0100);
    CHECK("full", bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_J, 1, 0x0020, 0), -1);
    CHECK("unchanged", tn == MAX_BINDS && find_bind(BIND_KEY, SDL_SCANCODE_J, 1, 0x0020) < 0, 1);
    /* Full, but the new one takes the place of the button's old one. */
    CHECK("full but replacing", bind_assign(tb, &tn, MAX_BINDS, BIND_KEY, SDL_SCANCODE_J, 1, 0x0010, 0), 0);
    CHECK("in its place", tn == MAX_BINDS && find_bind(BIND_KEY, SDL_SCANCODE_J, 1, 0x0010) >= 0, 1);
}

static int sdl_lookup(int dev, const char *name) {
    if (dev == BIND_KEY) {
        SDL_Scancode sc = SDL_GetScancodeFromName(name);
        return sc == SDL_SCANCODE_UNKNOWN ? -1 : (int)sc;
    }
    return (int)SDL_GameControllerGetButtonFromString(name);
}

static const char *sdl_name(int dev, int code) {
    return dev == BIND_KEY ? SDL_GetScancodeName((SDL_Scancode)code)
                           : SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code);
}

static int unknowns;
static void count_unknown(const char *key, const char *name) {
    (void)key;
    (void)name;
    unknowns++;
}

static void test_keymap_lines(void) {
    char value[INI_VALUE_MAX], names[600];
    int i;
    /* The comma keys round trip: SDL names them "," and "Keypad ,". */
    bind_defaults_into(tb, &tn, MAX_BINDS);
    keymap_apply(tb, &tn, MAX_BINDS, BIND_KEY, 0, 0x0080, "p1.key.A", "Space, \",\", \"Keypad ,\" ,Z", sdl_lookup,
                 count_unknown);
    keymap_format(tb, tn, BIND_KEY, 0, 0x0080, sdl_name, value);
    CHECK("the comma keys are quoted", streq(value, "Space, \",\", \"Keypad ,\", Z"), 1);
    bind_defaults_into(tb, &tn, MAX_BINDS);
    keymap_apply(tb, &tn, MAX_BINDS, BIND_KEY, 0, 0x0080, "p1.key.A", value, sdl_lookup, count_unknown);
    keymap_format(tb, tn, BIND_KEY, 0, 0x0080, sdl_name, names);
    CHECK("and read back", streq(names, value) && find_bind(BIND_KEY, SDL_SCANCODE_COMMA, 0, 0x0080) >= 0 &&
                               find_bind(BIND_KEY, SDL_SCANCODE_KP_COMMA, 0, 0x0080) >= 0, 1);
    CHECK("no name unknown", unknowns, 0);
    /* Only unknown names: the defaults stay, each name warned about. */
    bind_defaults_into(tb, &tn, MAX_BINDS);
    keymap_apply(tb, &tn, MAX_BINDS, BIND_KEY, 0, 0x0080, "p1.key.A", "Nothing, Neither", sdl_lookup,
                 count_unknown);
    CHECK("unknown names", unknowns, 2);
    CHECK("keep the default S", find_bind(BIND_KEY, SDL_SCANCODE_S, 0, 0x0080) >= 0, 1);
    /* A known and an unknown: the known one replaces. */
    keymap_apply(tb, &tn, MAX_BINDS, BIND_PAD, 0, 0x0080, "p1.pad.A", "nothing, y", sdl_lookup, count_unknown);
    CHECK("a known one replaces", find_bind(BIND_PAD, SDL_CONTROLLER_BUTTON_B, 0, 0x0080) < 0 &&
                                      find_bind(BIND_PAD, SDL_CONTROLLER_BUTTON_Y, 0, 0x0080) >= 0, 1);
    /* An empty value leaves the button without a key. */
    keymap_apply(tb, &tn, MAX_BINDS, BIND_KEY, 0, 0x0080, "p1.key.A", "", sdl_lookup, count_unknown);
    keymap_format(tb, tn, BIND_KEY, 0, 0x0080, sdl_name, value);
    CHECK("empty clears", value[0] == 0 && find_bind(BIND_KEY, SDL_SCANCODE_S, 0, 0x0080) < 0, 1);
    /* 17 names keep the first 16. */
    keymap_apply(tb, &tn, MAX_BINDS, BIND_KEY, 0, 0x0080, "p1.key.A", "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q", sdl_lookup,
                 count_unknown);
    keymap_format(tb, tn, BIND_KEY, 0, 0x0080, sdl_name, value);
    CHECK("16 of 17", streq(value, "A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P"), 1);
    /* A value of 256 characters or more leaves the name out. */
    value[0] = 0;
    for (i = 0; i < 60; i++) keymap_append(value, "Keypad 9");
    CHECK("the value stays under 256", strlen(value) < INI_VALUE_MAX && strlen(value) > 240, 1);
}

/* ---- drawing and the font ---- */

#define GUARD 16
static uint8_t guarded[(40 + 2 * GUARD) * (30 + 2 * GUARD) * 3];

static void test_clipping(void) {
    /* A 40x30 canvas between guard bytes: whatever is drawn partly or
       wholly outside it must leave them as they were (a pixel past the
       right edge would land on the next row, inside, and is caught by the
       same clipping that keeps rows above and below out). */
    size_t row = (size_t)40 * 3, canvas = row * 30, i;
    uint8_t *px = guarded + GUARD * row;
    Canvas c;
    static const struct {
        int x, y;
    } at[] = {{-30, 5}, {30, 5}, {5, -8}, {5, 26}, {-400, -400}, {39, 29}, {-2, -2}, {0, 0}};
    c.px = px;
    c.w = 40;
    c.h = 30;
    memset(guarded, 0xA5, sizeof guarded);
    for (i = 0; i < sizeof at / sizeof *at; i++) {
        text_draw(&c, at[i].x, at[i].y, "\xc3\x89mWg\xc2\xbf?", UI_TEXT, 1);
        text_draw2x(&c, at[i].x, at[i].y, "\xc3\x91W", UI_GOLD, UI_SHADOW);
        ui_panel(&c, at[i].x, at[i].y, 50, 50);
        ui_rule(&c, at[i].x, at[i].y, 60);
        ui_bar(&c, at[i].x, at[i].y, 50, 9, 70);
        ui_cursor(&c, at[i].x, at[i].y);
        ui_arrow(&c, at[i].x, at[i].y, -1, UI_DIM);
        ui_arrow(&c, at[i].x, at[i].y, 1, UI_DIM);
        cv_rect(&c, at[i].x, at[i].y, 100, 3, 0x123456);
    }
    for (i = 0; i < GUARD * row; i++)
        if (guarded[i] != 0xA5 || guarded[GUARD * row + canvas + i] != 0xA5) break;
    CHECK("nothing drawn outside the canvas", i, GUARD * row);
}

static void test_metrics(void) {
    uint8_t rows[GLYPH_ROWS];
    static const uint8_t ex[7] = {0x1F, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0x00}; /* our E */
    int i;
    CHECK("space advances 3", text_w(" "), 3);
    CHECK("m", text_w("m"), 7);
    CHECK("w", text_w("w"), 7);
    CHECK("the gap of m's stems stays", glyph_bold(0x15), 0x2B);
    CHECK("two spaces", text_w("  "), 6);
    CHECK("twice as wide", text_w2x("mw"), 28);
    /* É: the accent above the grid; é: inside the letter's top rows. */
    glyph_rows(0xC9, rows);
    CHECK("E acute row 0", rows[0], 0x04);
    CHECK("E acute row 1", rows[1], 0x08);
    for (i = 0; i < 7; i++) CHECK("E acute's letter", rows[2 + i], font5x7['E' - 32][i]);
    CHECK("our E", memcmp(font5x7['E' - 32], ex, 7), 0);
    glyph_rows(0xE9, rows);
    CHECK("e acute above", rows[0] | rows[1], 0);
    CHECK("e acute row 2", rows[2], font5x7['e' - 32][0] | 0x04);
    CHECK("e acute row 3", rows[3], font5x7['e' - 32][1] | 0x08);
    glyph_rows(0xA1, rows);
    for (i = 0; i < 7; i++) CHECK("inverted !", rows[2 + i], font5x7['!' - 32][6 - i]);
    glyph_rows(0xBF, rows);
    for (i = 0; i < 7; i++) CHECK("inverted ?", rows[2 + i], font5x7['?' - 32][6 - i]);
    /* The shape rules: the space empty; a, e, o, u, n leave rows 0 and 1
       empty; the dot of i at row 0, column 2. */
    for (i = 0; i < 7; i++) CHECK("space", font5x7[0][i], 0);
    CHECK("a e o u n", font5x7['a' - 32][0] | font5x7['a' - 32][1] | font5x7['e' - 32][0] | font5x7['e' - 32][1] |
                           font5x7['o' - 32][0] | font5x7['o' - 32][1] | font5x7['u' - 32][0] |
                           font5x7['u' - 32][1] | font5x7['n' - 32][0] | font5x7['n' - 32][1],
          0);
    CHECK("the dot of i", font5x7['i' - 32][0], 0x04);
    /* Letters and digits stand on row 5: only g, j, p, q and y reach into
       row 6, below the others. */
    for (i = '0'; i <= 'z'; i++) {
        int descends = strchr("gjpqy", i) != NULL, letter_or_digit = (i >= '0' && i <= '9') ||
                                                                   (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z');
        if (!letter_or_digit) continue;
        CHECK("row 6 is the descenders'", font5x7[i - 32][6] != 0, descends);
        CHECK("every letter reaches row 5", font5x7[i - 32][5] != 0, 1);
    }
}

static void test_utf8(void) {
    static const struct {
        const char *s;
        uint32_t cp;
        int len;
    } rows[] = {
        {"A", 'A', 1},
        {"\xc3\xb1", 0xF1, 2},
        {"\xe2\x86\x91", 0x2191, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\x80z", '?', 1},        /* a stray continuation */
        {"\xc3", '?', 1},         /* cut at the end */
        {"\xc3z", '?', 1},        /* cut by another character */
        {"\xe2\x86z", '?', 1},
        {"\xc0\x80", '?', 1},     /* no such lead byte */
        {"\xf5\x80\x80\x80", '?', 1},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof *rows; i++) {
        const char *p = rows[i].s;
        uint32_t cp = utf8_next(&p);
        if (cp != rows[i].cp || p - rows[i].s != rows[i].len) {
            printf("utf8_next row %u: %lX after %d bytes\n", (unsigned)i, (unsigned long)cp, (int)(p - rows[i].s));
            failures++;
        }
    }
    CHECK("a cut sequence draws ?", text_w("a\xc3"), text_w("a?"));
    CHECK("the text goes on after it", text_w("\x80z"), text_w("?z"));
    CHECK("an emoji draws ?", text_w("\xf0\x9f\x98\x80"), text_w("?"));
}

static int utf8_ok(const char *s) {
    while (*s) {
        const char *p = s;
        if (utf8_next(&p) == '?' && *s != '?') return 0;
        s = p;
    }
    return 1;
}

static void test_text_fit(void) {
    char out[64];
    const char *s = "Tama\xc3\xb1o del mando";
    int k;
    text_fit(out, sizeof out, s, 500);
    CHECK("fits whole", streq(out, s), 1);
    /* Every width from nothing to the whole: never inside the ñ. */
    for (k = 0; k < text_w(s); k++) {
        text_fit(out, sizeof out, s, k);
        if (!utf8_ok(out) || (text_w(out) > k && !streq(out, "...")) || strlen(out) < 3 ||
            strcmp(out + strlen(out) - 3, "...")) {
            printf("text_fit at %d: '%s'\n", k, out);
            failures++;
        }
    }
    text_fit(out, sizeof out, s, 0);
    CHECK("room for nothing", streq(out, "..."), 1);
    text_fit(out, 7, s, 500);
    CHECK("a short buffer", strlen(out) < 7 && utf8_ok(out), 1);
    text_fit(out, 3, "ab", 500);
    CHECK("3 bytes, fits", streq(out, "ab"), 1);
    text_fit(out, 3, "abc", 500);
    CHECK("3 bytes, does not fit", out[0], 0);
    text_fit(out, 1, "", 500);
    CHECK("1 byte, empty", out[0], 0);
}

static void test_panel_pieces(void) {
    CHECK("ui_mix half", ui_mix(0x000000, 0xFF8040, 1, 2), 0x7F4020);
    CHECK("ui_mix max 0", ui_mix(0x123456, 0xFFFFFF, 3, 0), 0x123456);
    CHECK("ui_mix max -1", ui_mix(0x123456, 0xFFFFFF, 3, -1), 0x123456);
    CHECK("ui_mix toward zero", ui_mix(0xFF0000, 0x000000, 1, 3), 0xAA0000);
}

/* ---- texts ---- */

static int glyph_known(uint32_t cp) {
    size_t i;
    if (cp >= 32 && cp <= 126) return 1;
    for (i = 0; i < sizeof ext_glyphs / sizeof *ext_glyphs; i++)
        if (ext_glyphs[i].cp == cp) return 1;
    for (i = 0; i < sizeof sym_glyphs / sizeof *sym_glyphs; i++)
        if (sym_glyphs[i].cp == cp) return 1;
    return 0;
}

static void check_drawable(const char *s) {
    const char *p = s;
    while (*p) {
        const char *q = p;
        uint32_t cp = utf8_next(&q);
        if (!glyph_known(cp) || (cp == '?' && *p != '?')) {
            printf("'%s' has a character the font lacks\n", s);
            failures++;
            return;
        }
        p = q;
    }
}

/* Every literal a text shows through tr has a row: those given to tr, to
   the menu's and the slots' notices and as rows' labels, and the tables of
   the tabs' names and the Image rows' labels. */
static void texts_shown(const char *path) {
    size_t i, n;
    char *text;
    text = read_all(path, &n);
    if (!text) {
        printf("cannot read %s\n", path);
        failures++;
        return;
    }
    for (i = 0; i < n; i++) {
        static const char *const calls[] = {"tr(", "menu_say(", "add_row(", "st_say(", "st_fail("};
        /* (The buttons' labels are shown through tr too, but the letters,
           Select and Start have no Spanish of their own.) */
        static const char *const tables[] = {"tab_names[TAB_COUNT] = {", "image_labels[14] = {", "no table"};
        size_t k, at = 0, end = i + 1;
        for (k = 0; k < sizeof calls / sizeof *calls && !at; k++)
            if (!strncmp(text + i, calls[k], strlen(calls[k])) && (i == 0 || !isalnum_c(text[i - 1]))) {
                /* The call's first literal, when one opens before its ')'. */
                const char *q = strchr(text + i, '"'), *close = strchr(text + i, ')');
                if (q && close && q < close) at = (size_t)(q - text);
            }
        for (k = 0; k < 3 && !at; k++)
            if (!strncmp(text + i, tables[k], strlen(tables[k]))) {
                at = i + strlen(tables[k]);
                end = (size_t)(strstr(text + at, "};") - text);
            }
        if (!at) continue;
        if (end == i + 1) end = at + 1;
        while (at < end) {
            char lit[200];
            size_t j = 0;
            int found = 0;
            const char *q = (const char *)memchr(text + at, '"', end - at);
            if (!q) break;
            for (k = (size_t)(q - text) + 1; k < n && text[k] != '"' && j + 1 < sizeof lit; k++) lit[j++] = text[k];
            lit[j] = 0;
            at = k + 1;
            for (k = 0; k < sizeof i18n_table / sizeof *i18n_table; k++)
                if (streq(i18n_table[k].en, lit)) found = 1;
            if (!found && lit[0]) {
                printf("'%s' is shown through tr and has no row\n", lit);
                failures++;
            }
        }
    }
    free(text);
}

static void test_texts(const char *play_c) {
    static const char *const beside[] = {"play_state.h", "play_view.h", "play_menu.h"};
    char buf[64], header[1024];
    size_t i;
    for (i = 0; i < sizeof i18n_table / sizeof *i18n_table; i++) {
        check_drawable(i18n_table[i].en);
        check_drawable(i18n_table[i].es);
    }
    for (i = 0; i < sizeof bind_names / sizeof *bind_names; i++) {
        check_drawable(bind_names[i].en);
        check_drawable(bind_names[i].es);
    }
    ui_es = 0;
    CHECK("English", streq(tr("Image"), "Image"), 1);
    CHECK("Return", streq(bind_label("Return", buf, sizeof buf), "Enter"), 1);
    CHECK("Keypad 5", streq(bind_label("Keypad 5", buf, sizeof buf), "Num 5"), 1);
    CHECK("as SDL spells it", streq(bind_label("F5", buf, sizeof buf), "F5"), 1);
    ui_es = 1;
    CHECK("Spanish", streq(tr("Image"), "V\xc3\xad" "deo"), 1);
    CHECK("EMPTY", streq(tr("EMPTY"), "VAC\xc3\x8d" "A"), 1);
    CHECK("no row", streq(tr("4:3"), "4:3"), 1);
    CHECK("Intro", streq(bind_label("Return", buf, sizeof buf), "Intro"), 1);
    CHECK("Keypad 5 in Spanish", streq(bind_label("Keypad 5", buf, sizeof buf), "Num 5"), 1);
    ui_es = 0;
    /* The player's texts, and those of its headers beside it that show
       texts: save states, presentation and the menu. */
    if (!play_c) return;
    texts_shown(play_c);
    for (i = 0; i < sizeof beside / sizeof *beside; i++) {
        snprintf(header, sizeof header, "%.*s%s", (int)(strlen(play_c) - strlen("play.c")), play_c, beside[i]);
        texts_shown(header);
    }
}

/* ---- the picture's place and the effects ---- */

static void test_view_rect(void) {
    static const struct {
        int aw, ah, aspect, scaling, lines, picw, x, y, w, h;
    } rows[] = {
        {800, 600, ASPECT_8_7, SCALING_INTEGER, 224, 256, 144, 76, 512, 448},
        {768, 672, ASPECT_8_7, SCALING_INTEGER, 224, 256, 0, 0, 768, 672},
        {896, 672, ASPECT_4_3, SCALING_INTEGER, 224, 256, 0, 0, 896, 672},
        {200, 150, ASPECT_8_7, SCALING_INTEGER, 224, 256, 14, 0, 171, 150},
        {800, 600, ASPECT_8_7, SCALING_FIT, 224, 256, 57, 0, 686, 600},
        {800, 600, ASPECT_FREE, SCALING_INTEGER, 224, 256, 0, 0, 800, 600},
        {1120, 672, ASPECT_4_3, SCALING_INTEGER, 224, 320, 0, 0, 1120, 672},
        {768, 672, ASPECT_8_7, SCALING_INTEGER, 208, 256, 0, 24, 768, 624},
        {1920, 1080, ASPECT_4_3, SCALING_FIT, 224, 256, 240, 0, 1440, 1080},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof *rows; i++) {
        Rect r = view_rect(rows[i].aw, rows[i].ah, rows[i].aspect, rows[i].scaling, rows[i].lines, rows[i].picw);
        if (r.x != rows[i].x || r.y != rows[i].y || r.w != rows[i].w || r.h != rows[i].h) {
            printf("view_rect row %u: %d,%d %dx%d\n", (unsigned)i, r.x, r.y, r.w, r.h);
            failures++;
        }
    }
}

static uint8_t ovl[768 * 672 * 4];

static void test_overlay(void) {
    int x, y, bad = 0;
    memset(ovl, 0x5A, sizeof ovl);
    CHECK("no effect", overlay_build(ovl, 768, 672, 256, 224, 0, 0), 0);
    CHECK("the buffer untouched", ovl[0] == 0x5A && ovl[sizeof ovl - 1] == 0x5A, 1);
    CHECK("scanlines 50", overlay_build(ovl, 768, 672, 256, 224, 50, 0), 1);
    for (y = 0; y < 672; y++)
        for (x = 0; x < 768; x++) {
            const uint8_t *p = ovl + ((size_t)y * 768 + (size_t)x) * 4;
            if (p[0] || p[1] || p[2] || p[3] != (y & 1 ? 127 : 0)) bad++;
        }
    CHECK("odd rows at 127, black", bad, 0);
    /* The grid at 3x: the first screen column and row of each pixel. */
    overlay_build(ovl, 768, 672, 256, 224, 0, 1);
    CHECK("grid corner", ovl[3], 100);
    CHECK("grid column 3", ovl[3 * 4 + 3], 100);
    CHECK("grid inside", ovl[(768 + 1) * 4 + 3], 0);
    CHECK("grid row 3", ovl[(3 * 768 + 1) * 4 + 3], 100);
    /* Scanlines stronger than the grid keep their alpha. */
    overlay_build(ovl, 768, 672, 256, 224, 100, 1);
    CHECK("odd row 100%", ovl[(768 * 3 + 3) * 4 + 3], 255);
    /* At 1x the grid has nothing to draw. */
    overlay_build(ovl, 256, 224, 256, 224, 0, 1);
    for (x = 0, bad = 0; x < 256 * 224; x++) bad += ovl[x * 4 + 3] != 0;
    CHECK("no grid at 1x", bad, 0);
}

int main(int argc, char **argv) {
    if (argc > 1) work = argv[1];
    test_opt_parse();
    test_opt_format();
    test_ini();
    test_replace();
    test_planted();
    test_bind_assign();
    test_keymap_lines();
    test_clipping();
    test_metrics();
    test_utf8();
    test_text_fit();
    test_panel_pieces();
#ifdef PLAY_C_PATH
    test_texts(argc > 2 ? argv[2] : PLAY_C_PATH);
#else
    test_texts(argc > 2 ? argv[2] : NULL);
#endif
    test_view_rect();
    test_overlay();
    return check_result();
}
