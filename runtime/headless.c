/* snes_headless.c: the runtime without a window, sound device or input
   devices. It runs a game for a number of frames and ends with an exit
   code and a report, so that whoever prepares a game's profile sees where
   the generated code stops, what the game reads from the hardware, what it
   writes to chosen WRAM bytes, what the picture and the sound were and how
   long each frame took.

   Neither the port nor build_play.bat builds it; build it by hand in the
   folder that codegen --all wrote, with the generated C and the game's C:
     cc -std=c11 -O1 -DSNES_RT_TICK [-DSNES_RT_CHECKS] -I. [-Igame]
        snes_headless.c snes_entry.c rom_??.c [the .c files of game] -o snes_headless
   The ROM is read from its file at run time.

   Exit codes: 0 when the frames are reached; 2 for a bad command line, a
   ROM that cannot be read or an output file that cannot be written (each
   is tried before the first frame, and a write that fails at the end, a
   full disk, gives 2 as well); else the stop code of the run. */
#include "snes_core.inc"

#include <time.h>
#ifndef TIME_UTC
#ifndef _WIN32
#include <sys/time.h>
#endif
#endif

/* There is no window. */
void snes_set_window_icon(const unsigned *argb, int w, int h) {
    (void)argb;
    (void)w;
    (void)h;
}

/* ==== frame times ==== */

static FILE *times_file;
static const char *times_path;
static int times_failed;
static double times_mark;

/* Microseconds of the wall clock. C11's timespec_get where the C library
   has it; TinyCC's and MinGW's default (msvcrt) libraries do not. */
static double now_us(void) {
#ifdef TIME_UTC
    struct timespec t;
    if (!timespec_get(&t, TIME_UTC)) return 0;
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
#elif defined(_WIN32)
    LARGE_INTEGER f, n;
    if (!QueryPerformanceFrequency(&f) || !QueryPerformanceCounter(&n)) return 0;
    return (double)n.QuadPart * 1e6 / (double)f.QuadPart;
#else
    struct timeval t;
    gettimeofday(&t, NULL);
    return (double)t.tv_sec * 1e6 + (double)t.tv_usec;
#endif
}

/* The frame hook: the time since the previous mark, one line a frame. */
static void frame_timer(void) {
    double t = now_us();
    if (fprintf(times_file, "%.0f\n", t - times_mark) < 0) times_failed = 1;
    times_mark = t;
}

/* At the end of the run. A file that could not be written whole (a full
   disk may show itself only at the close) is reported and fails the run,
   not left short in silence. */
static void times_close(void) {
    if (!times_file) return;
    if (fclose(times_file) != 0 || times_failed) {
        fprintf(stderr, "error: cannot write %s\n", times_path);
        rt_output_failed = 1;
    }
    times_file = NULL;
}

/* The outputs still open when the run stops. */
static void outputs_close(void) {
    times_close();
    wav_close();
}

/* ==== outputs written at the end of the run ==== */

/* 1 when the file can be written. Opening it to append changes nothing of
   a file that is there; an empty one is removed again, so that a run that
   ends early leaves no empty picture behind. */
static int can_write(const char *path) {
    FILE *f = rt_fopen(path, "ab");
    long size;
    if (!f) return 0;
    size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    fclose(f);
    if (size == 0) rt_remove(path);
    return 1;
}

/* 1 when a new file can be made beside the path, as a state save makes
   its "<path>.tmp"; nothing is left behind. */
static int can_create_beside(const char *path) {
    char tmp[1100];
    FILE *f;
    int len = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (len < 0 || (size_t)len >= sizeof tmp) return 0;
    rt_remove(tmp);
    if (!(f = rt_create_new(tmp))) return 0;
    fclose(f);
    rt_remove(tmp);
    return 1;
}

/* The dump and the picture are written when the run ends: one that cannot
   be written (a folder that is not there, or is a file) fails the run
   before its first frame instead of after its last. The names are those of
   dump_memories, in its order. */
static int outputs_writable(void) {
    static const char *const dumps[] = {"vram.bin", "cgram.bin", "oam.bin", "ppu_regs.bin", "wram.bin"};
    char path[1024];
    size_t i;
    for (i = 0; dump_dir && i < sizeof dumps / sizeof *dumps; i++) {
        int len = snprintf(path, sizeof path, "%s/%s", dump_dir, dumps[i]);
        if (len < 0 || (size_t)len >= sizeof path || !can_write(path)) {
            fprintf(stderr, "error: cannot write %s/%s\n", dump_dir, dumps[i]);
            return 0;
        }
    }
    if (shot_path && !can_write(shot_path)) {
        fprintf(stderr, "error: cannot write %s\n", shot_path);
        return 0;
    }
    if (st_save_path[0] && !can_create_beside(st_save_path)) {
        fprintf(stderr, "error: cannot write %s\n", st_save_path);
        return 0;
    }
    return 1;
}

/* ==== the command line ==== */

static int usage(const char *self) {
    fprintf(stderr,
            "usage: %s <rom> [--frames N] [--frame-blocks N] [--dump DIR] [--screenshot FILE] [--wav FILE] "
            "[--wide N]\n"
            "       [--trace-frames A-B] [--trace-reads] [--watch ADDR]...\n"
            "       [--press BUTTONS@A-B]... [--poke ADDR=BYTES@N]... [--game-opt KEY=NUMBER]... [--game-dir "
            "DIR]\n"
            "       [--frame-times FILE] [--state-save FILE@N] [--state-load FILE@N]\n",
            self);
    return 2;
}

/* A decimal count; 0 when the text is not a number. */
static uint32_t count_of(const char *v) {
    const char *end;
    uint32_t n;
    return parse_dec(v, &end, &n) && !*end ? n : 0;
}

/* A number from 0 to max in decimal digits; -1 otherwise. */
static int small_number(const char *v, uint32_t max) {
    const char *end;
    uint32_t n;
    return parse_dec(v, &end, &n) && !*end && n <= max ? (int)n : -1;
}

/* Runs the command line; its texts are UTF-8 on Windows (file names go
   through rt_fopen). */
static int headless(int argc, char **argv) {
    const char *self = argc > 0 ? argv[0] : "snes_headless";
    const char *path = NULL, *wav = NULL;
    int i;
    for (i = 1; i < argc; i++) {
        const char *a = argv[i], *v = i + 1 < argc ? argv[i + 1] : NULL;
        int n;
        if (a[0] != '-') {
            if (path) return usage(self);
            path = a;
            continue;
        }
        if (!strcmp(a, "--trace-reads")) {
            trace_reads_on = 1;
            continue;
        }
        if (!v) return usage(self);
        i++;
        if (!strcmp(a, "--frames")) {
            max_frames = count_of(v);
        } else if (!strcmp(a, "--frame-blocks")) {
            frame_len = count_of(v);
        } else if (!strcmp(a, "--screenshot")) {
            shot_path = v;
        } else if (!strcmp(a, "--wav")) {
            wav = v;
        } else if (!strcmp(a, "--music-volume") || !strcmp(a, "--sfx-volume")) {
            if ((n = small_number(v, 100)) < 0) {
                fprintf(stderr, "error: %s takes a number from 0 to 100\n", a);
                return 2;
            }
            if (a[2] == 'm')
                audio_music_vol = n;
            else
                audio_sfx_vol = n;
        } else if (!strcmp(a, "--wide")) {
            if ((n = small_number(v, WIDE_MAX)) < 0 || n % 8) {
                fprintf(stderr, "error: --wide takes a multiple of 8 from 0 to %d\n", WIDE_MAX);
                return 2;
            }
            ppu_set_wide(n);
        } else if (!strcmp(a, "--frame-times")) {
            if (times_file) fclose(times_file);
            if (!(times_file = rt_fopen(v, "w"))) {
                fprintf(stderr, "error: cannot write %s\n", v);
                return 2;
            }
            times_path = v;
        } else if (!strcmp(a, "--game-dir")) {
            if (!set_game_dir(v)) {
                fprintf(stderr, "error: %s: the path is too long\n", v);
                return 2;
            }
        } else if (!strcmp(a, "--dump")) {
            /* An empty folder would put the files at the root. */
            if (!*v) return usage(self);
            dump_dir = v;
        } else if (!((!strcmp(a, "--trace-frames") && parse_trace_frames(v)) ||
                     (!strcmp(a, "--watch") && parse_watch(v)) || (!strcmp(a, "--press") && parse_press(v)) ||
                     (!strcmp(a, "--poke") && parse_poke(v)) ||
                     (!strcmp(a, "--state-save") && parse_state_script(v, 1)) ||
                     (!strcmp(a, "--state-load") && parse_state_script(v, 0)) ||
                     (!strcmp(a, "--game-opt") && parse_game_opt(v)))) {
            /* An unknown option, or a malformed value of a known one. */
            return usage(self);
        }
    }
    if (!path || !max_frames || !frame_len) return usage(self);
    if (!load_rom(path)) return 2;
    if (!outputs_writable()) return 2;
    if (wav && !wav_open(wav)) return 2;
    if (times_file) {
        frame_hook = frame_timer;
        times_mark = now_us();
    }
    rt_close_outputs = outputs_close;
    run_rom();
    return 0;
}

#ifdef SNES_RT_LIBRARY
/* The host's arguments as it has them: on Windows, file names that are
   not UTF-8 are opened in the ANSI code page. */
int snes_headless_main(int argc, char **argv) {
    return headless(argc, argv);
}
#else
#ifdef _WIN32
#include <shellapi.h>
#if defined(_MSC_VER) || defined(__TINYC__)
#pragma comment(lib, "shell32")
#endif
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
    /* The command line as the system holds it, UTF-16, made UTF-8: char
       arguments are in the ANSI code page, which cannot name every file.
       The texts live until the process ends. */
    int n, i;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    char **utf8 = wide ? (char **)calloc((size_t)n + 1, sizeof *utf8) : NULL;
    for (i = 0; utf8 && i < n; i++) {
        int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        if (len <= 0 || !(utf8[i] = (char *)malloc((size_t)len)) ||
            !WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], len, NULL, NULL)) {
            utf8 = NULL;
            break;
        }
    }
    if (wide) LocalFree(wide);
    if (!utf8) {
        fprintf(stderr, "error: cannot read the command line\n");
        return 2;
    }
    (void)argc;
    (void)argv;
    return headless(n, utf8);
#else
    return headless(argc, argv);
#endif
}
#endif
