/* The run scripting and the game's services in process: the readers of
   --press, --poke, --watch, --trace-frames and --game-opt with what each
   takes and refuses, the pad they hold, the WRAM bytes a write reaches, the
   read tally, the game's options and folders, the WAV writer and the
   memory dump. What the headless runner prints of them is the subprocess
   rows' (headless_runs.sh).
   Usage: scripting_test <work dir>, where it writes its files. */
#include "snes_core.inc"

#include "c_check.h"

/* Declared options: difficulty (normal, hard; normal), language (en, es;
   es), and level, whose names are digits (1, 0; 1). */
static const char *const names_0[] = {"normal", "hard"};
static const char *const names_1[] = {"en", "es"};
static const char *const names_2[] = {"1", "0"};
/* Each entry gives a key, its label, how many names it has, the names, and the default index.
   snes_game_opt_count must equal the number of entries, which is 3 here. */
const GameOptDef snes_game_opts[] = {
    {"difficulty", "Difficulty", 2, names_0, 0},
    {"language", "Language", 2, names_1, 1},
    {"level", "Level", 2, names_2, 0},
};
const int snes_game_opt_count = 3;
const int snes_game_sfx_voice_mask = -1;

int snes_call_entry(Cpu *c, uint32_t addr) {
    (void)c;
    (void)addr;
    return 0;
}

int snes_root_widths(uint32_t addr) {
    (void)addr;
    return -1;
}

/* ---- presses ---- */

typedef struct PressCase {
    /* The arguments of one --press case, with the return value and press count it should give. */
    const char *arg;
    /* This is 1 when parse_press should accept the argument and add exactly one press, and 0 when
       it should refuse it and add none. */
    int ok;
    /* The pad bits expected for the buttons. A is 0x0080 and START is 0x1000, so A+START gives
       0x1080. */
    uint16_t mask;
    /* The first and last frame of the press, both included. */
    uint32_t lo, hi;
} PressCase;

/* Accepted forms are upper-case button names joined by '+', then '@', then two unsigned frames
   with lo <= hi. hi may be as large as 4294967295. A repeated button is accepted and counts once.
   Refused forms include lower case, a reversed or missing range, empty button names, a sign,
   trailing text and a frame above 32 bits. */
static const PressCase press_cases[] = {
    {"A+START@10-20", 1, 0x1080, 10, 20},
    {"A@5-5", 1, 0x0080, 5, 5},
    {"A+A@1-2", 1, 0x0080, 1, 2},
    {"B+Y+SELECT+START+UP+DOWN+LEFT+RIGHT+A+X+L+R@0-4294967295", 1, 0xFFF0, 0, 0xFFFFFFFFu},
    {"a@1-2", 0, 0, 0, 0},
    {"A@5-3", 0, 0, 0, 0},
    {"A@5", 0, 0, 0, 0},
    {"@1-2", 0, 0, 0, 0},
    {"A+@1-2", 0, 0, 0, 0},
    {"A++B@1-2", 0, 0, 0, 0},
    {"AB@1-2", 0, 0, 0, 0},
    {"A@1-2x", 0, 0, 0, 0},
    {"A@-2", 0, 0, 0, 0},
    {"A@1-", 0, 0, 0, 0},
    {"A@+1-2", 0, 0, 0, 0},
    {"A@0-4294967296", 0, 0, 0, 0},
    {"A 1-2", 0, 0, 0, 0},
};

static void test_press(void) {
    char arg[200];
    size_t i;
    for (i = 0; i < sizeof press_cases / sizeof *press_cases; i++) {
        const PressCase *t = &press_cases[i];
        npress = 0;
        /* Comparing npress with ok shows that a refused argument takes no slot. */
        CHECK(t->arg, parse_press(t->arg), t->ok);
        CHECK(t->arg, npress, t->ok);
        /* The press fields are only meaningful for an accepted case. */
        if (!t->ok || !npress) continue;
        CHECK(t->arg, press[0].mask, t->mask);
        CHECK(t->arg, press[0].lo, t->lo);
        CHECK(t->arg, press[0].hi, t->hi);
    }

    /* An argument of 127 characters is read, one of 128 is not. */
    npress = 0;
    /* The buffer is zero-filled, so the bytes copied in are always followed by a terminator. 61
       copies of "A+" make 122 characters, and "A@1-2" brings the total to 127. "A@1-23" is one
       character longer, so only the length changes between the two checks. */
    memset(arg, 0, sizeof arg);
    for (i = 0; i < 61; i++) memcpy(arg + 2 * i, "A+", 2);
    memcpy(arg + 122, "A@1-2", 5);
    CHECK("127 characters", parse_press(arg), 1);
    memcpy(arg + 122, "A@1-23", 6);
    CHECK("128 characters", parse_press(arg), 0);

    npress = 0;
    /* Filling all MAX_PRESS slots lets the next call test the refusal when the table is full. */
    for (i = 0; i < MAX_PRESS; i++) parse_press("L@0-0");
    CHECK("all presses taken", npress, MAX_PRESS);
    CHECK("one press too many", parse_press("L@0-0"), 0);

    /* Presses overlap, and add to the live pad. */
    npress = 0;
    /* A+START adds 0x1080 on frames 10 to 20, and B adds 0x8000 on frames 20 to 30, both ORed onto
       live_pad 0x0001. Frame 20 is in both ranges, so the pad is 0x1080|0x8000|0x0001 = 0x9081.
       Frame 31 is past both, which leaves only the live bit. */
    parse_press("A+START@10-20");
    parse_press("B@20-30");
    live_pad = 0x0001;
    frames = 9;
    CHECK("before the presses", joy_now(), 0x0001);
    frames = 10;
    CHECK("the first frame", joy_now(), 0x1081);
    CHECK("the game's C sees it", joy1_state(), 0x1081);
    frames = 20;
    CHECK("both", joy_now(), 0x9081);
    frames = 31;
    CHECK("after both", joy_now(), 0x0001);
    /* These globals are shared by the later tests, so they are put back to zero. */
    npress = 0;
    live_pad = 0;
    frames = 0;
}

/* ---- WRAM addresses, pokes, watches, the trace window ---- */

typedef struct AddrCase {
    /* The same address text is read for pokes and watches. */
    const char *arg;
    int ok;
    /* An offset into the 128 KiB WRAM. Bank 7E maps to 0x00000-0x0FFFF and bank 7F to
       0x10000-0x1FFFF. */
    uint32_t off;
    const char *rest; /* what follows the address */
} AddrCase;

/* A bank prefix is only taken as 7E or 7F, in either letter case, and its offset must fit in 16
   bits. A bare hex offset may reach 1FFFF. Reading stops at the first character that is not part
   of the address, and end points there, as with "=01@3". */
static const AddrCase addr_cases[] = {
    {"7E:0010", 1, 0x10, ""},
    {"7f:ffff", 1, 0x1FFFF, ""},
    {"7F:0", 1, 0x10000, ""},
    {"1FFFF", 1, 0x1FFFF, ""},
    {"0010", 1, 0x10, ""},
    {"10=01@3", 1, 0x10, "=01@3"},
    {"20000", 0, 0, ""},
    {"80:0010", 0, 0, ""},
    {"7E:10000", 0, 0, ""},
    {"7E:", 0, 0, ""},
    {":0010", 0, 0, ""},
    {"", 0, 0, ""},
    {"100000000", 0, 0, ""},
};

typedef struct PokeCase {
    const char *arg;
    /* This is 0 for every entry in the table below. */
    int ok;
} PokeCase;

/* Most entries are refused for their form: an odd digit count, a missing or trailing part, a
   non-hex digit, a space, or a bank other than WRAM's. "1FFFF=0102@3" is the exception, since its
   second byte would fall past the last WRAM byte. */
static const PokeCase poke_refused[] = {
    {"1FFFF=0102@3", 0}, {"10=@3", 0},    {"10=0@3", 0}, {"10=01", 0},  {"10=01@", 0},
    {"10=01@3x", 0},     {"10=0g@3", 0}, {"10 01@3", 0}, {"80:10=01@3", 0},
};

static void test_wram_script(void) {
    const char *end;
    uint32_t off;
    size_t i;
    char big[600];
    for (i = 0; i < sizeof addr_cases / sizeof *addr_cases; i++) {
        const AddrCase *t = &addr_cases[i];
        /* A value no case expects, so an accepted case that never writes off cannot pass. */
        off = 0xDEAD;
        CHECK(t->arg, parse_wram_addr(t->arg, &end, &off), t->ok);
        if (!t->ok) continue;
        CHECK(t->arg, off, t->off);
        CHECK_TEXT(t->arg, end, t->rest);
    }

    npoke = 0;
    /* Each byte becomes its own poke at the next address, with the same frame. Packed as
       addr<<8|value, the first byte is 0x10<<8|0x01 = 0x1001 and the second is 0x1102. The frames
       sum to 3+3 = 6. */
    CHECK("two bytes", parse_poke("7E:0010=0102@3"), 1);
    CHECK("two pokes", npoke, 2);
    CHECK("the first", poke[0].addr << 8 | poke[0].value, 0x1001);
    CHECK("the second", poke[1].addr << 8 | poke[1].value, 0x1102);
    CHECK("their frame", poke[0].frame + poke[1].frame, 6);
    /* This makes a third poke, so npoke stays 3 through every refusal in the loop below. */
    CHECK("the last byte of WRAM", parse_poke("1FFFF=ff@0"), 1);
    for (i = 0; i < sizeof poke_refused / sizeof *poke_refused; i++) {
        CHECK(poke_refused[i].arg, parse_poke(poke_refused[i].arg), 0);
        CHECK("nothing taken", npoke, 3);
    }

    /* At most 256 bytes over all the options. */
    npoke = 0;
    /* The argument is "100=" plus 255 copies of "5A" plus "@7", 516 characters in all. It writes
       0x5A to offsets 0x100 through 0x1FE. */
    memset(big, 0, sizeof big);
    memcpy(big, "100=", 4);
    for (i = 0; i < 255; i++) memcpy(big + 4 + 2 * i, "5A", 2);
    memcpy(big + 4 + 2 * 255, "@7", 2);
    CHECK("255 bytes", parse_poke(big), 1);
    CHECK("a 256th", parse_poke("0=A5@7"), 1);
    CHECK("a 257th", parse_poke("1=A5@7"), 0);
    CHECK("256 in all", npoke, 256);

    /* Straight into WRAM at the frame end of their frame. */
    memset(wram, 0, sizeof wram);
    /* At frame 6, nothing due at frame 7 is written. At frame 7, wram[0x100]<<8 gives 0x5A00,
       wram[0x1FE]<<16 gives 0x5A0000 and wram[0] gives 0xA5, which together make 0x5A5AA5. */
    frames = 6;
    apply_pokes();
    CHECK("not yet", wram[0x100] | wram[0], 0);
    frames = 7;
    apply_pokes();
    CHECK("written", wram[0x100] << 8 | wram[0x1FE] << 16 | wram[0], 0x5A5AA5);
    npoke = 0;
    frames = 0;

    /* A refused watch must leave watch_any clear, as checked two lines on. */
    CHECK("--watch with a bank that is not WRAM's", parse_watch("80:0010"), 0);
    CHECK("--watch with more after the address", parse_watch("0010=1"), 0);
    CHECK("nothing watched", watch_any, 0);
    CHECK("--watch 0010", parse_watch("0010"), 1);
    CHECK("watches 7E:0010", watch[0x10] && watch_any, 1);
    /* Clearing both fields leaves no watch active for the read-tally test. */
    watch[0x10] = 0;
    watch_any = 0;

    /* The WRAM byte each write reaches. */
    CHECK("7E", wram_target(0x7E1234), 0x1234);
    CHECK("7F", wram_target(0x7F0001), 0x10001);
    CHECK("the low mirror", wram_target(0x000010), 0x10);
    CHECK("the low mirror of bank 80", wram_target(0x801FFF), 0x1FFF);
    CHECK("the low mirror of bank BF", wram_target(0xBF0010), 0x10);
    CHECK("above the mirror", wram_target(0x002000) < 0, 1);
    CHECK("bank 40", wram_target(0x400010) < 0, 1);
    CHECK("bank FE", wram_target(0xFE0010) < 0, 1);
    /* Through register 2180, the result is wram_port's current value. Setting it to the last byte
       makes that value easy to see. */
    wram_port = 0x1FFFF;
    CHECK("the WRAM port", wram_target(0x002180), 0x1FFFF);
    CHECK("the WRAM port from bank 80", wram_target(0x802180), 0x1FFFF);
    CHECK("another register", wram_target(0x002181) < 0, 1);
    wram_port = 0;

    /* Two frames joined by a single '-' and in order are accepted. Packed, lo 2 and hi 3 give
       0x203. */
    CHECK("--trace-frames 2-3", parse_trace_frames("2-3"), 1);
    CHECK("its frames", trace_lo << 8 | trace_hi, 0x203);
    CHECK("--trace-frames 3-2", parse_trace_frames("3-2"), 0);
    CHECK("--trace-frames 3", parse_trace_frames("3"), 0);
    CHECK("--trace-frames 1-2-3", parse_trace_frames("1-2-3"), 0);
    trace_window = 0;
}

/* ---- the read tally ---- */

static void test_trace_reads(void) {
    int i;
    /* Clearing hw fixes the register values the reads return. */
    memset(hw, 0, sizeof hw);
    trace_reads_on = 1;
    parse_trace_frames("1-2");
    frames = 0;
    /* These stay fixed, so status_4212() gives the check the same value the tally stored. */
    tick_in_frame = 100;
    frame_len = 20000;
    /* Frame 0 is before the 1-2 window, so nothing is counted. */
    bus_read8(0x4212);
    CHECK("before the window", trace_n, 0);

    frames = 1;
    rt_block = 0x008123;
    for (i = 0; i < 600; i++) bus_read8(0x004212);
    /* Identical reads share one entry and raise its count. */
    CHECK("600 identical reads", trace_n, 1);
    CHECK("count", trace_tab[0].count, 600);
    CHECK("register", trace_tab[0].reg, 0x4212);
    CHECK("block", trace_tab[0].block, 0x008123);
    CHECK("value", trace_tab[0].val, status_4212());
    bus_read8(0x804212);
    /* Bank 80 reaches the same register, but banks 40 and 7E and a low WRAM address add no entry. */
    CHECK("bank 80 names the same register", trace_tab[0].count, 601);
    bus_read8(0x404212);
    bus_read8(0x7E4212);
    bus_read8(0x000010);
    CHECK("not registers", trace_n, 1);
    dma_active = 1;
    bus_read8(0x004212);
    dma_active = 0;
    CHECK("not while DMA runs", trace_tab[0].count, 601);
    /* The same register from another block makes a new entry, and so does register 4300. That
       brings the tally to 3. */
    rt_block = 0x008200;
    bus_read8(0x004212);
    hw[0x4300] = 1;
    bus_read8(0x004300);
    CHECK("another block, another register", trace_n, 3);

    /* A read in a later frame of the window flushes the tally first. */
    frames = 2;
    bus_read8(0x004300);
    CHECK("flushed", trace_n, 1);
    CHECK("the new frame", trace_frame, 2);

    /* A full tally is flushed before the next entry. */
    for (i = 0; i < TRACE_MAX - 1; i++) {
        rt_block = 0x009000u + (uint32_t)(i >> 8);
        bus_read8(0x004300u + (uint32_t)(i & 0xFF));
    }
    CHECK("full", trace_n, TRACE_MAX);
    bus_read8(0x002100);
    CHECK("flushed when full", trace_n, 1);

    /* Frame 3 is past the window, so the tally stays at 1. */
    frames = 3;
    bus_read8(0x004300);
    CHECK("after the window", trace_n, 1);
    trace_n = 0;
    trace_reads_on = 0;
    trace_window = 0;
    frames = 0;
    rt_block = 0;
}

/* ---- the game's options ---- */

typedef struct OptCase {
    const char *arg;
    int ok;
} OptCase;

/* A declared option takes only one of its exact names or an index in range. An undeclared key
   needs '=' and an integer with no extra characters that fits in 32 bits. Its key may have at most
   31 characters, and the 32-character one here is refused. */
static const OptCase opt_refused[] = {
    {"difficulty=2", 0}, {"difficulty=Hard", 0}, {"difficulty=", 0}, {"difficulty=-1", 0},
    {"=3", 0},           {"speed", 0},           {"speed=", 0},      {"speed=1x", 0},
    {"speed= 5", 0},     {"speed=abc", 0},       {"speed=4294967296", 0},
    {"abcdefghijklmnopqrstuvwxyz123456=1", 0},
};

static void test_options(void) {
    char arg[64];
    size_t i;
    /* game_opt returns the declared default index, or the caller's fallback for an unknown or NULL
       key. */
    CHECK("a declared option's default", game_opt("difficulty", 9), 0);
    CHECK("another's", game_opt("language", 9), 1);
    CHECK("an unknown key", game_opt("speed", 9), 9);
    CHECK("no key", game_opt(NULL, 9), 9);

    CHECK("by name", parse_game_opt("difficulty=hard"), 1);
    CHECK("index 1", game_opt("difficulty", 9), 1);
    /* The saved value for difficulty stays 0, and bit 0 of gopt_cli marks option 0 as set for this
       run. Packed, 0<<4|1 = 1. */
    CHECK("for this run only", gopt_file[0] << 4 | (int)(gopt_cli & 1), 1);
    CHECK("by index", parse_game_opt("language=0"), 1);
    CHECK("index 0", game_opt("language", 9), 0);
    /* Names are tried first: level's names are 1 and 0. */
    CHECK("a name that is a digit", parse_game_opt("level=0"), 1);
    CHECK("is a name", game_opt("level", 9), 1);
    parse_game_opt("level=1");
    CHECK("both ways", game_opt("level", 9), 0);

    for (i = 0; i < sizeof opt_refused / sizeof *opt_refused; i++)
        CHECK(opt_refused[i].arg, parse_game_opt(opt_refused[i].arg), 0);
    CHECK("nothing undeclared taken", ngame_opts, 0);

    /* Undeclared values take C's prefixes: 0x for hex, a leading 0 for octal, and a minus sign. */
    CHECK("hexadecimal", parse_game_opt("speed=0x10"), 1);
    CHECK("16", game_opt("speed", 9), 16);
    CHECK("the last one given wins", parse_game_opt("speed=3"), 1);
    CHECK("3", game_opt("speed", 9), 3);
    CHECK("octal", parse_game_opt("other=010"), 1);
    CHECK("8", game_opt("other", 9), 8);
    CHECK("negative", parse_game_opt("low=-5"), 1);
    CHECK("-5", game_opt("low", 9) == -5, 1);
    CHECK("a key of 31 characters", parse_game_opt("abcdefghijklmnopqrstuvwxyz12345=1"), 1);
    CHECK("read back", game_opt("abcdefghijklmnopqrstuvwxyz12345", 9), 1);
    /* This fills every undeclared slot. After that only a declared option is accepted, since
       declared options do not use these slots. */
    while (ngame_opts < MAX_GAME_OPT) {
        sprintf(arg, "k%d=%d", ngame_opts, ngame_opts);
        CHECK(arg, parse_game_opt(arg), 1);
    }
    CHECK("a 17th undeclared", parse_game_opt("more=1"), 0);
    CHECK("a declared one still", parse_game_opt("difficulty=normal"), 1);

    /* The player's menu: the choice is saved and applies now. */
    gopt_set_user(1, 1);
    CHECK("applies", game_opt("language", 9), 1);
    CHECK("saved", gopt_file[1], 1);
    CHECK("the command line's bit cleared", (gopt_cli >> 1) & 1, 0);
    CHECK("the other bit kept", gopt_cli & 1, 1);
    /* The first len characters must equal the whole key. "levelx" with length 5 finds level at
       index 2, but "lev" does not match it. */
    CHECK("find by length", gopt_find("levelx", 5), 2);
    CHECK("find no prefix", gopt_find("lev", 3) < 0, 1);
}

/* ---- folders ---- */

static void test_folders(void) {
    /* The buffer is static and one byte longer, so byte RT_PATH_MAX stays the terminator. */
    static char long_dir[RT_PATH_MAX + 1];
    /* The ROM's folder runs up to and including the last '/' or '\\', and is "./" when there is
       none. */
    set_rom_dir("game.sfc");
    CHECK_TEXT("no folder", rom_dir(), "./");
    CHECK_TEXT("the game's folder is the ROM's", game_dir(), "./");
    set_rom_dir("C:\\roms\\game.sfc");
    CHECK_TEXT("a Windows folder", rom_dir(), "C:\\roms\\");
    set_rom_dir("a/b\\c/d.sfc");
    CHECK_TEXT("the later separator", rom_dir(), "a/b\\c/");
    set_rom_dir("/game.sfc");
    CHECK_TEXT("the root", rom_dir(), "/");
    /* A separator is added only when the folder does not already end in one, so the empty folder
       becomes "/". */
    set_game_dir("data");
    CHECK_TEXT("--game-dir data", game_dir(), "data/");
    set_game_dir("data\\");
    CHECK_TEXT("with its separator", game_dir(), "data\\");
    set_game_dir("");
    CHECK_TEXT("an empty one", game_dir(), "/");
    /* A long folder is kept whole; one too long for a path is refused,
       never cut to another folder's name. */
    memset(long_dir, 'x', 2000);
    CHECK("2000 characters taken", set_game_dir(long_dir), 1);
    CHECK("whole, with a separator", strlen(game_dir()), 2001);
    CHECK("the separator", game_dir()[2000], '/');
    /* The folder is RT_PATH_MAX characters ending in '/'. It is refused for both folders, and the
       earlier 2001-character game folder stays. */
    memset(long_dir, 'x', RT_PATH_MAX);
    long_dir[RT_PATH_MAX - 1] = '/';
    CHECK("RT_PATH_MAX characters refused", set_game_dir(long_dir), 0);
    CHECK("the folder as it was", strlen(game_dir()), 2001);
    CHECK("nor a ROM's folder that long", set_rom_dir(long_dir), 0);
    /* Only the folder part is kept, and up to the '/' at index 5 that is "xxxxx/". */
    long_dir[RT_PATH_MAX - 1] = 'x';
    long_dir[5] = '/';
    set_rom_dir(long_dir);
    CHECK_TEXT("a ROM path's folder", rom_dir(), "xxxxx/");
    set_rom_dir("game.sfc");
    set_game_dir("");
}

/* ---- the WAV writer and the dump ---- */

static void join(char *out, size_t n, const char *dir, const char *name) {
    /* snprintf cuts the result to n bytes, which every path here fits within. */
    snprintf(out, n, "%s/%s", dir, name);
}

/* Returns -1 when the file cannot be opened, which the dump test uses to check that a file is
   absent. */
static long file_size(const char *path) {
    FILE *f = fopen(path, "rb");
    long n = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (f) fclose(f);
    return n;
}

static void test_wav(const char *dir) {
    static const uint8_t want[52] = {'R', 'I', 'F', 'F', 44, 0,    0,  0,  'W',  'A',  'V',  'E', 'f',
                                     'm', 't', ' ', 16,  0,    0,  0,  1,  0,    2,    0,    0,   0x7D,
                                     0,   0,   0,   0xF4, 1,   0,  4,  0,  16,   0,    'd',  'a', 't',
                                     'a', 8,   0,   0,   0,    1,  0,  0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    char path[1100];
    /* This reads more than the 52 expected bytes, so any extra bytes show up in the length check. */
    uint8_t got[60];
    FILE *f;
    size_t n;
    join(path, sizeof path, dir, "sound.wav");
    /* Opening installs audio_hook, and closing clears both it and wav_file. */
    CHECK("opened", wav_open(path), 1);
    audio_hook(1, -1);
    audio_hook(-32768, 32767);
    wav_close();
    CHECK("closed", wav_file == NULL, 1);
    CHECK("no hook left", audio_hook == NULL, 1);
    f = fopen(path, "rb");
    n = f ? fread(got, 1, sizeof got, f) : 0;
    if (f) fclose(f);
    CHECK("the file's length", n, sizeof want);
    CHECK("the file's bytes", memcmp(got, want, sizeof want), 0);

    /* Opening fails when the folder does not exist. */
    join(path, sizeof path, dir, "none/sound.wav");
    CHECK("a folder that does not exist", wav_open(path), 0);
#ifndef _WIN32
    /* A full disk may show itself only at the close. */
    CHECK("opened on a full disk", wav_open("/dev/full"), 1);
    for (n = 0; n < 5000; n++) audio_hook(0, 0);
    CHECK("not written", wav_end(), 0);
#endif
}

static void test_dump(const char *dir) {
    static char long_dir[1100];
    char path[1100];
    vram[0xFFFF] = 0x12;
    /* Five files are written into the folder, and each size is checked. */
    dump_memories(dir);
    join(path, sizeof path, dir, "vram.bin");
    CHECK("vram.bin", file_size(path), 0x10000);
    join(path, sizeof path, dir, "cgram.bin");
    CHECK("cgram.bin", file_size(path), 512);
    join(path, sizeof path, dir, "oam.bin");
    CHECK("oam.bin", file_size(path), 544);
    join(path, sizeof path, dir, "ppu_regs.bin");
    CHECK("ppu_regs.bin", file_size(path), 64);
    join(path, sizeof path, dir, "wram.bin");
    CHECK("wram.bin", file_size(path), 0x20000);

    /* A path of more than 1023 characters is not cut to another name: the
       dump's folder, made longer with "/.", names the work folder. */
    strcpy(long_dir, dir);
    while (strlen(long_dir) <= 1013) strcat(long_dir, "/.");
    /* The loop stops at a length of 1014 or 1015, and a length of 1014 gets one '/' more. With a
       separator and "wram.bin" the path is then 1024 characters, so a cut at 1023 would leave
       "wram.bi" in the work folder. */
    if (strlen(long_dir) == 1014) strcat(long_dir, "/");
    dump_memories(long_dir);
    join(path, sizeof path, dir, "wram.bi");
    CHECK("no file of a cut name", file_size(path) < 0, 1);
}

int main(int argc, char **argv) {
    (void)run_rom;
    (void)load_rom;
    /* Exactly one argument is needed, and any other count returns 2. */
    if (argc != 2) {
        printf("usage: scripting_test <work dir>\n");
        return 2;
    }
    /* The tests share the runtime's globals, and each resets what it set before the next one runs.
       check_result gives the exit status. */
    test_press();
    test_wram_script();
    test_trace_reads();
    test_options();
    test_folders();
    test_wav(argv[1]);
    test_dump(argv[1]);
    return check_result();
}
