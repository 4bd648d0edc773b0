/* play_cfg.h: the player's options, the lines of config.ini and the rules
   of the key map, included by snes_play.c after snes_core.inc. It uses no
   SDL and builds on its own, so its tests need neither a window nor a game.

   An option has three values: what config.ini holds (`file`), what this
   run uses (`eff`, which the command line may change without saving) and a
   bit saying the command line set it. The file is kept line by line, so a
   save writes back every comment, section and unknown key where it stood.
   The key map is a table of bindings (a keyboard scancode or a controller
   button, for a player and a console button) whose order is the order of
   its lines and of the searches; the codes are SDL's numbers, and names
   come in through a lookup the caller gives (SDL's name tables in the
   player).

   Also here, since they need no SDL either: where the picture goes in the
   window (`view_rect`) and the overlay of scanlines and grid
   (`overlay_build`); and `replace_file`, through which the player writes
   every file it keeps (config.ini, the battery save, states). */
#ifndef PLAY_CFG_H
#define PLAY_CFG_H

/* fdopen under -std=c11, when this text comes before any other include. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE) && !defined(_DEFAULT_SOURCE) && !defined(_GNU_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

/* The player uses most of these; a test of the header alone, some. */
#ifndef PLAY_UNUSED
#if defined(__GNUC__) || defined(__clang__)
#define PLAY_UNUSED __attribute__((unused))
#else
#define PLAY_UNUSED
#endif
#endif

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/* ==== the options table ==== */

enum {
    O_FULLSCREEN, O_VSYNC, O_ASPECT, O_SCALE, O_SCALING, O_FILTER, O_OVERSCAN, O_SCANLINES, O_GRID, O_FPS,
    O_VOLUME, O_WIDE, O_FFSPEED, O_SHADER, O_CRT_MASK, O_CRT_CURVE, O_CRT_BLOOM, O_MUSIC_VOLUME, O_SFX_VOLUME,
    O_COUNT
};

/* Values of the word options, by their index. */
enum { ASPECT_4_3, ASPECT_8_7, ASPECT_FREE };
enum { SCALING_INTEGER, SCALING_FIT };
enum { FILTER_NEAREST, FILTER_BILINEAR, FILTER_SHARP };
enum { SHADER_OFF, SHADER_CRT };

typedef struct OptDef {
    const char *key;   /* the name in config.ini */
    int def, lo, hi;   /* default and range */
    const char *names; /* the words of a word option joined by '|', the value their index; NULL: a number */
    int step;          /* one press in the menu */
    int unit;          /* above 1: a number read from text is rounded down to a multiple of it */
} OptDef;

static const OptDef opt_defs[O_COUNT] = {
    {"fullscreen", 0, 0, 1, "false|true", 1, 1},
    {"vsync", 0, 0, 1, "false|true", 1, 1},
    {"aspect", ASPECT_8_7, 0, 2, "4:3|8:7|free", 1, 1},
    {"scale", 3, 1, 8, NULL, 1, 1},
    {"scaling", SCALING_INTEGER, 0, 1, "integer|fit", 1, 1},
    {"filter", FILTER_SHARP, 0, 2, "nearest|bilinear|sharp", 1, 1},
    {"overscan", 0, 0, 8, NULL, 1, 1},
    {"scanlines", 0, 0, 100, NULL, 10, 1},
    {"grid", 0, 0, 1, "false|true", 1, 1},
    {"fps", 0, 0, 1, "false|true", 1, 1},
    {"volume", 100, 0, 100, NULL, 5, 1},
    {"wide", 0, 0, 96, NULL, 8, 8},
    {"ffspeed", 2, 0, 4, "2x|3x|4x|8x|max", 1, 1},
    {"shader", SHADER_OFF, 0, 1, "off|crt", 1, 1},
    {"crt_mask", 30, 0, 100, NULL, 10, 1},
    {"crt_curve", 15, 0, 100, NULL, 5, 1},
    {"crt_bloom", 20, 0, 100, NULL, 10, 1},
    {"music_volume", 100, 0, 100, NULL, 5, 1},
    {"sfx_volume", 100, 0, 100, NULL, 5, 1},
};

/* The fast-forward factor of an ffspeed index: 0 for max, no limit. */
PLAY_UNUSED static int ff_factor(int v) {
    static const int f[4] = {2, 3, 4, 8};
    return v >= 0 && v < 4 ? f[v] : 0;
}

/* Word i of a word option, cut to n - 1 bytes; 0 when there is none. */
PLAY_UNUSED static int opt_word(const OptDef *d, int i, char *out, size_t n) {
    const char *p = d->names, *bar;
    size_t len;
    if (!p || i < 0 || !n) return 0;
    for (; i > 0; i--) {
        p = strchr(p, '|');
        if (!p) return 0;
        p++;
    }
    bar = strchr(p, '|');
    len = bar ? (size_t)(bar - p) : strlen(p);
    if (len >= n) len = n - 1;
    memcpy(out, p, len);
    out[len] = 0;
    return 1;
}

/* Equal without regard to the case of ASCII letters. */
PLAY_UNUSED static int cfg_same_word(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        int x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return 0;
    }
    return *a == *b;
}

/* A value as config.ini and --opt write it: one of the words (any case;
   the false|true options also take 0, no, off and 1, yes, on), or a whole
   decimal number with an optional sign within the range. 1 and *out when
   valid. */
PLAY_UNUSED static int opt_parse(const OptDef *d, const char *text, int *out) {
    if (d->names) {
        char w[32];
        int i;
        for (i = 0; opt_word(d, i, w, sizeof w); i++)
            if (cfg_same_word(text, w)) {
                *out = i;
                return 1;
            }
        if (!strcmp(d->names, "false|true")) {
            if (!strcmp(text, "0") || cfg_same_word(text, "no") || cfg_same_word(text, "off")) {
                *out = 0;
                return 1;
            }
            if (!strcmp(text, "1") || cfg_same_word(text, "yes") || cfg_same_word(text, "on")) {
                *out = 1;
                return 1;
            }
        }
        return 0;
    } else {
        const char *p = text;
        int neg = 0;
        long v = 0;
        if (*p == '+' || *p == '-') neg = *p++ == '-';
        if (!*p) return 0;
        for (; *p; p++) {
            if (*p < '0' || *p > '9') return 0;
            if (v < 100000) v = v * 10 + (*p - '0'); /* far past every range, no overflow */
        }
        if (neg) v = -v;
        if (v < d->lo || v > d->hi) return 0;
        if (d->unit > 1) v -= v % d->unit;
        *out = (int)v;
        return 1;
    }
}

/* The text of a value: its word, or the number in decimal. */
PLAY_UNUSED static void opt_format(const OptDef *d, int v, char *out, size_t n) {
    if (!n) return;
    if (!d->names || !opt_word(d, v, out, n)) snprintf(out, n, "%d", v);
}

/* ==== settings and the run's configuration ==== */

typedef struct Settings {
    int v[O_COUNT];
    char audio_device[200]; /* empty: the system's default device */
} Settings;

typedef struct Config {
    Settings file; /* what config.ini holds and a save writes */
    Settings eff;  /* what this run uses */
    unsigned cli;  /* one bit per option that the command line set */
} Config;

PLAY_UNUSED static void settings_defaults(Settings *s) {
    int i;
    for (i = 0; i < O_COUNT; i++) s->v[i] = opt_defs[i].def;
    s->audio_device[0] = 0;
}

PLAY_UNUSED static void config_init(Config *c, const Settings *file) {
    c->file = *file;
    c->eff = *file;
    c->cli = 0;
}

/* The command line's value: this run only, never saved. */
PLAY_UNUSED static void config_override(Config *c, int opt, int v) {
    c->eff.v[opt] = v;
    c->cli |= 1u << opt;
}

/* The user's change while playing: now, and at the next save. */
PLAY_UNUSED static void config_user_set(Config *c, int opt, int v) {
    c->eff.v[opt] = v;
    c->file.v[opt] = v;
    c->cli &= ~(1u << opt);
}

/* ==== writing a file in one piece ==== */

/* The longest path written, its NUL included (the runtime's own limit,
   which the player includes first). */
#ifndef RT_PATH_MAX
#define RT_PATH_MAX 4096
#endif

enum { REPLACE_OK, REPLACE_WRITE, REPLACE_MOVE };

/* What stands at a path the player reads (links followed). Only a regular
   file is opened: a named pipe, a device or a folder would block the read
   or give bytes without end. PLAY_FILE_REGULAR also when the system cannot
   tell, so that the open reports the reason. */
enum { PLAY_FILE_MISSING, PLAY_FILE_REGULAR, PLAY_FILE_OTHER };

PLAY_UNUSED static int play_file_kind(const char *path) {
#ifdef _WIN32
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PLAY_FILE_MISSING : PLAY_FILE_REGULAR;
    }
    return a & FILE_ATTRIBUTE_DIRECTORY ? PLAY_FILE_OTHER : PLAY_FILE_REGULAR;
#else
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT ? PLAY_FILE_MISSING : PLAY_FILE_REGULAR;
    return S_ISREG(st.st_mode) ? PLAY_FILE_REGULAR : PLAY_FILE_OTHER;
#endif
}

/* 1 after a warning when the path is something else than a regular file
   (a named pipe, a device, a folder), which is then never opened; and the
   file open with fopen's mode when it is not refused. */
PLAY_UNUSED static int play_refused(const char *path) {
    if (play_file_kind(path) != PLAY_FILE_OTHER) return 0;
    fprintf(stderr, "warning: %s is not a regular file: ignoring it\n", path);
    return 1;
}

PLAY_UNUSED static FILE *play_fopen_regular(const char *path, const char *mode) {
    return play_refused(path) ? NULL : fopen(path, mode);
}

/* A new file at the path, open for writing with fopen's mode; NULL when
   anything stands at the name. Creating it exclusively means a link planted
   at the name is never followed. */
PLAY_UNUSED static FILE *play_create_new(const char *path, const char *mode) {
    FILE *f;
    int fd;
#ifdef _WIN32
    fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | (strchr(mode, 'b') ? _O_BINARY : _O_TEXT),
               _S_IREAD | _S_IWRITE);
    if (fd < 0) return NULL;
    f = _fdopen(fd, mode);
    if (!f) {
        _close(fd);
        remove(path);
    }
#else
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return NULL;
    f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        remove(path);
    }
#endif
    return f;
}

/* Removes a file or a link at the path, as itself; a folder there stays
   (where the caller's new file then cannot be made). */
PLAY_UNUSED static void play_unlink(const char *path) {
#ifdef _WIN32
    remove(path);
#else
    unlink(path);
#endif
}

/* Writes a file through "<path>.tmp": whatever stands at that name (a file
   left by a crash, a planted link) is removed and the temporary file made
   new; the writer's output is checked, the file closed, then put in the
   place of the old one. Any failure removes the temporary file and leaves
   the old one as it was. REPLACE_WRITE when the temporary file could not be
   written (also when its name is too long, or a folder stands at it), REPLACE_MOVE when it could not
   replace the old one. The mode is fopen's ("w" for text, "wb"). */
PLAY_UNUSED static int replace_file(const char *path, const char *mode, int (*write_fn)(FILE *f, void *ctx), void *ctx) {
    char tmp[RT_PATH_MAX];
    FILE *f;
    int ok, len = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (len < 0 || (size_t)len >= sizeof tmp) return REPLACE_WRITE;
    play_unlink(tmp);
    f = play_create_new(tmp, mode);
    if (!f) return REPLACE_WRITE;
    ok = write_fn(f, ctx);
    if (fclose(f) != 0) ok = 0;
    if (!ok) {
        remove(tmp);
        return REPLACE_WRITE;
    }
#ifdef _WIN32
    ok = MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    ok = rename(tmp, path) == 0;
#endif
    if (!ok) {
        remove(tmp);
        return REPLACE_MOVE;
    }
    return REPLACE_OK;
}

/* ==== config.ini, line by line ==== */

/* The lookup limits: a longer key or value does not count as its key. */
#define INI_KEY_MAX 96
#define INI_VALUE_MAX 256
/* A file larger than this is not read (nor written over). */
#define INI_FILE_MAX (1024L * 1024L)

/* Every line of the file, of any length and number, its bytes as they
   were (a NUL byte among them: len counts it). */
typedef struct Ini {
    char **line;
    size_t *len;
    int n, cap;
    int bom;      /* the file began with a UTF-8 byte-order mark, written back */
    int nomem;    /* a line could not be kept: the text is not whole */
} Ini;

PLAY_UNUSED static void ini_free(Ini *ini) {
    int i;
    for (i = 0; i < ini->n; i++) free(ini->line[i]);
    free(ini->line);
    free(ini->len);
    memset(ini, 0, sizeof *ini);
}

/* A copy of len bytes of text at position at (== n: the end). */
PLAY_UNUSED static int ini_insert(Ini *ini, int at, const char *text, size_t len) {
    char *s;
    if (ini->n == ini->cap) {
        int cap = ini->cap ? ini->cap * 2 : 64;
        char **grown = (char **)realloc(ini->line, (size_t)cap * sizeof *grown);
        size_t *lens;
        if (grown) ini->line = grown;
        lens = grown ? (size_t *)realloc(ini->len, (size_t)cap * sizeof *lens) : NULL;
        if (!lens) {
            ini->nomem = 1;
            return 0;
        }
        ini->len = lens;
        ini->cap = cap;
    }
    s = (char *)malloc(len + 1);
    if (!s) {
        ini->nomem = 1;
        return 0;
    }
    memcpy(s, text, len);
    s[len] = 0;
    memmove(ini->line + at + 1, ini->line + at, (size_t)(ini->n - at) * sizeof *ini->line);
    memmove(ini->len + at + 1, ini->len + at, (size_t)(ini->n - at) * sizeof *ini->len);
    ini->line[at] = s;
    ini->len[at] = len;
    ini->n++;
    return 1;
}

PLAY_UNUSED static int ini_add(Ini *ini, const char *text) {
    return ini_insert(ini, ini->n, text, strlen(text));
}

/* The lines of a text: each ends at a line feed, a carriage return and
   line feed, or a carriage return alone (old Mac files, whose lines would
   otherwise run together); a final line end opens no further line. A
   byte-order mark at the start is noted and skipped. */
PLAY_UNUSED static void ini_parse(Ini *ini, const char *text, size_t len) {
    size_t at = 0;
    if (len >= 3 && !memcmp(text, "\xEF\xBB\xBF", 3)) {
        ini->bom = 1;
        at = 3;
    }
    while (at < len) {
        size_t end = at;
        while (end < len && text[end] != '\n' && text[end] != '\r') end++;
        ini_insert(ini, ini->n, text + at, end - at);
        at = end + (end + 1 < len && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
}

enum { INI_READ, INI_MISSING, INI_UNREADABLE };

/* Reads the file into the lines. INI_MISSING when it does not exist;
   INI_UNREADABLE with the reason in why (no permission, a folder, a read
   error, larger than INI_FILE_MAX, no memory). */
PLAY_UNUSED static int ini_load(Ini *ini, const char *path, char *why, size_t n) {
    FILE *f;
    char *buf;
    size_t len = 0, got;
    int err, kind = play_file_kind(path);
    if (kind == PLAY_FILE_MISSING) return INI_MISSING;
    if (kind == PLAY_FILE_OTHER) {
        snprintf(why, n, "it is not a regular file");
        return INI_UNREADABLE;
    }
    f = fopen(path, "rb");
    if (!f) {
        err = errno;
        if (err == ENOENT) return INI_MISSING;
        snprintf(why, n, "%s", strerror(err));
        return INI_UNREADABLE;
    }
    buf = (char *)malloc((size_t)INI_FILE_MAX + 1);
    if (!buf) {
        fclose(f);
        snprintf(why, n, "out of memory");
        return INI_UNREADABLE;
    }
    while (len <= (size_t)INI_FILE_MAX && (got = fread(buf + len, 1, (size_t)INI_FILE_MAX + 1 - len, f)) > 0)
        len += got;
    err = ferror(f) ? errno : 0;
    fclose(f);
    if (err || len > (size_t)INI_FILE_MAX) {
        free(buf);
        if (err)
            snprintf(why, n, "%s", strerror(err));
        else
            snprintf(why, n, "it is larger than 1 MiB");
        return INI_UNREADABLE;
    }
    ini_parse(ini, buf, len);
    free(buf);
    if (ini->nomem) {
        snprintf(why, n, "out of memory");
        return INI_UNREADABLE;
    }
    return INI_READ;
}

PLAY_UNUSED static int cfg_blank(char ch) {
    return ch == ' ' || ch == '\t';
}

/* A key line: after leading blanks not '#', ';' or '[', and holding '='.
   Its key (before the first '=', without blanks around it, not empty) and
   its value (after it, without blanks around it), as positions and
   lengths. */
PLAY_UNUSED static int ini_split(const char *s, size_t *k0, size_t *klen, size_t *v0, size_t *vlen) {
    const char *p = s, *eq, *ke, *vs, *ve;
    while (cfg_blank(*p)) p++;
    if (*p == '#' || *p == ';' || *p == '[') return 0;
    eq = strchr(p, '=');
    if (!eq) return 0;
    ke = eq;
    while (ke > p && cfg_blank(ke[-1])) ke--;
    if (ke == p) return 0;
    vs = eq + 1;
    while (cfg_blank(*vs)) vs++;
    ve = vs + strlen(vs);
    while (ve > vs && cfg_blank(ve[-1])) ve--;
    *k0 = (size_t)(p - s);
    *klen = (size_t)(ke - p);
    *v0 = (size_t)(vs - s);
    *vlen = (size_t)(ve - vs);
    return 1;
}

/* The first line of the key (case matters), or -1: with `readable`, the
   first whose value counts (shorter than INI_VALUE_MAX, no NUL byte in the
   line); without, any line that names the key before a NUL byte. */
PLAY_UNUSED static int ini_find_line(const Ini *ini, const char *key, int readable) {
    size_t want = strlen(key), k0, klen, v0, vlen;
    int i;
    if (want >= INI_KEY_MAX) return -1;
    for (i = 0; i < ini->n; i++)
        if (ini_split(ini->line[i], &k0, &klen, &v0, &vlen) && klen == want &&
            !memcmp(ini->line[i] + k0, key, want) &&
            (!readable || (vlen < INI_VALUE_MAX && strlen(ini->line[i]) == ini->len[i])))
            return i;
    return -1;
}

/* The first line that counts as the key, or -1. */
PLAY_UNUSED static int ini_find(const Ini *ini, const char *key) {
    return ini_find_line(ini, key, 1);
}

/* The key has lines and none of them counts: they are kept as they are. */
PLAY_UNUSED static int ini_unreadable(const Ini *ini, const char *key) {
    return ini_find(ini, key) < 0 && ini_find_line(ini, key, 0) >= 0;
}

/* The key's value into out (n bytes hold any value that counts); 0 when
   the file has no line for it. */
PLAY_UNUSED static int ini_get(const Ini *ini, const char *key, char *out, size_t n) {
    size_t k0, klen, v0, vlen;
    int i = ini_find(ini, key);
    if (i < 0 || !n) return 0;
    ini_split(ini->line[i], &k0, &klen, &v0, &vlen);
    if (vlen >= n) vlen = n - 1;
    memcpy(out, ini->line[i] + v0, vlen);
    out[vlen] = 0;
    return 1;
}

/* "key = value" in place of the key's first line, or at the end. A key
   whose only lines cannot be read (ini_unreadable) is left alone: its lines
   are the user's and stay byte for byte, and a second line would be a
   duplicate. */
PLAY_UNUSED static int ini_set(Ini *ini, const char *key, const char *value) {
    size_t len = strlen(key) + strlen(value) + 4;
    char *s;
    int i = ini_find(ini, key);
    if (i < 0 && ini_find_line(ini, key, 0) >= 0) return 1;
    s = (char *)malloc(len);
    if (!s) {
        ini->nomem = 1;
        return 0;
    }
    snprintf(s, len, "%s = %s", key, value);
    if (i >= 0) {
        free(ini->line[i]);
        ini->line[i] = s;
        ini->len[i] = len - 1;
        return 1;
    }
    i = ini_insert(ini, ini->n, s, len - 1);
    free(s);
    return i;
}

PLAY_UNUSED static int ini_write(FILE *f, void *ctx) {
    const Ini *ini = (const Ini *)ctx;
    int i;
    if (ini->bom && fputs("\xEF\xBB\xBF", f) == EOF) return 0;
    for (i = 0; i < ini->n; i++)
        if (fwrite(ini->line[i], 1, ini->len[i], f) != ini->len[i] || fputc('\n', f) == EOF) return 0;
    return 1;
}

/* Writes every line followed by a newline (text mode), through a
   temporary file; 1 on success. A text that lost a line for want of memory
   is not written over the file. */
PLAY_UNUSED static int ini_save(const Ini *ini, const char *path) {
    if (ini->nomem) return 0;
    return replace_file(path, "w", ini_write, (void *)ini) == REPLACE_OK;
}

/* ==== the key map ==== */

enum { BIND_KEY, BIND_PAD };
/* Known names kept from one key-map line. */
#define BIND_LINE_MAX 16
/* Every binding the key-map lines can name: 2 players, 2 devices, 12
   buttons, BIND_LINE_MAX names each. */
#define MAX_BINDS (2 * 2 * 12 * BIND_LINE_MAX)

typedef struct Bind {
    int dev;      /* BIND_KEY: an SDL scancode; BIND_PAD: an SDL game-controller button */
    int code;
    int player;   /* 0 or 1 */
    int button;   /* one bit of the pad word */
} Bind;

/* The console buttons as key-map lines and .keys files spell them, bit 15
   of the pad word down to bit 4. */
static const char *const btn_names[12] = {"B", "Y", "SELECT", "START", "UP", "DOWN",
                                          "LEFT", "RIGHT", "A", "X", "L", "R"};

/* The default maps, in SDL's numbers (the player checks them against
   SDL's names when it is built): the keyboard of player 1, then the
   controller of each player. */
static const int bind_default_keys[][2] = {
    {82, 0x0800},  /* Up arrow: UP */
    {81, 0x0400},  /* Down arrow: DOWN */
    {80, 0x0200},  /* Left arrow: LEFT */
    {79, 0x0100},  /* Right arrow: RIGHT */
    {27, 0x8000},  /* X: B */
    {29, 0x4000},  /* Z: Y */
    {22, 0x0080},  /* S: A */
    {4, 0x0040},   /* A: X */
    {20, 0x0020},  /* Q: L */
    {26, 0x0010},  /* W: R */
    {40, 0x1000},  /* Return: START */
    {229, 0x2000}, /* Right Shift: SELECT */
};
static const int bind_default_pad[][2] = {
    {0, 0x8000},  /* a: B */
    {1, 0x0080},  /* b: A */
    {2, 0x4000},  /* x: Y */
    {3, 0x0040},  /* y: X */
    {9, 0x0020},  /* leftshoulder: L */
    {10, 0x0010}, /* rightshoulder: R */
    {4, 0x2000},  /* back: SELECT */
    {6, 0x1000},  /* start: START */
    {11, 0x0800}, /* dpup: UP */
    {12, 0x0400}, /* dpdown: DOWN */
    {13, 0x0200}, /* dpleft: LEFT */
    {14, 0x0100}, /* dpright: RIGHT */
};

/* The entry that uses the code on the device, or -1. */
PLAY_UNUSED static int bind_find(const Bind *b, int n, int dev, int code) {
    int i;
    for (i = 0; i < n; i++)
        if (b[i].dev == dev && b[i].code == code) return i;
    return -1;
}

PLAY_UNUSED static void bind_remove(Bind *b, int *n, int i) {
    memmove(b + i, b + i + 1, (size_t)(*n - i - 1) * sizeof *b);
    (*n)--;
}

/* Makes the code the one key (or controller button) of the button for the
   player on that device. When the code is used on the device by another
   player or button: without replace nothing changes and 1 is returned;
   with replace every such use goes. 0 when done; -1 when the table would
   be full, and then nothing changes. The other device's entries stay. */
PLAY_UNUSED static int bind_assign(Bind *b, int *n, int max, int dev, int code, int player, int button, int replace) {
    int i, freed = 0;
    for (i = 0; i < *n; i++) {
        int same = b[i].dev == dev && b[i].player == player && b[i].button == button;
        if (b[i].dev == dev && b[i].code == code && !same) {
            if (!replace) return 1;
            freed++;
        } else if (same) {
            freed++;
        }
    }
    if (*n - freed >= max) return -1;
    for (i = *n - 1; i >= 0; i--)
        if (b[i].dev == dev && ((b[i].player == player && b[i].button == button) || b[i].code == code))
            bind_remove(b, n, i);
    b[*n].dev = dev;
    b[*n].code = code;
    b[*n].player = player;
    b[*n].button = button;
    (*n)++;
    return 0;
}

PLAY_UNUSED static void bind_add(Bind *b, int *n, int max, int dev, int code, int player, int button) {
    if (*n >= max) return;
    b[*n].dev = dev;
    b[*n].code = code;
    b[*n].player = player;
    b[*n].button = button;
    (*n)++;
}

/* The keyboard of player 1, then the controllers of players 1 and 2. */
PLAY_UNUSED static void bind_defaults_into(Bind *b, int *n, int max) {
    size_t i;
    int p;
    *n = 0;
    for (i = 0; i < sizeof bind_default_keys / sizeof *bind_default_keys; i++)
        bind_add(b, n, max, BIND_KEY, bind_default_keys[i][0], 0, bind_default_keys[i][1]);
    for (p = 0; p < 2; p++)
        for (i = 0; i < sizeof bind_default_pad / sizeof *bind_default_pad; i++)
            bind_add(b, n, max, BIND_PAD, bind_default_pad[i][0], p, bind_default_pad[i][1]);
}

/* The next name of a key-map value from *p: a name starting with '"'
   runs to the next '"' (SDL names of the comma keys hold ','), any other
   to the next ','; blanks around it are dropped. 0 at the end. */
PLAY_UNUSED static int keymap_next(const char **p, char *out, size_t n) {
    const char *s = *p, *e, *next;
    size_t len;
    while (cfg_blank(*s)) s++;
    if (!*s) return 0;
    if (*s == '"') {
        s++;
        e = strchr(s, '"');
        if (!e) e = s + strlen(s);
        next = strchr(e, ',');
    } else {
        next = strchr(s, ',');
        e = next ? next : s + strlen(s);
        while (e > s && cfg_blank(e[-1])) e--;
    }
    *p = next ? next + 1 : s + strlen(s);
    len = (size_t)(e - s);
    if (len >= n) len = n - 1;
    memcpy(out, s, len);
    out[len] = 0;
    return 1;
}

/* Adds a name to a key-map value being built, joined by ", ", in quotes
   when it holds ','; left out (0) when the value would reach
   INI_VALUE_MAX characters. */
PLAY_UNUSED static int keymap_append(char *value, const char *name) {
    size_t len = strlen(value), need = strlen(name) + (strchr(name, ',') ? 2 : 0) + (len ? 2 : 0);
    if (len + need >= INI_VALUE_MAX) return 0;
    snprintf(value + len, INI_VALUE_MAX - len, strchr(name, ',') ? "%s\"%s\"" : "%s%s", len ? ", " : "", name);
    return 1;
}

/* The value of a key-map line: the names of every binding of the player,
   device and button, in table order. value holds INI_VALUE_MAX bytes. */
PLAY_UNUSED static void keymap_format(const Bind *b, int n, int dev, int player, int button,
                          const char *(*name_of)(int dev, int code), char *value) {
    int i;
    value[0] = 0;
    for (i = 0; i < n; i++)
        if (b[i].dev == dev && b[i].player == player && b[i].button == button) {
            const char *name = name_of(dev, b[i].code);
            if (name && *name) keymap_append(value, name);
        }
}

/* A key-map line over the table: its known names (at most BIND_LINE_MAX)
   replace every binding of the player, device and button, added at the
   end in their order; an empty value leaves the button without one. When
   every name is unknown the bindings stay. Each unknown name goes to
   unknown(key, name). The number of known names past BIND_LINE_MAX, left
   out. */
PLAY_UNUSED static int keymap_apply(Bind *b, int *n, int max, int dev, int player, int button, const char *key,
                         const char *value, int (*lookup)(int dev, const char *name),
                         void (*unknown)(const char *key, const char *name)) {
    int codes[BIND_LINE_MAX], ncodes = 0, bad = 0, over = 0, i;
    char name[INI_VALUE_MAX];
    const char *p = value;
    while (keymap_next(&p, name, sizeof name)) {
        int code;
        if (!name[0]) continue;
        code = lookup(dev, name);
        if (code < 0) {
            unknown(key, name);
            bad++;
        } else if (ncodes < BIND_LINE_MAX) {
            codes[ncodes++] = code;
        } else {
            over++;
        }
    }
    if (!ncodes && bad) return over;
    for (i = *n - 1; i >= 0; i--)
        if (b[i].dev == dev && b[i].player == player && b[i].button == button) bind_remove(b, n, i);
    for (i = 0; i < ncodes; i++) bind_add(b, n, max, dev, codes[i], player, button);
    return over;
}

/* The 32-bit FNV-1a hash of bytes, the one the player's shots print. */
PLAY_UNUSED static uint32_t fnv1a(const uint8_t *p, size_t n) {
    uint32_t h = 2166136261u;
    while (n--) h = (h ^ *p++) * 16777619u;
    return h;
}

/* ==== the picture's place and the effects overlay ==== */

typedef struct Rect {
    int x, y, w, h;
} Rect;

/* Where a picture of picw x lines goes in an area of aw x ah: pixels 7/6
   wide for 4:3 (as a television showed them), square for 8:7; free fills
   the area; otherwise the largest size that fits, in whole multiples with
   integer scaling (unless even one does not fit), centred. */
PLAY_UNUSED static Rect view_rect(int aw, int ah, int aspect, int scaling, int lines, int picw) {
    /* The pixel's width as a fraction, so that whole factors are exact. */
    long num = aspect == ASPECT_4_3 ? 7 : 1, den = aspect == ASPECT_4_3 ? 6 : 1, kw, kh;
    double k;
    Rect r;
    r.x = r.y = 0;
    r.w = aw;
    r.h = ah;
    if (aspect == ASPECT_FREE || picw <= 0 || lines <= 0) return r;
    kw = (long)aw * den / ((long)picw * num);
    kh = (long)ah / lines;
    if (scaling == SCALING_INTEGER && kw >= 1 && kh >= 1) {
        long ki = kw < kh ? kw : kh;
        r.w = (int)(((long)picw * num * ki * 2 + den) / (2 * den));
        r.h = (int)((long)lines * ki);
    } else {
        double bw = (double)picw * (double)num / (double)den, bh = lines;
        k = aw / bw < ah / bh ? aw / bw : ah / bh;
        r.w = (int)(bw * k + 0.5);
        r.h = (int)(bh * k + 0.5);
    }
    if (r.w > aw) r.w = aw;
    if (r.h > ah) r.h = ah;
    r.x = (aw - r.w) / 2;
    r.y = (ah - r.h) / 2;
    return r;
}

/* 1 when screen position i of n starts a new source pixel of sn. */
PLAY_UNUSED static int overlay_edge(int i, int n, int sn) {
    return i == 0 || (int)((long)i * sn / n) != (int)((long)(i - 1) * sn / n);
}

/* The effects over a picture of sw x sh source pixels shown at w x h:
   black, on every odd screen row as dark as scanlines (percent) says, and
   with grid at least alpha 100 on the first screen column and row of each
   source pixel (only where a source pixel is two screen pixels or more).
   RGBA bytes. 0, with the buffer untouched, when no effect is on. */
PLAY_UNUSED static int overlay_build(uint8_t *rgba, int w, int h, int sw, int sh, int scanlines, int grid) {
    int x, y, sl = scanlines > 0 ? scanlines * 255 / 100 : 0;
    int gx = grid && sw > 0 && w >= 2 * sw, gy = grid && sh > 0 && h >= 2 * sh;
    if (scanlines <= 0 && !grid) return 0;
    for (y = 0; y < h; y++) {
        int row = y & 1 ? sl : 0, edge_y = gy && overlay_edge(y, h, sh);
        for (x = 0; x < w; x++) {
            uint8_t *p = rgba + ((size_t)y * (size_t)w + (size_t)x) * 4;
            int a = row;
            if ((edge_y || (gx && overlay_edge(x, w, sw))) && a < 100) a = 100;
            p[0] = p[1] = p[2] = 0;
            p[3] = (uint8_t)a;
        }
    }
    return 1;
}

#endif
