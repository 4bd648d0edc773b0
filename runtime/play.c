/* play/snes_play.c: the interactive player, the SDL2 frontend that a port
   build becomes (game.exe) and build_play.bat builds (snes_play.exe). One
   translation unit: the hardware core snes_core.inc (with the picture and
   sound texts it includes), then the player's headers beside this file:
   play_cfg.h (options, config.ini, the key map rules), play_ui.h and
   play_i18n.h (drawing, font and texts), play_gl.h, play_icon.h,
   play_touch.h; then, each where what it needs is known, play_view.h
   (presentation, with play_state.h: save-state slots and rewind),
   play_menu.h (the options menu) and play_perf.h (the processors of the
   thread that runs the game). It is linked with the generated C of a
   game and SDL2 (2.0.18 or later: it sets the renderer's vsync while
   running) and built with SNES_RT_TICK.

   The run: the command line, the ROM, the saves folder (a run whose saves
   would go to a path the system cannot take refuses to start), config.ini
   and the battery save, then a window (unless --no-window), controllers
   and sound; then the core runs the game and calls play_frame after each
   complete picture, which presents it, serves the events and paces the
   run at 60.0988 frames a second. Every end goes through the core's stop(), after which the
   functions registered with atexit print the statistics and config.ini,
   and write the last battery save.

   The game runs, and everything here happens, on one thread; SDL's audio
   thread only drains the queue that each frame fills. Built with
   SNES_RT_THREAD_CONTEXTS the game's execution contexts are threads that
   hand the run over to each other: the one that stops lets go of the
   OpenGL context, and the next takes it at its first frame. The
   environment variable SNES_PERF chooses the processors of the thread
   that runs the game (play_perf.h).

   The picture goes to the window through SDL's renderer, or, with the
   option shader = crt, through the CRT shader of play_gl.h in a window
   with an OpenGL 3.3 core context; no OpenGL header or library is linked,
   SDL looks the functions up. Where no such context can be had the
   renderer draws, after one warning.

   With --touch (always on Android) the on-screen touch controls of
   play_touch.h are drawn over the picture and take fingers (the touch
   section below the menu), and the menu is the phone menu: pages of tall
   rows that a finger can hit. */
/* sched_setaffinity and its CPU sets, for SNES_PERF. */
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include "snes_core.inc"

#define SDL_MAIN_HANDLED
/* Debian's SDL headers reach for intrinsics headers that TinyCC lacks. */
#if defined(__TINYC__) && !defined(SDL_DISABLE_IMMINTRIN_H)
#define SDL_DISABLE_IMMINTRIN_H
#endif
#include "SDL.h"

#include "play_cfg.h"
#include "play_ui.h"
#include "play_i18n.h"
#include "play_gl.h"
#include "play_icon.h"
#include "play_touch.h"

/* The touch controls' switches; their section is below the menu. */
static int touch_on;      /* the touch controls are on (--touch) */
static int touch_editing; /* the layout is being edited */
static int touch_shown;   /* visible: since the last finger, or from the start */
static void touch_place(Rect *r, int out_w, int out_h);
static void touch_draw(void);
static void touch_forget_textures(void);
static void touch_save_cfg(void);

#include <signal.h>
#ifdef _WIN32
#if !defined(__TINYC__)
#include <commdlg.h>
#endif
#else
#include <sys/stat.h>
#endif

/* The default maps of play_cfg.h are in SDL's numbers. */
typedef char play_sdl_numbers_agree[(SDL_SCANCODE_UP == 82 && SDL_SCANCODE_RSHIFT == 229 &&
                                     SDL_SCANCODE_RETURN == 40 && SDL_CONTROLLER_BUTTON_BACK == 4 &&
                                     SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14)
                                        ? 1
                                        : -1];

/* ==== the pad word ==== */

#define PAD_B 0x8000
#define PAD_Y 0x4000
#define PAD_SELECT 0x2000
#define PAD_START 0x1000
#define PAD_UP 0x0800
#define PAD_DOWN 0x0400
#define PAD_LEFT 0x0200
#define PAD_RIGHT 0x0100
#define PAD_A 0x0080
#define PAD_X 0x0040
#define PAD_L 0x0020
#define PAD_R 0x0010

/* The name of a one-bit mask, "?" otherwise. */
static const char *button_name(int mask) {
    int i;
    for (i = 0; i < JOY_NAMES; i++)
        if (mask == (0x8000 >> i)) return joy_name[i];
    return "?";
}

/* ==== the command line ==== */

#define MENU_KEYS_MAX 64

typedef struct MenuEntry {
    int tap;     /* a tap at x, y of the menu picture; else a key */
    int scancode;
    int x, y;
} MenuEntry;

static const char *rom_path, *wav_arg;
static int no_window, opt_mute, opt_stats, opt_unpaced, opt_print_keys, opt_print_config, opt_hash_wram;
static int cli_fullscreen, cli_scale;            /* --fullscreen; --scale N (0: not given) */
static int cli_opt[O_COUNT];                     /* --opt values */
static unsigned cli_opt_set;                     /* one bit per option --opt gave */
static uint16_t held;                            /* --hold buttons of player 1 */
static char saves_dir[RT_PATH_MAX];              /* --saves-dir, empty: next to the ROM */
static int saves_read_only;                      /* the saves folder takes no file: read, new saves next to the ROM */
static const char *game_dir_arg;                 /* --game-dir */
static const char *present_shot_path, *menu_shot_path, *slot_shot_path;
static int present_w = 256, present_h = 224;
static int menu_page;
static MenuEntry menu_keys[MENU_KEYS_MAX];
static int menu_keys_n, menu_keys_at;

/* ==== run state ==== */

static Config cfg;              /* the player's options */
static Ini ini;                 /* config.ini as read, changed by saves */
static char cfg_path[RT_PATH_MAX]; /* empty: no file for the run */
static int cfg_may_write;       /* a window or --menu-keys: the file may be written */
static int cfg_locked;          /* the file is there but could not be read: never written */

static Bind binds[MAX_BINDS];   /* the key map */
static int nbinds;

static int paused, ff_toggle, fast;
static int last_input_pad;      /* player 1's last input was a controller button */
static int last_input_touch;    /* ... or a finger on the touch controls */

/* The battery save. */
static char srm_path[RT_PATH_MAX]; /* empty: none for the run */
static uint32_t sram_len;
static uint8_t sram_saved[0x8000]; /* SRAM as last written or read */
static int srm_keep_old;        /* srm_path holds a file refused for its size: keep it as .bak first */
static int srm_blocked;         /* that could not be done: nothing is written in this run */

/* The menu: open, its tab and its notice line (the rest is with it). */
static int menu_open;
static int menu_tab;            /* the tab shown, 0 to 3 */
static char menu_msg[80];

/* ==== files ==== */

/* The file name of a path: what follows its last '/' or '\\'. */
static const char *path_name(const char *path) {
    const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
    if (back && (!slash || back > slash)) slash = back;
    return slash ? slash + 1 : path;
}

/* The ROM path without its extension (from the last '.' after the last
   separator) followed by ext; 0 when it does not fit. */
static int sibling_path(const char *rom, const char *ext, char *out, size_t n) {
    const char *dot = strrchr(rom, '.');
    size_t stem = strlen(rom);
    int len;
    if (dot && dot >= path_name(rom)) stem = (size_t)(dot - rom);
    len = snprintf(out, n, "%.*s%s", (int)stem, rom, ext);
    return len >= 0 && (size_t)len < n;
}

/* The saves folder's file of the ROM: the folder, '/' and the ROM's file
   name without extension followed by ext. */
static int saves_file(const char *rom, const char *ext, char *out, size_t n) {
    char stem[RT_PATH_MAX];
    int len;
    if (!sibling_path(path_name(rom), "", stem, sizeof stem)) return 0;
    len = snprintf(out, n, "%s/%s%s", saves_dir, stem, ext);
    return len >= 0 && (size_t)len < n;
}

/* Where a save is written: in the saves folder when the run has one that
   takes files, else next to the ROM (sibling_path). */
static int save_path(const char *rom, const char *ext, char *out, size_t n) {
    if (!saves_dir[0] || saves_read_only) return sibling_path(rom, ext, out, n);
    return saves_file(rom, ext, out, n);
}

/* The other place a save may be in, read as well as save_path's: next to
   the ROM (from before the saves folder, or from a run that could not
   write it) when saves go to the folder; the folder when it takes no
   file. 0 without a saves folder or when the path does not fit. */
static int save_other_path(const char *rom, const char *ext, char *out, size_t n) {
    if (!saves_dir[0]) return 0;
    return saves_read_only ? saves_file(rom, ext, out, n) : sibling_path(rom, ext, out, n);
}

static int path_exists(const char *path) {
#ifdef _WIN32
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return stat(path, &st) == 0;
#endif
}

static int is_folder(const char *path) {
#ifdef _WIN32
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

static int make_folder(const char *path) {
#ifdef _WIN32
    return CreateDirectoryA(path, NULL) != 0;
#else
    return mkdir(path, 0777) == 0;
#endif
}

/* When the file at the path was last written, in the system's units; 0
   when there is none. */
static int file_time(const char *path, uint64_t *t) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return 0;
    *t = (uint64_t)a.ftLastWriteTime.dwHighDateTime << 32 | a.ftLastWriteTime.dwLowDateTime;
#else
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    *t = (uint64_t)st.st_mtime;
#endif
    return 1;
}

/* Whether the file at a was written after the one at b, or b has none.
   Times equal to the second (or to the clock's grain) count as not after. */
static int file_newer(const char *a, const char *b) {
    uint64_t ta = 0, tb = 0;
    return file_time(a, &ta) && (!file_time(b, &tb) || ta > tb);
}

/* Whether a new file can be made in the folder: a probe made and removed,
   as the port probes it. Whatever stands at the probe's name (a file left
   by a crash, a link) goes first; a folder there stays, and fails it. */
static int folder_takes_files(const char *dir) {
    char probe[RT_PATH_MAX + 16];
    FILE *f;
    int len = snprintf(probe, sizeof probe, "%s/.write-test", dir);
    if (len < 0 || (size_t)len >= sizeof probe) return 0;
    play_unlink(probe);
    f = play_create_new(probe, "wb");
    if (!f) return 0;
    fclose(f);
    play_unlink(probe);
    return 1;
}

/* The saves folder, one level made when missing; forgotten when it can be
   neither made nor found. A folder that takes no file (read-only, a full
   or failing drive) is still read: the saves in it load, and new ones go
   next to the ROM, where the next run finds them (the newer file wins). */
static void saves_prepare(void) {
    if (!saves_dir[0]) return;
    if (!make_folder(saves_dir) && !is_folder(saves_dir)) {
        fprintf(stderr, "warning: cannot create %s: the saves stay next to the ROM\n", saves_dir);
        saves_dir[0] = 0;
        return;
    }
    if (folder_takes_files(saves_dir)) return;
    fprintf(stderr, "warning: cannot write in %s: new saves go next to the ROM\n", saves_dir);
    saves_read_only = 1;
}

/* What the system takes: a path shorter than PLAY_SYS_PATH, a file name
   of at most PLAY_SYS_NAME (Windows counts UTF-16 units, and the player's
   paths there are in the ANSI code page). */
#ifdef _WIN32
#define PLAY_SYS_PATH MAX_PATH
#elif defined(PATH_MAX)
#define PLAY_SYS_PATH PATH_MAX
#else
#define PLAY_SYS_PATH RT_PATH_MAX
#endif
#if !defined(_WIN32) && defined(NAME_MAX)
#define PLAY_SYS_NAME NAME_MAX
#else
#define PLAY_SYS_NAME 255
#endif

static size_t path_units(const char *s) {
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, NULL, 0);
    if (n > 0) return (size_t)n - 1;
#endif
    return strlen(s);
}

/* Whether the system, or the player's buffers, would refuse the path for
   its length, whole or in its file name. */
static int path_too_long(const char *path) {
    return strlen(path) >= RT_PATH_MAX || path_units(path) >= PLAY_SYS_PATH ||
           path_units(path_name(path)) > PLAY_SYS_NAME;
}

/* Before anything is written: the game's folder (--game-dir) taken whole,
   the saves folder made, and the longest names that the battery save and
   the states write ("<save>.srm.tmp", "<save>.s9.thumb.tmp") within what
   the system takes. 0 after the message when one is too long: the run
   refuses to start rather than lose a save later. */
static int paths_fit(void) {
    static const char *const tails[2] = {".srm.tmp", ".s9.thumb.tmp"};
    static const char *const what[2] = {"the battery save", "the save states"};
    static char path[2 * RT_PATH_MAX + 16]; /* a saves folder and a ROM name, each shorter than RT_PATH_MAX */
    int i;
    if (game_dir_arg && !set_game_dir(game_dir_arg)) {
        fprintf(stderr, "error: %s: the path is too long\n", game_dir_arg);
        return 0;
    }
    if (strlen(rom_path) >= RT_PATH_MAX) {
        fprintf(stderr, "error: %s: the path is too long\n", rom_path);
        return 0;
    }
    saves_prepare();
    for (i = 0; i < 2; i++) {
        if (!save_path(rom_path, tails[i], path, sizeof path)) snprintf(path, sizeof path, "%s", rom_path);
        if (path_too_long(path)) {
            fprintf(stderr, "error: %s: the path is too long: %s could not be written\n", path, what[i]);
            return 0;
        }
    }
    return 1;
}

/* ==== config.ini ==== */

static const char *const cfg_comments[4] = {
    "# Options of snes_play. Edit by hand or from the menu (F1); unknown lines are kept.",
    "# aspect: 4:3 | 8:7 | free     scaling: integer | fit     filter: nearest | bilinear | sharp",
    "# overscan: lines cut at the top and at the bottom (0-8)     scanlines: 0-100     volume: 0-100",
    "# p1.key.A = Space, Z  (SDL key names)     p1.pad.A = a  (SDL controller button names)",
};

/* The SDL name of a code, as config.ini keeps it. */
static const char *bind_name(int dev, int code) {
    const char *s = dev == BIND_KEY ? SDL_GetScancodeName((SDL_Scancode)code)
                                    : SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code);
    return s ? s : "";
}

/* The code of an SDL name; -1 when SDL knows none. */
static int bind_lookup(int dev, const char *name) {
    if (dev == BIND_KEY) {
        SDL_Scancode sc = SDL_GetScancodeFromName(name);
        return sc == SDL_SCANCODE_UNKNOWN ? -1 : (int)sc;
    }
    return (int)SDL_GameControllerGetButtonFromString(name);
}

static void bind_unknown(const char *key, const char *name) {
    fprintf(stderr, "warning: config: %s: ignoring the unknown name '%s'\n", key, name);
}

static void bind_defaults(void) {
    bind_defaults_into(binds, &nbinds, MAX_BINDS);
}

/* The key of a key-map line: "p%d.%s.%s". */
static void keymap_key(char *out, size_t n, int player, int dev, int b) {
    snprintf(out, n, "p%d.%s.%s", player + 1, dev == BIND_KEY ? "key" : "pad", btn_names[b]);
}

/* A key or value line that cannot be read stays in the file as it is;
   the run uses the default, and a change made in the menu is not saved. */
static void config_unreadable(const char *key) {
    if (ini_unreadable(&ini, key))
        fprintf(stderr, "warning: config: the line of %s cannot be read: it is kept as it is and not used\n", key);
}

/* The key-map lines over the defaults. */
static void bindings_load(void) {
    char key[32], value[INI_VALUE_MAX];
    int p, b, dev;
    for (p = 0; p < 2; p++)
        for (b = 0; b < 12; b++)
            for (dev = BIND_KEY; dev <= BIND_PAD; dev++) {
                keymap_key(key, sizeof key, p, dev, b);
                config_unreadable(key);
                if (ini_get(&ini, key, value, sizeof value) &&
                    keymap_apply(binds, &nbinds, MAX_BINDS, dev, p, 0x8000 >> b, key, value, bind_lookup,
                                 bind_unknown) > 0)
                    fprintf(stderr, "warning: config: %s: only the first %d names are used; the line is kept\n",
                            key, BIND_LINE_MAX);
            }
}

static void bind_silent(const char *key, const char *name) {
    (void)key;
    (void)name;
}

/* Whether the key-map line of the file names more than BIND_LINE_MAX
   known keys and still gives the bindings the table has for the player,
   device and button: then the save leaves the line as the user wrote it,
   the names past the limit with it. */
static int keymap_line_kept(const char *key, int dev, int player, int button, const char *now) {
    static Bind scratch[MAX_BINDS];
    char value[INI_VALUE_MAX], was[INI_VALUE_MAX];
    int n;
    if (!ini_get(&ini, key, value, sizeof value)) return 0;
    bind_defaults_into(scratch, &n, MAX_BINDS);
    if (!keymap_apply(scratch, &n, MAX_BINDS, dev, player, button, key, value, bind_lookup, bind_silent)) return 0;
    keymap_format(scratch, n, dev, player, button, bind_name, was);
    return !strcmp(was, now);
}

/* A value held by a run-time buffer of INI_VALUE_MAX bytes or fewer. */
static void ini_set_checked(const char *key, const char *value) {
    ini_set(&ini, key, value);
}

/* The .keys file of older versions, read once when config.ini is new:
   "KEY = BUTTON" lines become p1.key lines. The number of lines taken. */
static int keys_migrate(const char *path) {
    FILE *f = play_fopen_regular(path, "r");
    char line[200], lists[12][INI_VALUE_MAX], key[32];
    int have[12] = {0}, n = 0, b;
    if (!f) return 0;
    while (fgets(line, sizeof line, f)) {
        size_t k0, klen, v0, vlen;
        char *hash = strchr(line, '#'), name[INI_VALUE_MAX];
        line[strcspn(line, "\r\n")] = 0;
        if (hash) *hash = 0;
        b = -1;
        if (ini_split(line, &k0, &klen, &v0, &vlen))
            for (b = 11; b >= 0; b--)
                if (strlen(btn_names[b]) == vlen && !strncmp(line + v0, btn_names[b], vlen)) break;
        if (b < 0) {
            if (strchr(line, '=')) fprintf(stderr, "warning: %s: ignoring a line that is not KEY = BUTTON\n", path);
            continue;
        }
        snprintf(name, sizeof name, "%.*s", (int)klen, line + k0);
        if (!have[b]) {
            lists[b][0] = 0;
            have[b] = 1;
        }
        if (!keymap_append(lists[b], name)) continue;
        keymap_key(key, sizeof key, 0, BIND_KEY, b);
        ini_set_checked(key, lists[b]);
        n++;
    }
    fclose(f);
    return n;
}

static void st_notice(const char *text, const char *why); /* play_state.h */

/* Everything the player keeps into the lines, then the file. */
static void config_save(void) {
    char text[INI_VALUE_MAX], key[48];
    int i, n, p, b, dev;
    const GameOptDef *opts = gopt_defs(&n);
    if (!cfg_may_write || !cfg_path[0] || cfg_locked) return;
    for (i = 0; i < O_COUNT; i++) {
        opt_format(&opt_defs[i], cfg.file.v[i], text, sizeof text);
        ini_set_checked(opt_defs[i].key, text);
    }
    ini_set_checked("audio_device", cfg.file.audio_device);
    gopt_init();
    for (i = 0; i < n; i++) {
        snprintf(key, sizeof key, "game.%s", opts[i].key);
        ini_set_checked(key, gopt_file[i] >= 0 && gopt_file[i] < opts[i].n ? opts[i].names[gopt_file[i]] : "");
    }
    for (p = 0; p < 2; p++)
        for (b = 0; b < 12; b++)
            for (dev = BIND_KEY; dev <= BIND_PAD; dev++) {
                keymap_key(key, sizeof key, p, dev, b);
                keymap_format(binds, nbinds, dev, p, 0x8000 >> b, bind_name, text);
                if (!keymap_line_kept(key, dev, p, 0x8000 >> b, text)) ini_set_checked(key, text);
            }
    if (!ini_save(&ini, cfg_path)) {
        fprintf(stderr, "warning: cannot write %s\n", cfg_path);
        /* The player may not read standard error: the window says it too. */
        st_notice(tr("Settings not saved"), tr("config.ini cannot be written"));
    }
}

static void config_print(void) {
    int i;
    for (i = 0; i < ini.n; i++) {
        fwrite(ini.line[i], 1, ini.len[i], stdout);
        putchar('\n');
    }
}

/* The folder part of the ROM path (up to its last separator) and a file
   name; empty when that does not fit in n bytes. */
static void beside_rom(const char *rom, const char *name, char *out, size_t n) {
    size_t dir = (size_t)(path_name(rom) - rom);
    int len;
    len = snprintf(out, n, "%.*s%s", (int)dir, rom, name);
    if (len < 0 || (size_t)len >= n) out[0] = 0;
}

/* config.ini beside the ROM; empty when that is RT_PATH_MAX bytes or longer. */
static void config_place(const char *rom) {
    beside_rom(rom, "config.ini", cfg_path, sizeof cfg_path);
}

/* The game's options from their "game.%s" lines: one of the names,
   exactly. */
static void config_game_options(void) {
    char key[48], value[INI_VALUE_MAX];
    int i, k, n;
    const GameOptDef *opts = gopt_defs(&n);
    gopt_init();
    for (i = 0; i < n; i++) {
        snprintf(key, sizeof key, "game.%s", opts[i].key);
        if (!ini_get(&ini, key, value, sizeof value)) continue;
        for (k = 0; k < opts[i].n; k++)
            if (opts[i].names[k] && !strcmp(opts[i].names[k], value)) break;
        if (k == opts[i].n) {
            fprintf(stderr, "warning: config: invalid value '%s' for %s, using the default\n", value, key);
            continue;
        }
        /* The file's value; the run's too unless --game-opt chose. */
        gopt_file[i] = k;
        if (!(gopt_cli >> i & 1)) gopt_eff[i] = k;
    }
}

/* Reads config.ini (or starts a new one), applies the command line and
   builds the key map; a new file is written at once when it may be. */
static void config_load(const char *rom) {
    Settings file;
    char value[INI_VALUE_MAX], why[200], keys[RT_PATH_MAX];
    int i, v, state = INI_MISSING;
    settings_defaults(&file);
    config_place(rom);
    if (cfg_path[0]) state = ini_load(&ini, cfg_path, why, sizeof why);
    if (state == INI_UNREADABLE) {
        fprintf(stderr, "warning: cannot read %s: %s: using the defaults; the file is not written in this run\n",
                cfg_path, why);
        ini_free(&ini);
        cfg_locked = 1;
    } else if (state == INI_MISSING) {
        for (i = 0; i < 4; i++) ini_add(&ini, cfg_comments[i]);
        if (sibling_path(rom, ".keys", keys, sizeof keys) && keys_migrate(keys))
            fprintf(stderr, "config: imported %s\n", keys);
    }
    for (i = 0; i < O_COUNT; i++) {
        config_unreadable(opt_defs[i].key);
        if (!ini_get(&ini, opt_defs[i].key, value, sizeof value)) continue;
        if (opt_parse(&opt_defs[i], value, &v))
            file.v[i] = v;
        else
            fprintf(stderr, "warning: config: invalid value '%s' for %s, using the default\n", value,
                    opt_defs[i].key);
    }
    if (ini_get(&ini, "audio_device", value, sizeof value) && strlen(value) < sizeof file.audio_device)
        memcpy(file.audio_device, value, strlen(value) + 1);
    config_game_options();
    config_init(&cfg, &file);
    if (cli_fullscreen) config_override(&cfg, O_FULLSCREEN, 1);
    if (cli_scale) config_override(&cfg, O_SCALE, cli_scale);
    for (i = 0; i < O_COUNT; i++)
        if (cli_opt_set >> i & 1) config_override(&cfg, i, cli_opt[i]);
    bind_defaults();
    bindings_load();
#ifdef __ANDROID__
    config_override(&cfg, O_FULLSCREEN, 1);
#endif
    if (state == INI_MISSING) config_save();
}

/* The menu speaks Spanish while the game's option "language" is "es". */
static void menu_lang_sync(void) {
    int n, i, es = 0;
    const GameOptDef *opts = gopt_defs(&n);
    gopt_init();
    for (i = 0; i < n; i++)
        if (opts[i].key && !strcmp(opts[i].key, "language") && gopt_eff[i] >= 0 && gopt_eff[i] < opts[i].n &&
            opts[i].names[gopt_eff[i]] && !strcmp(opts[i].names[gopt_eff[i]], "es"))
            es = 1;
    if (es != ui_es) menu_msg[0] = 0;
    ui_es = es;
}

/* ==== the battery save ==== */

static int srm_write(FILE *f, void *ctx) {
    (void)ctx;
    return fwrite(sram, 1, sram_len, f) == sram_len;
}

/* The file at srm_path was refused for its size: before the first write it
   goes to "<path>.bak"; when that cannot be, nothing is written. */
static int srm_keep(void) {
    char bak[RT_PATH_MAX];
    int ok;
    srm_keep_old = 0;
    ok = snprintf(bak, sizeof bak, "%s.bak", srm_path) < (int)sizeof bak && !path_exists(bak);
#ifdef _WIN32
    ok = ok && MoveFileExA(srm_path, bak, 0);
#else
    ok = ok && rename(srm_path, bak) == 0;
#endif
    if (ok) {
        printf("sram: kept %s as %s\n", srm_path, bak);
        return 1;
    }
    fprintf(stderr, "warning: %s is kept: the battery save of this run is not written\n", srm_path);
    srm_blocked = 1;
    return 0;
}

/* Writes the battery save when SRAM changed. 1 when the file holds SRAM
   now (nothing to write included); 0 when there is no file for the run or
   it could not be written. */
static int srm_save(void) {
    int r;
    if (!srm_path[0] || srm_blocked) return 0;
    if (!memcmp(sram, sram_saved, sram_len)) return 1;
    if (srm_keep_old && !srm_keep()) return 0;
    r = replace_file(srm_path, "wb", srm_write, NULL);
    if (r == REPLACE_WRITE) {
        fprintf(stderr, "warning: cannot write %s.tmp\n", srm_path);
        return 0;
    }
    if (r == REPLACE_MOVE) {
        fprintf(stderr, "warning: cannot replace %s\n", srm_path);
        return 0;
    }
    memcpy(sram_saved, sram, sram_len);
    printf("sram: saved %s (%u bytes)\n", srm_path, (unsigned)sram_len);
    return 1;
}

/* Whether there is no battery save to write: the header declares no
   battery RAM and the game has stored nothing there. */
static int srm_none(void) {
    uint32_t i;
    if (rom[0x7FD8] != 0) return 0;
    for (i = 0; i < sram_len; i++)
        if (sram[i]) return 0;
    return 1;
}

static void srm_at_exit(void) {
    srm_save();
}

/* A battery save read whole into buf: 1 when it has the cartridge's size;
   0 after a warning when it has another size or cannot be read; -1 when
   there is none (or the file is refused). The file where the run writes
   is opened as it is (the caller has refused what is not a file there). */
static int srm_read(const char *path, uint8_t *buf, int written_here) {
    FILE *f = written_here ? fopen(path, "rb") : play_fopen_regular(path, "rb");
    long n = -1;
    if (!f) return -1;
    if (fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (n != (long)sram_len || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        fprintf(stderr, "warning: %s has %ld bytes, the cartridge SRAM has %u: ignoring it\n", path, n,
                (unsigned)sram_len);
        return 0;
    }
    if (fread(buf, 1, sram_len, f) != sram_len) {
        fclose(f);
        fprintf(stderr, "warning: cannot read %s\n", path);
        return 0;
    }
    fclose(f);
    return 1;
}

/* The battery save at start, from where the run writes it and from the
   other place (save_other_path): when both hold one and they differ, the
   newer loads (the one where the run writes when their times are equal,
   said as not older), and the run says so. A save that does not come from
   the saves folder it goes to is imported: the first check writes it
   there. A file of another size is ignored. */
static void srm_load(void) {
    static uint8_t bytes[2][sizeof sram_saved]; /* where the run writes; the other place */
    char other[RT_PATH_MAX];
    int here = -1, there = -1, differ, take_other, imported;
    sram_len = sram_mask + 1;
    if (!save_path(rom_path, ".srm", srm_path, sizeof srm_path)) {
        srm_path[0] = 0;
        return;
    }
    atexit(srm_at_exit);
    if (play_file_kind(srm_path) == PLAY_FILE_OTHER) {
        fprintf(stderr, "warning: %s is not a regular file: the battery save of this run is not written\n",
                srm_path);
        srm_blocked = 1;
    } else {
        here = srm_read(srm_path, bytes[0], 1);
        if (here == 0) srm_keep_old = 1;
    }
    if (save_other_path(rom_path, ".srm", other, sizeof other)) there = srm_read(other, bytes[1], 0);
    differ = here == 1 && there == 1 && memcmp(bytes[0], bytes[1], sram_len) != 0;
    take_other = there == 1 && (here != 1 || (differ && file_newer(other, srm_path)));
    if (differ)
        printf("sram: %s is %s than %s: loading it\n", take_other ? other : srm_path,
               take_other || file_newer(srm_path, other) ? "newer" : "not older", take_other ? srm_path : other);
    else if (take_other && !saves_read_only)
        printf("sram: importing %s\n", other);
    if (here != 1 && !take_other) return;
    memcpy(sram, bytes[take_other], sram_len);
    imported = take_other && !saves_read_only;
    if (!imported) memcpy(sram_saved, sram, sram_len);
    printf("sram: loaded %s\n", take_other && saves_read_only ? other : srm_path);
}

/* The window and its pictures; the save states with them. */
#include "play_view.h"

/* ==== sound ==== */

#define AUD_PRIME 4
#define AUD_REFILL 2
#define AUD_MAX_FRAMES 7
#define AUD_FRAME_SAMPLES 533
#define AUD_FRAME_BYTES (AUD_FRAME_SAMPLES * 4)

static SDL_AudioDeviceID adev;
static int16_t afr[4096 * 2];      /* this frame's samples, stereo */
static int nafr;
static int16_t aud_silence[AUD_FRAME_SAMPLES * 2 * AUD_PRIME];
static double aud_queue_sum;
static unsigned aud_frames, aud_dropped, aud_underruns;

static void queue_silence(int frames_n) {
    SDL_QueueAudio(adev, aud_silence, (Uint32)(AUD_FRAME_BYTES * frames_n));
}

static void open_audio(void) {
    SDL_AudioSpec want, have;
    const char *name = cfg.eff.audio_device;
    if (opt_mute || no_window) return;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "warning: no audio: %s\n", SDL_GetError());
        return;
    }
    SDL_zero(want);
    want.freq = 32000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
#ifdef __ANDROID__
    want.samples = 1024;
#else
    want.samples = 512;
#endif
    adev = name[0] ? SDL_OpenAudioDevice(name, 0, &want, &have, 0) : 0;
    if (!adev && name[0])
        fprintf(stderr, "warning: cannot open the audio device '%s' (%s): using the default one\n", name,
                SDL_GetError());
    if (!adev) adev = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (!adev) {
        fprintf(stderr, "warning: no audio: %s\n", SDL_GetError());
        return;
    }
    SDL_Log("audio: %s, %d Hz, %d channels, %d samples a buffer", SDL_GetCurrentAudioDriver(), have.freq,
            have.channels, have.samples);
    queue_silence(AUD_PRIME);
    SDL_PauseAudioDevice(adev, 0);
}

RT_MAY_BE_UNUSED static void close_audio(void) {
    if (adev) SDL_CloseAudioDevice(adev);
    adev = 0;
    nafr = 0;
}

/* Every sample of the DSP: to the WAV file at full volume, and scaled by
   the volume into this frame's buffer. */
static void play_audio(int16_t l, int16_t r) {
    int vol = cfg.eff.v[O_VOLUME];
    if (wav_file) wav_sample(l, r);
    if (!adev || nafr >= 4096) return;
    afr[nafr * 2] = (int16_t)(l * vol / 100);
    afr[nafr * 2 + 1] = (int16_t)(r * vol / 100);
    nafr++;
}

/* The frame's sound to the device's queue, kept short: emptied while the
   game does not run normally, silence put in front only when it ran
   dry. */
static void flush_audio(void) {
    Uint32 queued;
    if (!adev) return;
    queued = SDL_GetQueuedAudioSize(adev);
    aud_queue_sum += queued;
    aud_frames++;
    if (fast || paused || menu_open || slot_open || st_rewound) {
        SDL_ClearQueuedAudio(adev);
    } else if (queued < (Uint32)(AUD_MAX_FRAMES * AUD_FRAME_BYTES)) {
        if (!queued) {
            aud_underruns++;
            queue_silence(AUD_REFILL);
        }
        SDL_QueueAudio(adev, afr, (Uint32)nafr * 4);
    } else {
        aud_dropped++;
    }
    nafr = 0;
}

/* ==== input ==== */

static SDL_GameController *pads[2]; /* slot 0 is player 1 */

static int pad_slot_of(SDL_JoystickID id) {
    int i;
    for (i = 0; i < 2; i++)
        if (pads[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) return i;
    return -1;
}

/* Every game controller not open yet takes the first free slot; the
   first is player 1, the second player 2, others wait. */
static void open_controllers(void) {
    int i, n = SDL_NumJoysticks();
    for (i = 0; i < n; i++) {
        int slot;
        SDL_GameController *p;
        if (!SDL_IsGameController(i) || pad_slot_of(SDL_JoystickGetDeviceInstanceID(i)) >= 0) continue;
        for (slot = 0; slot < 2 && pads[slot]; slot++) {
        }
        if (slot == 2) return;
        p = SDL_GameControllerOpen(i);
        if (!p) continue;
        pads[slot] = p;
        printf("controller %d: %s\n", slot + 1, SDL_GameControllerName(p) ? SDL_GameControllerName(p) : "?");
        fflush(stdout);
    }
}

static void close_controller(SDL_JoystickID id) {
    int slot = pad_slot_of(id);
    if (slot < 0) return;
    SDL_GameControllerClose(pads[slot]);
    pads[slot] = NULL;
}

/* The keyboard of a player: opposite directions both down give
   neither. */
static uint16_t keyboard_pad(int player) {
    const Uint8 *keys = SDL_GetKeyboardState(NULL);
    uint16_t pad = 0;
    int i;
    for (i = 0; i < nbinds; i++)
        if (binds[i].dev == BIND_KEY && binds[i].player == player && binds[i].code < SDL_NUM_SCANCODES &&
            keys[binds[i].code])
            pad |= (uint16_t)binds[i].button;
    if ((pad & (PAD_LEFT | PAD_RIGHT)) == (PAD_LEFT | PAD_RIGHT)) pad &= (uint16_t) ~(PAD_LEFT | PAD_RIGHT);
    if ((pad & (PAD_UP | PAD_DOWN)) == (PAD_UP | PAD_DOWN)) pad &= (uint16_t) ~(PAD_UP | PAD_DOWN);
    return pad;
}

/* The controller of a player: its bound buttons and the left stick. */
static uint16_t controller_pad(int player) {
    SDL_GameController *p = pads[player];
    uint16_t pad = 0;
    int i, x, y;
    if (!p) return 0;
    for (i = 0; i < nbinds; i++)
        if (binds[i].dev == BIND_PAD && binds[i].player == player &&
            SDL_GameControllerGetButton(p, (SDL_GameControllerButton)binds[i].code))
            pad |= (uint16_t)binds[i].button;
    x = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
    y = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -16000) pad |= PAD_LEFT;
    if (x > 16000) pad |= PAD_RIGHT;
    if (y < -16000) pad |= PAD_UP;
    if (y > 16000) pad |= PAD_DOWN;
    return pad;
}

/* The game asks which input presses a button of player 1: the device used
   last first, the first binding of the button with a name. */
static int play_input_label(uint16_t mask, char *out, size_t n) {
    static const char *const pad_words[SDL_CONTROLLER_BUTTON_MAX] = {
        "A", "B", "X", "Y", "SELECT", NULL, "START", NULL, NULL, "L", "R", "UP", "DOWN", "LEFT", "RIGHT"};
    int order[2], k, i, kind = 0;
    const char *name = NULL;
    size_t j;
    if (touch_on && last_input_touch && n > 1) {
        const char *letter = mask == PAD_A ? "A" : mask == PAD_B ? "B" : mask == PAD_X ? "X" : mask == PAD_Y ? "Y" : NULL;
        if (letter) {
            snprintf(out, n, "%s", letter);
            return 1;
        }
    }
    order[0] = last_input_pad && pads[0] ? BIND_PAD : BIND_KEY;
    order[1] = order[0] == BIND_PAD ? BIND_KEY : BIND_PAD;
    for (k = 0; k < 2 && !name; k++) {
        if (order[k] == BIND_PAD && !pads[0]) continue;
        for (i = 0; i < nbinds && !name; i++) {
            const Bind *b = &binds[i];
            if (b->dev != order[k] || b->player != 0 || b->button != mask) continue;
            if (b->dev == BIND_KEY) {
                name = SDL_GetScancodeName((SDL_Scancode)b->code);
                if (name && !*name) name = NULL;
                kind = 1;
            } else if (b->code >= 0 && b->code < SDL_CONTROLLER_BUTTON_MAX && pad_words[b->code]) {
                SDL_GameControllerType t = SDL_GameControllerGetType(pads[0]);
                name = pad_words[b->code];
                kind = b->code <= SDL_CONTROLLER_BUTTON_Y &&
                               (t == SDL_CONTROLLER_TYPE_PS3 || t == SDL_CONTROLLER_TYPE_PS4 ||
                                t == SDL_CONTROLLER_TYPE_PS5)
                           ? 3
                           : 1;
            }
        }
    }
    if (!name || !n) return 0;
    for (j = 0; j + 1 < n && name[j]; j++) out[j] = (char)(name[j] >= 'a' && name[j] <= 'z' ? name[j] - 32 : name[j]);
    out[j] = 0;
    return kind;
}

/* The options menu and the phone menu. */
#include "play_menu.h"

/* ==== touch controls ==== */

/* The controls of play_touch.h in the window: fingers turned into pressed
   controls, polled once per pass over the events; the game's buttons; the
   menu and the slot picker driven by the plates and by taps; the state
   plates; the layout editor; the drawing over the picture (renderer path
   only: the shader's path draws no controls). */

static TouchCfg tcfg;                  /* the settings of touch.ini */
static char touch_path[RT_PATH_MAX];   /* touch.ini beside the ROM; empty: none */
static TFinger fingers[TOUCH_FINGERS];
static int touch_sel = -1;             /* the editor's chosen control, -1 none */
static int touch_drag = -1;            /* the finger slot dragging it, -1 none */
static float touch_grab_x, touch_grab_y; /* the finger's offset from the control's centre */
static TState touch_cur;               /* what the fingers hold at this poll */
static TState touch_latch;             /* what fingers pressed since the last poll, even if lifted */
static unsigned touch_prev;            /* controls | directions << 16 at the last poll */
static int touch_repeat;               /* polls a direction has been held without being fresh */
static SDL_Haptic *touch_haptic;
static SDL_Texture *ttex[T_COUNT][2];  /* each control up and down (the pad up only) */
static SDL_Texture *ttex_arm[4];       /* the pad's lit arms: up, down, left, right */
static SDL_Texture *ttex_bar[TBAR_COUNT];
static SDL_Renderer *ttex_ren;         /* the renderer they belong to */

static const int touch_dirs[4] = {TD_UP, TD_DOWN, TD_LEFT, TD_RIGHT};

/* The drawing area in pixels; 0 without one. */
static int touch_area(int *w, int *h) {
    *w = *h = 0;
    if (view.ren)
        SDL_GetRendererOutputSize(view.ren, w, h);
    else if (view.gl_on && win)
        SDL_GL_GetDrawableSize(win, w, h);
    return *w > 0 && *h > 0;
}

/* The layout of the window as it is now (landscape without one). */
static TLayout *touch_now(int *w, int *h) {
    if (!touch_area(w, h)) {
        *w = SCREEN_W;
        *h = SCREEN_H;
    }
    return touch_layout(&tcfg, *w, *h);
}

static void touch_save_cfg(void) {
    if (touch_on && touch_path[0] && cfg_may_write) touch_save(&tcfg, touch_path);
}

/* touch.ini beside the ROM. On the first run on this device (no file
   yet) the picture is made to fill the screen's width, once: the file is
   written at once, so later runs keep what the player chooses. */
static void touch_init(const char *rom) {
    beside_rom(rom, "touch.ini", touch_path, sizeof touch_path);
    touch_load(&tcfg, touch_path[0] ? touch_path : "");
    if (touch_path[0] && cfg_may_write && !path_exists(touch_path)) {
        config_user_set(&cfg, O_SCALING, SCALING_FIT);
        config_save();
        touch_save_cfg();
    }
    touch_shown = 1;
    last_input_touch = 1;
    if (no_window || SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0 || SDL_NumHaptics() < 1) return;
    touch_haptic = SDL_HapticOpen(0);
    if (touch_haptic && SDL_HapticRumbleInit(touch_haptic) != 0) {
        SDL_HapticClose(touch_haptic);
        touch_haptic = NULL;
    }
}

/* With the controls on, a window taller than wide and the picture not
   stretched: the picture's top at 8 % of the height, the room below for
   the controls. */
static void touch_place(Rect *r, int out_w, int out_h) {
    int y = out_h * 8 / 100;
    if (!touch_on || out_h <= out_w || cfg.eff.v[O_ASPECT] == ASPECT_FREE) return;
    if (y + r->h > out_h) y = out_h - r->h;
    r->y = y < 0 ? 0 : y;
}

/* Whether a window point is on a control that is there now. */
static int touch_on_control(int px, int py, int w, int h) {
    int id = touch_hit(&tcfg, touch_layout(&tcfg, w, h), w, h, px, py);
    return id >= 0 && (touch_extra || !touch_is_state(id));
}

/* The point of the menu's canvas under a window point: 0 on a control;
   -1, -1 outside the picture. */
static int menu_canvas_pt(int px, int py, int w, int h, int *cx, int *cy) {
    if (touch_on_control(px, py, w, h)) return 0;
    if (!view_canvas_pt(px, py, w, h, cx, cy)) *cx = *cy = -1;
    return 1;
}

/* The rows of the menu's page "Touch controls". */
static int touch_value(int row, char *out, size_t n, int *dim_l, int *dim_r) {
    *dim_l = *dim_r = 0;
    if (row == 0) {
        snprintf(out, n, "%d%%", tcfg.size);
        *dim_l = tcfg.size <= 50;
        *dim_r = tcfg.size >= 150;
    } else if (row == 1) {
        snprintf(out, n, "%d%%", tcfg.opacity);
        *dim_l = tcfg.opacity <= 10;
        *dim_r = tcfg.opacity >= 100;
    } else {
        snprintf(out, n, "%s", tcfg.haptic ? "On" : "Off");
    }
    return 1;
}

static void touch_menu_change(int row, int dir) {
    int w, h;
    TLayout *l = touch_now(&w, &h);
    if (row == 0) tcfg.size += 10 * (dir ? dir : 1);
    if (row == 1) tcfg.opacity += 10 * (dir ? dir : 1);
    if (row == 2) tcfg.haptic = !tcfg.haptic;
    if (row == 3 && !dir) {
        menu_close();
        touch_editing = 1;
        touch_sel = -1;
        touch_drag = -1;
    }
    if (row == 4 && !dir) touch_default_layout(l, l == &tcfg.land);
    touch_clamp(&tcfg);
}

/* What a finger slot alone presses. */
static TState touch_one(int i, int w, int h) {
    TFinger one[TOUCH_FINGERS];
    memset(one, 0, sizeof one);
    one[0] = fingers[i];
    return touch_state(&tcfg, touch_layout(&tcfg, w, h), one, w, h);
}

/* The editor: a finger down on the bar, or on a control to drag. */
static void touch_edit_down(int i, int w, int h) {
    TLayout *l = touch_layout(&tcfg, w, h);
    int px = (int)(fingers[i].x * w), py = (int)(fingers[i].y * h), b;
    for (b = 0; b < TBAR_COUNT; b++) {
        TRect r = touch_bar_rect(b, w, h);
        if (px < r.cx - r.w / 2 || px >= r.cx - r.w / 2 + r.w || py < r.cy - r.h / 2 || py >= r.cy - r.h / 2 + r.h)
            continue;
        if (b < 2 && touch_sel >= 0) l->c[touch_sel].s += b ? 0.1f : -0.1f;
        if (b == 2) {
            touch_default_layout(l, l == &tcfg.land);
            touch_sel = -1;
        }
        if (b == 3) touch_editing = 0;
        touch_clamp(&tcfg);
        touch_save_cfg();
        fingers[i].active = 0;
        return;
    }
    touch_sel = touch_hit(&tcfg, l, w, h, px, py);
    if (touch_sel < 0) return;
    touch_drag = i;
    touch_grab_x = fingers[i].x - l->c[touch_sel].x;
    touch_grab_y = fingers[i].y - l->c[touch_sel].y;
}

/* A finger down, moving or up (SDL's event type and finger). */
static void touch_finger(Uint32 type, const SDL_TouchFingerEvent *e) {
    int w, h, i, cx, cy;
    if (!touch_area(&w, &h)) return;
    /* The menu takes a finger that lands anywhere but on a control, and
       what that finger does after. */
    if (menu_open && !slot_open) {
        if (type == SDL_FINGERDOWN && !mm_down &&
            menu_canvas_pt((int)(e->x * w), (int)(e->y * h), w, h, &cx, &cy)) {
            mm_press(cx, cy);
            mm_fid = e->fingerId;
            return;
        }
        if (mm_dragging(e->fingerId)) {
            if (type == SDL_FINGERUP)
                mm_release(e->fingerId);
            else if (type == SDL_FINGERMOTION && menu_canvas_pt((int)(e->x * w), (int)(e->y * h), w, h, &cx, &cy))
                mm_drag_to(cy);
            return;
        }
    }
    for (i = 0; i < TOUCH_FINGERS && !(fingers[i].active && fingers[i].id == e->fingerId); i++) {
    }
    if (i == TOUCH_FINGERS && type == SDL_FINGERDOWN)
        for (i = 0; i < TOUCH_FINGERS && fingers[i].active; i++) {
        }
    if (i == TOUCH_FINGERS) return;
    if (type == SDL_FINGERDOWN) {
        fingers[i].active = 1;
        fingers[i].id = e->fingerId;
        touch_shown = 1;
        last_input_touch = 1;
    }
    fingers[i].x = e->x;
    fingers[i].y = e->y;
    /* The slot picker takes a finger that lands off the controls: on a
       cell it chooses, beside the picture it closes. */
    if (type == SDL_FINGERDOWN && slot_open && !touch_editing &&
        !touch_on_control((int)(e->x * w), (int)(e->y * h), w, h)) {
        slot_tap((int)(e->x * w), (int)(e->y * h), w, h);
        return;
    }
    if (type == SDL_FINGERDOWN) {
        if (!touch_editing) {
            TState one = touch_one(i, w, h);
            touch_latch.ctl |= one.ctl;
            touch_latch.dirs |= one.dirs;
        } else {
            touch_edit_down(i, w, h);
        }
    } else if (type == SDL_FINGERMOTION && touch_editing && touch_drag == i && touch_sel >= 0) {
        TCtl *c = &touch_layout(&tcfg, w, h)->c[touch_sel];
        c->x = fingers[i].x - touch_grab_x;
        c->y = fingers[i].y - touch_grab_y;
        touch_clamp(&tcfg);
    } else if (type == SDL_FINGERUP) {
        if (touch_drag == i) {
            touch_drag = -1;
            if (touch_editing) touch_save_cfg();
        }
        fingers[i].active = 0;
    }
}

/* The plates acting as a controller's buttons in the menu and the picker;
   MENU is B there. */
static void touch_navigate(unsigned fresh, void (*pad)(int)) {
    static const int dir_buttons[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                       SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    int i;
    for (i = 0; i < 4; i++)
        if (fresh >> 16 & (unsigned)touch_dirs[i]) pad(dir_buttons[i]);
    if (fresh & 1u << T_A) pad(SDL_CONTROLLER_BUTTON_A);
    if (fresh & (1u << T_B | 1u << T_MENU)) pad(SDL_CONTROLLER_BUTTON_B);
    if (fresh & 1u << T_L) pad(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    if (fresh & 1u << T_R) pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
}

/* Once per pass over the events. */
static void touch_poll(void) {
    int w, h;
    unsigned now, fresh;
    touch_extra = state_seen || touch_editing;
    memset(&touch_cur, 0, sizeof touch_cur);
    if (!touch_editing && touch_area(&w, &h))
        touch_cur = touch_state(&tcfg, touch_layout(&tcfg, w, h), fingers, w, h);
    touch_cur.ctl |= touch_latch.ctl;
    touch_cur.dirs |= touch_latch.dirs;
    memset(&touch_latch, 0, sizeof touch_latch);
    if (!touch_extra) touch_cur.ctl &= (1u << T_SAVE) - 1;
    now = touch_cur.ctl | (unsigned)touch_cur.dirs << 16;
    fresh = now & ~touch_prev;
    if (fresh && tcfg.haptic && touch_haptic) SDL_HapticRumblePlay(touch_haptic, 0.45f, 22);
    /* A direction held repeats after 14 polls, then every 5th. */
    if (fresh >> 16)
        touch_repeat = 0;
    else if (now >> 16 && ++touch_repeat >= 14 && (touch_repeat - 14) % 5 == 0)
        fresh |= now & 0xFFFF0000u;
    if (slot_open) {
        touch_navigate(fresh & ~(1u << T_MENU), slot_pad);
        if (fresh & (1u << T_SLOT | 1u << T_MENU)) slot_close();
    } else if (menu_open) {
        touch_navigate(fresh, menu_pad);
    } else if (fresh & 1u << T_MENU) {
        menu_open_now();
        menu_by_pad = 1;
    } else if (fresh & 1u << T_SAVE) {
        st_request(1);
    } else if (fresh & 1u << T_LOAD) {
        st_request(2);
    } else if (fresh & 1u << T_SLOT) {
        slot_open_now();
    }
    touch_prev = now;
}

/* The console buttons the fingers hold; opposite directions cancel. */
static uint16_t touch_pad(void) {
    static const uint16_t bits[T_SELECT + 1] = {0, PAD_A, PAD_B, PAD_X, PAD_Y, PAD_L, PAD_R, PAD_START, PAD_SELECT};
    uint16_t pad = 0;
    int id, d = touch_cur.dirs;
    if (menu_open || slot_open || touch_editing) return 0;
    for (id = T_A; id <= T_SELECT; id++)
        if (touch_cur.ctl & 1u << id) pad |= bits[id];
    if ((d & (TD_LEFT | TD_RIGHT)) != (TD_LEFT | TD_RIGHT)) pad |= d & TD_LEFT ? PAD_LEFT : d & TD_RIGHT ? PAD_RIGHT : 0;
    if ((d & (TD_UP | TD_DOWN)) != (TD_UP | TD_DOWN)) pad |= d & TD_UP ? PAD_UP : d & TD_DOWN ? PAD_DOWN : 0;
    return pad;
}

static int touch_rewind(void) {
    return touch_extra && (touch_cur.ctl & 1u << T_REWIND) != 0;
}

/* ---- drawing ---- */

static SDL_Texture *touch_texture(TImg m) {
    SDL_Texture *t = NULL;
    if (m.px) t = SDL_CreateTexture(view.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, m.w, m.h);
    if (t) {
        SDL_UpdateTexture(t, NULL, m.px, m.w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    timg_free(&m);
    return t;
}

/* The textures go with their renderer: forgotten (destroyed first when it
   is still there). */
static void touch_drop_textures(int destroy) {
    SDL_Texture **all[T_COUNT * 2 + 4 + TBAR_COUNT];
    int i, n = 0;
    for (i = 0; i < T_COUNT; i++) {
        all[n++] = &ttex[i][0];
        all[n++] = &ttex[i][1];
    }
    for (i = 0; i < 4; i++) all[n++] = &ttex_arm[i];
    for (i = 0; i < TBAR_COUNT; i++) all[n++] = &ttex_bar[i];
    for (i = 0; i < n; i++) {
        if (destroy && *all[i]) SDL_DestroyTexture(*all[i]);
        *all[i] = NULL;
    }
    ttex_ren = NULL;
}

static void touch_forget_textures(void) {
    touch_drop_textures(1);
}

static void touch_make_textures(void) {
    int i;
    for (i = 0; i < T_COUNT; i++) {
        ttex[i][0] = touch_texture(touch_sprite(i, 0));
        if (i != T_DPAD) ttex[i][1] = touch_texture(touch_sprite(i, 1));
    }
    for (i = 0; i < 4; i++) ttex_arm[i] = touch_texture(touch_sprite(T_DPAD, touch_dirs[i]));
    for (i = 0; i < TBAR_COUNT; i++) ttex_bar[i] = touch_texture(touch_bar_sprite(i));
    ttex_ren = view.ren;
}

static void touch_blit(SDL_Texture *t, TRect r, int alpha) {
    SDL_Rect d;
    if (!t) return;
    d.x = r.cx - r.w / 2;
    d.y = r.cy - r.h / 2;
    d.w = r.w;
    d.h = r.h;
    SDL_SetTextureAlphaMod(t, (Uint8)alpha);
    SDL_RenderCopy(view.ren, t, NULL, &d);
}

/* Over the picture, on the renderer path. A renderer of its own (the
   present shot's) gets textures for this drawing only. */
static void touch_draw(void) {
    int w, h, id, i, alpha = tcfg.opacity * 255 / 100, own;
    TLayout *l;
    if (!touch_on || (!touch_shown && !touch_editing) || !view.ren || !win || !touch_area(&w, &h)) return;
    own = view.ren != SDL_GetRenderer(win);
    if (own || ttex_ren != view.ren) {
        if (ttex_ren) touch_drop_textures(1);
        touch_make_textures();
    }
    l = touch_layout(&tcfg, w, h);
    for (id = 0; id < T_COUNT; id++) {
        TRect r = touch_rect(&tcfg, l, id, w, h);
        if (touch_is_state(id) && !touch_extra) continue;
        touch_blit(ttex[id][id != T_DPAD && touch_cur.ctl & 1u << id ? 1 : 0], r, alpha);
        for (i = 0; id == T_DPAD && i < 4; i++)
            if (touch_cur.dirs & touch_dirs[i]) touch_blit(ttex_arm[i], r, alpha);
        if (touch_editing && id == touch_sel) {
            SDL_SetRenderDrawColor(view.ren, 0xF8, 0xD8, 0x60, 255);
            for (i = 6; i <= 8; i++) {
                SDL_Rect f;
                f.x = r.cx - r.w / 2 - i;
                f.y = r.cy - r.h / 2 - i;
                f.w = r.w + 2 * i;
                f.h = r.h + 2 * i;
                SDL_RenderDrawRect(view.ren, &f);
            }
        }
    }
    for (i = 0; touch_editing && i < TBAR_COUNT; i++) touch_blit(ttex_bar[i], touch_bar_rect(i, w, h), 255);
    if (own) touch_drop_textures(1);
}

/* ==== events ==== */

/* A key for the picker, the menu, or one of the keys that open them; 0
   when it is none of theirs (a hot key, then). */
static int ui_key(int sc) {
    if (slot_open)
        slot_key(sc);
    else if (menu_open)
        menu_key(sc);
    else if (sc == SDL_SCANCODE_F6)
        slot_open_now();
    else if (sc == SDL_SCANCODE_F1 || sc == SDL_SCANCODE_ESCAPE)
        menu_open_now();
    else
        return 0;
    return 1;
}

static void hot_key(int sc) {
    switch (sc) {
    case SDL_SCANCODE_P: paused = !paused; break;
    case SDL_SCANCODE_F2: ff_toggle = !ff_toggle; break;
    case SDL_SCANCODE_F10: save_picture(); break;
    case SDL_SCANCODE_F5: st_request(1); break;
    case SDL_SCANCODE_F7: st_request(2); break;
    case SDL_SCANCODE_F3: st_change_slot(-1); break;
    case SDL_SCANCODE_F4: st_change_slot(1); break;
    case SDL_SCANCODE_F11:
        set_fullscreen(!fullscreen);
        config_user_set(&cfg, O_FULLSCREEN, fullscreen);
        config_save();
        break;
    default: break;
    }
}

/* Ctrl+C, or a request to end (SIGTERM, which the port passes on to its
   game), is the player's own quit: at the next frame the run stops as when
   the window is closed (the battery save and config.ini written), and the
   process then ends by that signal, as shells report it (130, 143). A
   signal that the player was started ignoring stays ignored. The port's
   game also gets SIGTERM when the port dies, and the port's end of its
   standard output is closed then: from the quit on, a write there fails
   rather than ending the run before its saves are written. */
static volatile sig_atomic_t quit_signal;

static void quit_on_signal(int sig) {
    signal(sig, quit_on_signal); /* some systems reset the handler as it runs */
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    quit_signal = sig;
}

static void quit_by_signal_at_exit(void) {
    int sig = quit_signal;
    if (!sig) return;
    fflush(NULL);
#ifdef _WIN32
    _exit(128 + sig);
#else
    signal(sig, SIG_DFL);
    raise(sig);
#endif
}

/* Before any other atexit function, so that this one runs after them all. */
static void quit_signals_catch(void) {
    static const int sigs[] = {SIGINT, SIGTERM};
    size_t i;
    atexit(quit_by_signal_at_exit);
    for (i = 0; i < sizeof sigs / sizeof sigs[0]; i++)
        if (signal(sigs[i], quit_on_signal) == SIG_IGN) signal(sigs[i], SIG_IGN);
}

static void quit_if_signalled(void) {
    if (quit_signal) stop(0, "interrupted");
}

static void handle_events(void) {
    SDL_Event ev;
    quit_if_signalled();
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT: stop(0, "window closed"); break;
        case SDL_CONTROLLERDEVICEADDED: open_controllers(); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close_controller(ev.cdevice.which);
            open_controllers();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            srm_save();
            touch_save_cfg();
            break;
        case SDL_APP_DIDENTERFOREGROUND: t_next = SDL_GetPerformanceCounter(); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            if (touch_on) touch_finger(ev.type, &ev.tfinger);
            break;
        case SDL_CONTROLLERBUTTONDOWN: {
            SDL_GameController *p = SDL_GameControllerFromInstanceID(ev.cbutton.which);
            int b = ev.cbutton.button;
            last_input_pad = 1;
            last_input_touch = 0;
            touch_shown = 0;
            if ((b == SDL_CONTROLLER_BUTTON_LEFTSTICK || b == SDL_CONTROLLER_BUTTON_RIGHTSTICK) && !menu_open &&
                !slot_open) {
                if (p && SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_LEFTSTICK) &&
                    SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_RIGHTSTICK))
                    menu_open_now();
                break;
            }
            if (slot_open)
                slot_pad(b);
            else if (menu_open)
                menu_pad(b);
            break;
        }
        case SDL_KEYDOWN: {
            int sc = ev.key.keysym.scancode;
            last_input_pad = 0;
            last_input_touch = 0;
            if (ev.key.repeat) break;
#ifdef __ANDROID__
            if (sc == SDL_SCANCODE_AC_BACK) sc = SDL_SCANCODE_ESCAPE;
#endif
            if (!ui_key(sc)) hot_key(sc);
            break;
        }
        default: break;
        }
    }
    if (touch_on) touch_poll();
}

/* ==== the frame ==== */

static void note_work(Uint64 t_pace) {
    double total = (double)(t_pace - t_wait_end) * 1000.0 / (double)perf_freq;
    double tail = (double)(t_pace - t_tail_start) * 1000.0 / (double)perf_freq - frame_present_ms;
    work_total[work_n] = total;
    work_pres[work_n] = frame_present_ms;
    work_tail[work_n] = tail;
    work_emu[work_n] = total - tail - frame_present_ms;
    present_ms += frame_present_ms;
    if (++work_n == 600) {
        static const char *const names[4] = {"total", "emu", "tail", "pres"};
        double *sets[4];
        int s, i, j;
        sets[0] = work_total;
        sets[1] = work_emu;
        sets[2] = work_tail;
        sets[3] = work_pres;
        printf("work: %u frames (vsync %d)\n", paced_frames + 1, cfg.eff.v[O_VSYNC]);
        for (s = 0; s < 4; s++) {
            double *a = sets[s];
            for (i = 1; i < 600; i++) {
                double v = a[i];
                for (j = i; j > 0 && a[j - 1] > v; j--) a[j] = a[j - 1];
                a[j] = v;
            }
            printf("  %-5s p50 %5.2f  p99 %5.2f  max %5.2f ms\n", names[s], a[300], a[594], a[599]);
        }
        fflush(stdout);
        work_n = 0;
    }
}

/* Waits for the frame's time at 60.0988 frames a second; a frame more
   than three periods late resynchronises instead of catching up. */
static void pace(void) {
    Uint64 period = (Uint64)((double)perf_freq / 60.0988), now = SDL_GetPerformanceCounter();
    int k;
    if (opt_stats) note_work(now);
    paced_frames++;
    if (opt_unpaced) {
        t_next = now;
        t_wait_end = now;
        return;
    }
    if (fast) {
        k = ff_factor(cfg.eff.v[O_FFSPEED]);
        if (!k) {
            t_next = now;
            t_wait_end = now;
            return;
        }
        period /= (Uint64)k;
    }
    t_next += period;
    if (now > t_next) late_frames++;
    if (now > t_next && now - t_next > 3 * period) {
        if (opt_stats)
            printf("stall: frame %u, %.0f ms late\n", (unsigned)frames,
                   (double)(now - t_next) * 1000.0 / (double)perf_freq);
        t_next = now;
        resyncs++;
        t_wait_end = now;
        return;
    }
    for (;;) {
        Uint64 t = SDL_GetPerformanceCounter();
        Uint64 left_ms;
        if (t >= t_next) break;
        left_ms = (t_next - t) * 1000 / perf_freq;
        if (left_ms > 2) SDL_Delay((Uint32)(left_ms - 1));
    }
    t_wait_end = SDL_GetPerformanceCounter();
    wait_ms += (double)(t_wait_end - now) * 1000.0 / (double)perf_freq;
}

static void stats_print(void) {
    double ms = ms_since(t_start);
    unsigned n = paced_frames ? paced_frames : 1;
    printf("stats: %u frames in %.0f ms (%.2f fps); present %.2f ms/frame, waiting %.2f ms/frame, %u late frames, "
           "%u resyncs\n",
           paced_frames, ms, ms > 0 ? paced_frames * 1000.0 / ms : 0.0, present_ms / n, wait_ms / n, late_frames,
           resyncs);
    if (adev)
        printf("audio: queue %.1f frames on average, %u frames dropped, %u underruns\n",
               aud_frames ? aud_queue_sum / aud_frames / 4 / AUD_FRAME_SAMPLES : 0.0, aud_dropped, aud_underruns);
}

/* --menu-shot and --slot-shot: the canvas as PNG and its hash. A shot
   that cannot be made fails the run, as a screenshot does. */
static void menu_shot(void) {
    const char *path = slot_shot_path ? slot_shot_path : menu_shot_path;
    if (slot_shot_path && !slot_open) {
        slot_open_now();
        if (!slot_open) {
            fprintf(stderr, "error: slot-shot: Save states are not available in this game\n");
            rt_output_failed = 1;
            return;
        }
    }
    if (slot_open) {
        overlay_compose(slot_draw);
    } else {
        if (!menu_open) {
            /* The phone menu: its main page (0, the default), or the page
               that holds that tab's options. */
            static const int pages[5] = {MM_MAIN, MM_SOUND, MM_PAD, MM_SESSION, MM_TOUCH};
            menu_open_now();
            if (touch_on)
                mm_page = pages[menu_page];
            else
                menu_tab = menu_page;
        }
        overlay_compose(menu_draw);
    }
    if (!write_png(path, fb_menu, SCREEN_W, SCREEN_H)) {
        fprintf(stderr, "error: cannot write %s\n", path);
        rt_output_failed = 1;
        return;
    }
    printf("menu-shot: %08x\n", (unsigned)fnv1a(fb_menu, sizeof fb_menu));
}

/* Whether the game waits: paused, the layout being edited, or the menu or
   the slot picker open, except in a scripted run (menu keys or shots),
   whose entries replay one a frame as without a window. */
static int holding(void) {
    return paused || touch_editing || ((menu_open || slot_open) && !scripted_menu());
}

/* Fast forward does not wait for the display: vsync is off while it
   lasts, and the option's setting comes back when it ends. */
static void ff_vsync(int on) {
    if (on == ff_vsync_off) return;
    ff_vsync_off = on;
    if (cfg.eff.v[O_VSYNC]) vsync_apply();
}

/* ==== the emulation thread ==== */

/* The processors it runs on (SNES_PERF). */
#include "play_perf.h"

#ifdef SNES_RT_THREAD_CONTEXTS
/* The core's call on the thread that hands the run to another context's:
   the OpenGL context that is current here (the shader's, or the one of
   SDL's OpenGL renderer) is let go, so that the next thread can take it. */
static void play_ctx_release(void) {
    if (win && SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(win, NULL);
}
#endif

/* At each frame: a thread that runs the game for the first time since
   another did gets the emulation thread's processors, and the shader's
   OpenGL context (SDL's renderer takes its own). */
static void emulation_thread(void) {
    SDL_threadID me = SDL_ThreadID();
    if (me == perf_thread) return;
    perf_thread = me;
    if (perf_pinned) perf_apply(&perf_set);
    if (glctx) SDL_GL_MakeCurrent(win, glctx);
}

/* The core's frame hook, right after each complete picture. */
static void play_frame(void) {
    static int shots_done;
    int wish, idle;
    emulation_thread();
    if (perf_freq) {
        t_tail_start = SDL_GetPerformanceCounter();
        frame_present_ms = 0;
    }
    if (frames % 60 == 0) srm_save();
    fps_tick();
    wish = play_state_script() || (!no_window && SDL_GetKeyboardState(NULL)[SDL_SCANCODE_BACKSPACE]) ||
           (touch_on && !menu_open && !slot_open && !touch_editing && touch_rewind());
    idle = (!no_window && paused) || menu_open || slot_open || touch_editing;
    play_state_tick(wish, idle);
    if (st_toast_left > 0) st_toast_left--;
    if (menu_open && scripted_menu()) menu_tick++;
    if (menu_keys_at < menu_keys_n && frames >= 3) {
        const MenuEntry *m = &menu_keys[menu_keys_at++];
        if (m->tap)
            menu_tap_canvas(m->x, m->y);
        else
            ui_key(m->scancode);
    }
    if (frames + 1 >= max_frames && !shots_done) {
        shots_done = 1;
        if (menu_shot_path || slot_shot_path) menu_shot();
        if (present_shot_path) present_shot();
    }
    if (no_window) {
        quit_if_signalled();
        live_pad = held;
        live_pad2 = 0;
        return;
    }
    present(shown_frame());
    handle_events();
    fast = ff_toggle || SDL_GetKeyboardState(NULL)[SDL_SCANCODE_TAB];
    ff_vsync(fast);
    flush_audio();
    if (holding()) {
        while (holding()) {
            SDL_Delay(20);
            handle_events();
            present(shown_frame());
            t_next = SDL_GetPerformanceCounter();
        }
        if (adev) queue_silence(AUD_PRIME);
    }
    live_pad = (uint16_t)(keyboard_pad(0) | controller_pad(0) | held | (touch_on ? touch_pad() : 0));
    live_pad2 = (uint16_t)(keyboard_pad(1) | controller_pad(1));
    pace();
}

/* ==== the command line ==== */

static int usage(const char *self) {
    fprintf(stderr,
            "usage: %s [<rom>] [--scale N] [--fullscreen] [--no-window] [--frames N] [--screenshot FILE]\n"
            "       [--wav FILE] [--frame-blocks N] [--hold BUTTONS]... [--press BUTTONS@A-B]... [--poke ADDR=BYTES@N]... "
            "[--touch]\n"
            "       [--opt KEY=VALUE]... [--game-opt KEY=NUMBER]... [--game-dir DIR] [--saves-dir DIR] "
            "[--present-shot FILE --present-size WxH] [--menu-keys NAME,...] [--menu-shot FILE] [--menu-page N] "
            "[--print-config]\n"
            "       [--state-script save@N,load@N,slot+@N,rewind@A-B,...]\n",
            self);
    return 2;
}

/* A decimal count; 0 when the text is not a number. */
static uint32_t count_of(const char *v) {
    const char *end;
    uint32_t n;
    return parse_dec(v, &end, &n) && !*end ? n : 0;
}

/* --opt KEY=VALUE: a key of the options table, spelled exactly. */
static int parse_opt(const char *arg) {
    const char *eq = strchr(arg, '=');
    int i, v;
    if (!eq) return 0;
    for (i = 0; i < O_COUNT; i++)
        if (strlen(opt_defs[i].key) == (size_t)(eq - arg) && !strncmp(arg, opt_defs[i].key, (size_t)(eq - arg)))
            break;
    if (i == O_COUNT || !opt_parse(&opt_defs[i], eq + 1, &v)) return 0;
    cli_opt[i] = v;
    cli_opt_set |= 1u << i;
    return 1;
}

/* --hold BUTTONS: names of joy_name joined by '+'. */
static int parse_hold(const char *arg) {
    const char *p = arg;
    if (strlen(arg) >= 128) return 0;
    for (;;) {
        const char *q = strchr(p, '+');
        size_t len = q ? (size_t)(q - p) : strlen(p);
        int i;
        for (i = 0; i < JOY_NAMES; i++)
            if (strlen(joy_name[i]) == len && !strncmp(p, joy_name[i], len)) break;
        if (i == JOY_NAMES) return 0;
        held |= (uint16_t)(0x8000 >> i);
        if (!q) return 1;
        p = q + 1;
    }
}

/* --present-size WxH, each 1 to 4096. */
static int parse_size(const char *arg) {
    const char *end;
    uint32_t w, h;
    if (!parse_dec(arg, &end, &w) || *end != 'x' || !parse_dec(end + 1, &end, &h) || *end) return 0;
    if (w < 1 || w > 4096 || h < 1 || h > 4096) return 0;
    present_w = (int)w;
    present_h = (int)h;
    return 1;
}

/* --menu-keys LIST: SDL key names or tap@X:Y, trimmed, at most 64. */
static int parse_menu_keys(const char *arg) {
    const char *p = arg;
    for (;;) {
        const char *comma = strchr(p, ','), *e = comma ? comma : p + strlen(p);
        char name[64];
        size_t len;
        MenuEntry *m;
        while (p < e && cfg_blank(*p)) p++;
        while (e > p && cfg_blank(e[-1])) e--;
        len = (size_t)(e - p);
        if (menu_keys_n == MENU_KEYS_MAX || len >= sizeof name) return 0;
        memcpy(name, p, len);
        name[len] = 0;
        m = &menu_keys[menu_keys_n];
        if (!strncmp(name, "tap@", 4)) {
            /* A point of the menu's picture; -1, -1 stands for a tap
               outside the picture. */
            const char *q = name + 4;
            uint32_t x, y;
            int nx = *q == '-', ny;
            if (!parse_dec(q + nx, &q, &x) || *q != ':') return 0;
            ny = q[1] == '-';
            if (!parse_dec(q + 1 + ny, &q, &y) || *q || x > 100000 || y > 100000) return 0;
            m->tap = 1;
            m->x = nx ? -(int)x : (int)x;
            m->y = ny ? -(int)y : (int)y;
        } else {
            m->tap = 0;
            m->scancode = (int)SDL_GetScancodeFromName(name);
            if (m->scancode == SDL_SCANCODE_UNKNOWN) return 0;
        }
        menu_keys_n++;
        if (!comma) return 1;
        p = comma + 1;
    }
}

/* Reads the command line; 0 on a usage error. */
static int read_args(int argc, char **argv) {
    int i;
    for (i = 1; i < argc; i++) {
        const char *a = argv[i], *v = i + 1 < argc ? argv[i + 1] : NULL;
        if (a[0] != '-') {
            if (rom_path) return 0;
            rom_path = a;
            continue;
        }
        if (!strcmp(a, "--fullscreen")) cli_fullscreen = 1;
        else if (!strcmp(a, "--no-window")) no_window = 1;
        else if (!strcmp(a, "--mute")) opt_mute = 1;
        else if (!strcmp(a, "--stats")) opt_stats = 1;
        else if (!strcmp(a, "--unpaced")) opt_unpaced = 1;
        else if (!strcmp(a, "--print-keys")) opt_print_keys = 1;
        else if (!strcmp(a, "--print-config")) opt_print_config = 1;
        else if (!strcmp(a, "--touch")) touch_on = 1;
        else if (!strcmp(a, "--hash-wram")) opt_hash_wram = 1;
        else {
            if (!v) return 0;
            i++;
            if (!strcmp(a, "--frames")) {
                if (!(max_frames = count_of(v))) return 0;
            } else if (!strcmp(a, "--frame-blocks")) {
                if (!(frame_len = count_of(v))) return 0;
            } else if (!strcmp(a, "--scale")) {
                if ((cli_scale = atoi(v)) < 1) return 0;
            } else if (!strcmp(a, "--menu-page")) {
                uint32_t n = count_of(v);
                /* 4, the touch controls' page, once --touch is given. */
                if ((!n && strcmp(v, "0")) || n > (uint32_t)(touch_on ? 4 : 3)) return 0;
                menu_page = (int)n;
            } else if (!strcmp(a, "--screenshot")) {
                shot_path = v;
            } else if (!strcmp(a, "--wav")) {
                wav_arg = v;
            } else if (!strcmp(a, "--saves-dir")) {
                if (strlen(v) >= sizeof saves_dir)
                    fprintf(stderr, "warning: %s: the path is too long: the saves stay next to the ROM\n", v);
                else
                    snprintf(saves_dir, sizeof saves_dir, "%s", v);
            } else if (!strcmp(a, "--game-dir")) {
                game_dir_arg = v;
            } else if (!strcmp(a, "--present-shot")) {
                present_shot_path = v;
            } else if (!strcmp(a, "--menu-shot")) {
                menu_shot_path = v;
            } else if (!strcmp(a, "--slot-shot")) {
                slot_shot_path = v;
            } else if (!((!strcmp(a, "--opt") && parse_opt(v)) || (!strcmp(a, "--hold") && parse_hold(v)) ||
                         (!strcmp(a, "--press") && parse_press(v)) || (!strcmp(a, "--poke") && parse_poke(v)) ||
                         (!strcmp(a, "--game-opt") && parse_game_opt(v)) ||
                         (!strcmp(a, "--present-size") && parse_size(v)) ||
                         (!strcmp(a, "--menu-keys") && parse_menu_keys(v)) ||
                         (!strcmp(a, "--state-script") && parse_state_keys(v)))) {
                return 0;
            }
        }
    }
    return 1;
}

#if defined(_WIN32) && !defined(__TINYC__)
/* The common file dialog, looked up at run time: neither build_play.bat
   nor the port links comdlg32. */
static const char *ask_rom(void) {
    static char path[1024];
    typedef BOOL(WINAPI * OpenFn)(LPOPENFILENAMEA);
    HMODULE dll = LoadLibraryA("comdlg32.dll");
    OpenFn open_fn = dll ? (OpenFn)(void (*)(void))GetProcAddress(dll, "GetOpenFileNameA") : NULL;
    OPENFILENAMEA ofn;
    if (!open_fn) return NULL;
    memset(&ofn, 0, sizeof ofn);
    path[0] = 0;
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "SNES ROM (*.sfc;*.smc)\0*.sfc;*.smc\0All files\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Select a SNES ROM";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    return open_fn(&ofn) ? path : NULL;
}
#endif

static int play_main(int argc, char **argv) {
    const char *self = argc > 0 ? argv[0] : "snes_play";
    int i;
    quit_signals_catch();
    max_frames = 0xFFFFFFFFu;
    if (!read_args(argc, argv)) return usage(self);
#if defined(_WIN32) && !defined(__TINYC__)
    if (!rom_path && !no_window && !opt_print_keys) rom_path = ask_rom();
#endif
    if (!rom_path) return usage(self);
#ifdef __ANDROID__
    touch_on = 1;
#endif
    if (!load_rom(rom_path)) return 2;
    if (!paths_fit()) return 2;
    if (wav_arg && !wav_open(wav_arg)) return 2;
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight Portrait");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    cfg_may_write = !no_window || menu_keys_n > 0;
    config_load(rom_path);
    menu_lang_sync();
    ppu_set_wide(cfg.eff.v[O_WIDE]);
    audio_music_vol = cfg.eff.v[O_MUSIC_VOLUME];
    audio_sfx_vol = cfg.eff.v[O_SFX_VOLUME];
    srm_load();
    play_state_init(rom_path);
    st_echo = no_window;
    if (opt_hash_wram) atexit(st_print_hash);
    if (opt_print_keys) {
        for (i = 0; i < nbinds; i++)
            if (binds[i].dev == BIND_KEY && binds[i].player == 0)
                printf("%s = %s\n", bind_name(BIND_KEY, binds[i].code), button_name(binds[i].button));
        exit(0);
    }
    if (opt_print_config) atexit(config_print);
    if (!no_window) {
        if (!open_window()) return 2;
        if (opt_stats) atexit(stats_print);
    }
    if (touch_on) touch_init(rom_path);
    if (!no_window) {
        if (!opt_stats && !shot_path) quiet_exit = 1;
        open_controllers();
        open_audio();
        audio_hook = play_audio;
        t_next = t_wait_end = SDL_GetPerformanceCounter();
    }
    frame_hook = play_frame;
    input_label_hook = play_input_label;
#ifdef SNES_RT_THREAD_CONTEXTS
    snes_rt_ctx_release = play_ctx_release;
#endif
    perf_start();
    run_rom();
    return 0;
}

#ifdef SNES_RT_LIBRARY
/* The host has called snes_rt_module_init first. */
int snes_play_main(int argc, char **argv) {
    return play_main(argc, argv);
}
#else
int main(int argc, char **argv) {
    SDL_SetMainReady();
    return play_main(argc, argv);
}
#endif
