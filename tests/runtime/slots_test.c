/* The player's save-state slots in process, the player built as a library
   on a machine without a game: the differences of the rewind ring (the
   records made, random pairs given back, bad ones refused with the buffer
   untouched), a rewind whose difference does not fit, slot files from
   outside (each gives its notice and leaves the game as it was), the
   pictures the picker accepts, what a save writes, paths that do not fit,
   the picker's keys and taps, and the state script's length.
   Usage: slots_test <work dir>, where it writes its files. */
#define SNES_RT_LIBRARY
#include "play.c"

#include "c_check.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

static Cpu cpu;

/* A machine at its resume point with its memories in use. */
static void machine(void) {
    static uint8_t image[0x8000];
    size_t i;
    rom = image;
    rom_size = sizeof image;
    for (i = 0; i < sizeof wram; i++) wram[i] = (uint8_t)(i * 7 + 3);
    for (i = 0; i < sizeof vram; i++) vram[i] = (uint8_t)(i * 5 + 1);
    spc_reset();
    ctxs[0].used = 1;
    cpu.s = 0x1FF0;
    cpu.m = cpu.xf = 1;
    state_seen = 1;
}

/* Everything of the slots back to the start of a run. */
static void fresh(void) {
    st_ring_clear();
    free(st_full);
    st_full = NULL;
    st_full_len = 0;
    st_pending = 0;
    st_rewound = 0;
    state_req = 0;
    st_toast[0] = st_toast2[0] = 0;
    st_slot = 1;
}

/* The request posted, served at the resume point, and watched. */
static void serve(void) {
    if (!state_req) return;
    rt_resume(&cpu);
    play_state_tick(0, 0);
}

static uint32_t rng = 12345;
static uint32_t next_rand(void) {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

static void put_file(const char *path, const uint8_t *p, size_t n) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(p, 1, n, f) != n) printf("cannot write %s\n", path);
    if (f) fclose(f);
}

static long file_size(const char *path) {
    FILE *f = fopen(path, "rb");
    long n;
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fclose(f);
    return n;
}

/* ==== differences ==== */

typedef struct DiffCase {
    const char *name;
    size_t n;
    int diff[4];      /* positions where a differs from b, -1 ends */
    uint32_t rec[8];  /* the records: skip, literal, ... */
    int nrec;
} DiffCase;

static const DiffCase diff_cases[] = {
    {"equal states: one record skipping everything", 100, {-1}, {100, 0}, 1},
    {"only the last byte differs", 100, {99, -1}, {99, 1}, 1},
    {"only the first byte differs", 1, {0, -1}, {0, 1}, 1},
    {"7 equal bytes stay inside the literal", 40, {10, 18, -1}, {10, 9, 21, 0}, 2},
    {"8 equal bytes end it", 40, {10, 19, -1}, {10, 1, 8, 1, 20, 0}, 3},
    {"the data ends inside a skip after a literal", 20, {10, 15, -1}, {10, 6, 4, 0}, 2},
    {"nothing at all", 0, {-1}, {0}, 0},
};

static void test_diff_table(void) {
    size_t c;
    for (c = 0; c < sizeof diff_cases / sizeof *diff_cases; c++) {
        const DiffCase *k = &diff_cases[c];
        uint8_t a[100], b[100], *d = NULL;
        size_t dn = 0, at = 0, pos = 0;
        int i, r;
        for (i = 0; i < 100; i++) a[i] = b[i] = (uint8_t)(i * 3);
        for (i = 0; k->diff[i] >= 0; i++) a[k->diff[i]] ^= (uint8_t)(0x41 + i);
        CHECK(k->name, st_diff(a, b, k->n, &d, &dn), 1);
        for (r = 0; r < k->nrec; r++) {
            uint32_t h[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}, j;
            if (dn - at >= 8) memcpy(h, d + at, 8);
            CHECK(k->name, h[0], k->rec[2 * r]);
            CHECK(k->name, h[1], k->rec[2 * r + 1]);
            at += 8;
            pos += k->rec[2 * r];
            /* The literal is a XOR b. */
            for (j = 0; j < k->rec[2 * r + 1] && at < dn; j++, at++, pos++) CHECK(k->name, d[at], a[pos] ^ b[pos]);
        }
        CHECK(k->name, dn, at);
        free(d);
    }
}

/* Random pairs, from a few changed bytes to nothing in common: the
   difference applied to the second gives the first. */
static void test_diff_random(void) {
    static uint8_t a[5000], b[5000], c[5000];
    int t, bad = 0;
    for (t = 0; t < 300; t++) {
        size_t n = 1 + next_rand() % sizeof a, i, dn;
        int k, changes = (int)(next_rand() % 40);
        uint8_t *d;
        for (i = 0; i < n; i++) b[i] = (uint8_t)(t & 3 ? i / 64 : next_rand());
        memcpy(a, b, n);
        for (k = 0; k < changes; k++) {
            size_t at = next_rand() % n, len = 1 + next_rand() % 20;
            for (i = at; i < n && i < at + len; i++) a[i] = (uint8_t)(next_rand() % 3 ? a[i] ^ 0x5A : a[i]);
        }
        if (t % 50 == 7)
            for (i = 0; i < n; i++) a[i] = (uint8_t)next_rand();
        if (!st_diff(a, b, n, &d, &dn)) {
            bad++;
            continue;
        }
        memcpy(c, b, n);
        if (!st_apply(c, n, d, dn) || memcmp(c, a, n) != 0) bad++;
        free(d);
    }
    CHECK("random pairs given back", bad, 0);
}

/* Differences that do not fit a buffer of 40 bytes fail and change none
   of it. */
static void test_diff_refused(void) {
    uint8_t a[40], b[40], buf[40], *d, bad[64];
    size_t dn, i;
    uint32_t word;
    for (i = 0; i < 40; i++) a[i] = b[i] = (uint8_t)i;
    a[10] ^= 1;
    a[19] ^= 2;
    if (!st_diff(a, b, 40, &d, &dn) || dn != 26) {
        CHECK("the difference of two records", dn, 26);
        return;
    }
    for (i = 0; i < 8; i++) {
        size_t n = dn;
        memcpy(bad, d, dn);
        switch (i) {
        case 0: n = dn - 1; break;                        /* cut inside the last header */
        case 1: n = 17; break;                            /* cut inside the second literal */
        case 2: memcpy(bad + dn, "\0\0\0\0\1\0\0\0\7", 9); n = dn + 9; break; /* a record past the end */
        case 3: memcpy(bad + dn, "\1\2\3", 3); n = dn + 3; break;  /* bytes after the last record */
        case 4: word = 41; memcpy(bad, &word, 4); break;  /* a skip past the end */
        case 5: word = 0xFFFFFFFFu; memcpy(bad, &word, 4); break;
        case 6: word = 1; memcpy(bad + 22, &word, 4); break; /* the last literal past the end */
        default: word = 0xFFFFFFF8u; memcpy(bad + 4, &word, 4); break; /* a literal past the difference */
        }
        memcpy(buf, b, 40);
        CHECK("a bad difference fails", st_apply(buf, 40, bad, n), 0);
        CHECK("and leaves the buffer", memcmp(buf, b, 40), 0);
    }
    memcpy(buf, b, 40);
    CHECK("the good one applies", st_apply(buf, 40, d, dn), 1);
    CHECK("and gives the first", memcmp(buf, a, 40), 0);
    free(d);
}

/* A rewind whose next difference does not fit keeps the newest state as
   it was, empties the ring and loads that state. */
static void test_rewind_bad_difference(void) {
    uint8_t x[64], y[64], *d;
    size_t dn, i;
    for (i = 0; i < 64; i++) x[i] = (uint8_t)i, y[i] = (uint8_t)(i ^ 0x80);
    fresh();
    st_full = (uint8_t *)malloc(64);
    memcpy(st_full, x, 64);
    st_full_len = 64;
    st_diff(y, x, 64, &d, &dn);
    st_ring[0].d = d;
    st_ring[0].n = dn;
    st_ring[1].d = (uint8_t *)malloc(8);
    memcpy(st_ring[1].d, "\x41\0\0\0\0\0\0\0", 8); /* skips past the end */
    st_ring[1].n = 8;
    st_head = 2;
    st_count = 2;
    play_state_tick(1, 0);
    CHECK("the first step loads the newest", state_req == 2 && st_pending == ST_KIND_STEP, 1);
    CHECK("the newest itself", state_len == 64 && !memcmp(state_data, x, 64), 1);
    state_req = 0;
    state_result = 1;
    play_state_tick(1, 0);
    play_state_tick(1, 0);
    CHECK("the bad difference empties the ring", st_count, 0);
    CHECK("the newest as it was", memcmp(st_full, x, 64), 0);
    CHECK("and it is loaded", state_req == 2 && !memcmp(state_data, x, 64), 1);
    state_req = 0;
    play_state_tick(1, 0);
    /* A good one steps back. */
    st_diff(y, x, 64, &d, &dn);
    st_ring[0].d = d;
    st_ring[0].n = dn;
    st_head = 1;
    st_count = 1;
    play_state_tick(1, 0);
    CHECK("a good difference steps back", st_count == 0 && !memcmp(st_full, y, 64) && !memcmp(state_data, y, 64), 1);
    state_req = 0;
    fresh();
}

/* ==== slot files from outside ==== */

static int starts(const char *s, const char *prefix) {
    return !strncmp(s, prefix, strlen(prefix));
}

typedef struct LoadCase {
    const char *name;
    int kind;               /* how the file is made */
    const char *toast, *why; /* the notice, the start of its explanation */
} LoadCase;

enum { F_GOOD, F_OTHER_GAME, F_SHORT, F_LONG, F_HUGE, F_RANDOM, F_RANDOM_FIELDS, F_EMPTY, F_FOLDER, F_PIPE, F_NONE };

static const LoadCase load_cases[] = {
    {"the state itself", F_GOOD, "State loaded (slot 1)", ""},
    {"another game's state", F_OTHER_GAME, "Cannot load", "state of another game"},
    {"one byte short", F_SHORT, "Cannot load", "not a state of this version"},
    {"one byte long", F_LONG, "Cannot load", "not a state of this version"},
    {"1 GiB, sparse", F_HUGE, "Cannot load", "not a state of this version"},
    {"random bytes of the right size", F_RANDOM, "Cannot load", "not a state of this version"},
    {"the header with random fields", F_RANDOM_FIELDS, "Cannot load", "damaged state: "},
    {"an empty file", F_EMPTY, "Cannot load", "not a state of this version"},
#ifndef _WIN32
    {"a folder", F_FOLDER, "Cannot read the state", ""},
    {"a named pipe, never opened", F_PIPE, "Cannot read the state", ""},
#endif
    {"no file", F_NONE, "Slot 1 is empty", ""},
};

typedef struct SaveCase {
    const char *name;
    int kind;          /* what stands in the slot before the save */
    const char *toast; /* the notice */
} SaveCase;

/* Only another game's state stays; whatever else is there is the slot's
   own to replace, as far as the system lets it. */
static const SaveCase save_cases[] = {
    {"over another game's state", F_OTHER_GAME, "Not saved (slot 1)"},
    {"over this game's state cut short", F_SHORT, "State saved (slot 1)"},
    {"over random bytes", F_RANDOM, "State saved (slot 1)"},
    {"over an empty file", F_EMPTY, "State saved (slot 1)"},
#ifndef _WIN32
    {"over a named pipe, never opened", F_PIPE, "State saved (slot 1)"},
    {"over a folder", F_FOLDER, "Cannot write the state"},
#endif
};

static void make_slot(int kind, const uint8_t *good, size_t n) {
    static uint8_t buf[1 << 20];
    size_t i;
    remove("g.s1.sst");
    memcpy(buf, good, n);
    switch (kind) {
    case F_OTHER_GAME: buf[8] ^= 1; put_file("g.s1.sst", buf, n); break;
    case F_SHORT: put_file("g.s1.sst", buf, n - 1); break;
    case F_LONG: put_file("g.s1.sst", buf, n + 1); break;
    case F_HUGE: {
        FILE *f = fopen("g.s1.sst", "wb");
        if (f) {
            fwrite(buf, 1, n, f);
            fseek(f, (1L << 30) - 1, SEEK_SET);
            fputc(1, f);
            fclose(f);
        }
        break;
    }
    case F_RANDOM:
        for (i = 0; i < n; i++) buf[i] = (uint8_t)next_rand();
        put_file("g.s1.sst", buf, n);
        break;
    case F_RANDOM_FIELDS:
        for (i = 12 + sizeof(Cpu); i < n; i++) buf[i] = (uint8_t)next_rand();
        put_file("g.s1.sst", buf, n);
        break;
    case F_EMPTY: put_file("g.s1.sst", buf, 0); break;
#ifndef _WIN32
    case F_FOLDER: mkdir("g.s1.sst", 0777); break;
    case F_PIPE:
        rmdir("g.s1.sst");
        mkfifo("g.s1.sst", 0600);
        break;
#endif
    case F_NONE: break;
    default: put_file("g.s1.sst", buf, n); break;
    }
}

static void thumb_file(const char *path, size_t n, int w, uint32_t when) {
    static uint8_t t[SLOT_FILE_BYTES + 1];
    size_t i;
    for (i = 0; i < sizeof t; i++) t[i] = (uint8_t)(i * 11);
    t[0] = (uint8_t)w;
    t[1] = SLOT_TH;
    memcpy(t + 2, &when, 4);
    put_file(path, t, n);
}

/* Whether the file holds exactly these bytes. */
static int file_is(const char *path, const uint8_t *p, size_t n) {
    static uint8_t buf[1 << 20];
    FILE *f = fopen(path, "rb");
    size_t got;
    if (!f) return 0;
    got = fread(buf, 1, sizeof buf, f);
    fclose(f);
    return got == n && !memcmp(buf, p, n);
}

/* A save over each kind of slot file: another game's state and its
   picture keep every byte, and the notice says why. */
static void saves_over(const uint8_t *good, size_t n) {
    size_t c;
    for (c = 0; c < sizeof save_cases / sizeof *save_cases; c++) {
        const SaveCase *k = &save_cases[c];
        int kept = k->kind == F_OTHER_GAME;
        uint8_t *other = (uint8_t *)malloc(n);
        memcpy(other, good, n);
        other[8] ^= 1;
        make_slot(k->kind, good, n);
        thumb_file("g.s1.thumb", SLOT_FILE_BYTES + 1, SLOT_TW, 1);
        st_toast[0] = st_toast2[0] = 0;
        st_request(ST_KIND_SAVE);
        serve();
        CHECK_TEXT(k->name, st_toast, k->toast);
        CHECK_TEXT(k->name, st_toast2, kept ? "the slot holds another game's state" : "");
        if (kept) CHECK(k->name, file_is("g.s1.sst", other, n), 1);
        if (k->kind != F_FOLDER) CHECK(k->name, file_size("g.s1.sst"), kept ? (long)n : (long)state_len);
        CHECK(k->name, file_size("g.s1.thumb"), kept || k->kind == F_FOLDER ? SLOT_FILE_BYTES + 1 : SLOT_FILE_BYTES);
        free(other);
    }
#ifndef _WIN32
    rmdir("g.s1.sst");
#endif
    remove("g.s1.thumb");
}

static void test_outside_files(void) {
    uint8_t *good;
    size_t n, c;
    uint32_t saved, changed;
    fresh();
    play_state_init("g.sfc");
    st_request(ST_KIND_SAVE);
    serve();
    CHECK("a save", st_toast[0] != 0 && !strcmp(st_toast, "State saved (slot 1)"), 1);
    n = state_len;
    good = (uint8_t *)malloc(n);
    memcpy(good, state_data, n);
    saved = fnv1a(wram, sizeof wram);
    wram[5] ^= 0xFF;
    changed = fnv1a(wram, sizeof wram);
    for (c = 0; c < sizeof load_cases / sizeof *load_cases; c++) {
        const LoadCase *k = &load_cases[c];
        make_slot(k->kind, good, n);
        st_toast[0] = st_toast2[0] = 0;
        st_request(ST_KIND_LOAD);
        if (k->kind == F_NONE || k->kind == F_FOLDER || k->kind == F_PIPE) CHECK(k->name, state_req, 0);
        serve();
        CHECK_TEXT(k->name, st_toast, k->toast);
        if (!starts(st_toast2, k->why) || (!k->why[0] && st_toast2[0])) CHECK_TEXT(k->name, st_toast2, k->why);
        CHECK(k->name, fnv1a(wram, sizeof wram), k->kind == F_GOOD ? saved : changed);
        if (k->kind == F_GOOD) wram[5] ^= 0xFF;
        CHECK(k->name, st_pending, 0);
    }
    saves_over(good, n);
#ifndef _WIN32
    rmdir("g.s1.sst");
#endif
    remove("g.s1.sst");
    put_file("g.s1.sst", good, n);
    wram[5] ^= 0xFF;
    free(good);
    fresh();
}

/* ==== the picker's marks and what a save writes ==== */

static void test_marks(void) {
    static uint8_t picture[SCREEN_W * SCREEN_H * 3];
    uint8_t state[16] = {0};
    int s;
    fresh();
    play_state_init("g.sfc");
    for (s = 1; s <= 6; s++) {
        char path[32];
        snprintf(path, sizeof path, "g.s%d.sst", s);
        if (s < 6) put_file(path, state, sizeof state);
        snprintf(path, sizeof path, "g.s%d.thumb", s);
        remove(path);
    }
    remove("g.s7.sst");
    thumb_file("g.s1.thumb", SLOT_FILE_BYTES, SLOT_TW, 1234567890u);
    thumb_file("g.s2.thumb", SLOT_FILE_BYTES - 1, SLOT_TW, 1);
    thumb_file("g.s3.thumb", SLOT_FILE_BYTES + 1, SLOT_TW, 1);
    thumb_file("g.s4.thumb", SLOT_FILE_BYTES, SLOT_TW - 1, 1);
    st_slot = 4;
    slot_open_now();
    CHECK("open", slot_open, 1);
    CHECK("the current slot lit", slot_cur, 4);
    CHECK("a picture of ours", slot_has[1] && slot_pic[1] && slot_when[1] == 1234567890u, 1);
    CHECK("its pixels", slot_img[1][0] == (uint8_t)(SLOT_HEAD * 11) && slot_img[1][SLOT_PIC_BYTES - 1] ==
                            (uint8_t)((SLOT_FILE_BYTES - 1) * 11), 1);
    for (s = 2; s <= 5; s++) CHECK("a state without a picture", slot_has[s] * 10 + slot_pic[s], 10);
    CHECK("an empty slot", slot_has[6] + slot_pic[6] + slot_has[7], 0);
    slot_draw(picture);
    slot_close();
    /* Not available before the game's resume point. */
    state_seen = 0;
    slot_open_now();
    CHECK("not before the resume point", slot_open, 0);
    CHECK_TEXT("its notice", st_toast, "Save states are not available in this game");
    /* A load of an empty slot says the same, and posts nothing. */
    st_slot = 7;
    st_toast[0] = 0;
    st_request(ST_KIND_LOAD);
    CHECK_TEXT("a load then", st_toast, "Save states are not available in this game");
    CHECK("nothing posted", st_pending, ST_IDLE);
    state_seen = 1;

    /* A saves folder: a state beside the ROM still counts, with the
       picture beside it. A state in the folder as new or newer wins, and
       that picture, another state's, is not shown with it. */
    snprintf(saves_dir, sizeof saves_dir, "saves");
    make_folder("saves");
    remove("saves/g.s1.sst");
    remove("saves/g.s1.thumb");
    slot_open_now();
    CHECK("a state beside the ROM, with its picture", slot_has[1] * 10 + slot_pic[1], 11);
    slot_close();
    put_file("saves/g.s1.sst", state, sizeof state);
    slot_open_now();
    CHECK("the folder's state, without the other's picture", slot_has[1] * 10 + slot_pic[1], 10);
    slot_close();
    remove("saves/g.s1.sst");
    saves_dir[0] = 0;
    fresh();
}

static void test_writes(void) {
    static char long_rom[RT_PATH_MAX];
    fresh();
    play_state_init("g.sfc");
    thumb_file("g.s1.thumb", SLOT_FILE_BYTES, SLOT_TW, 7);
    st_request(ST_KIND_SAVE);
    serve();
    CHECK_TEXT("saved", st_toast, "State saved (slot 1)");
    CHECK("the state file", file_size("g.s1.sst"), state_len);
    CHECK("its picture", file_size("g.s1.thumb"), SLOT_FILE_BYTES);
    CHECK("no temporary file", file_size("g.s1.sst.tmp") + file_size("g.s1.thumb.tmp"), -2);
    slot_marks(1);
    CHECK("the picture's time is now", slot_pic[1] && slot_when[1] > 7, 1);
#ifndef _WIN32
    /* The picture cannot be written: the old one goes. */
    mkdir("g.s1.thumb.tmp", 0777);
    st_request(ST_KIND_SAVE);
    serve();
    CHECK_TEXT("saved without its picture", st_toast, "State saved (slot 1)");
    CHECK("the old picture removed", file_size("g.s1.thumb"), -1);
    rmdir("g.s1.thumb.tmp");
    /* The state cannot be written: no picture either. */
    mkdir("g.s3.sst.tmp", 0777);
    remove("g.s3.thumb");
    st_slot = 3;
    st_request(ST_KIND_SAVE);
    serve();
    CHECK_TEXT("a state that cannot be written", st_toast, "Cannot write the state");
    CHECK("no picture", file_size("g.s3.thumb"), -1);
    rmdir("g.s3.sst.tmp");
    /* A link planted at the temporary name: the file it leads to keeps
       every byte. */
    put_file("victim.bin", (const uint8_t *)"the user's", 10);
    if (symlink("victim.bin", "g.s3.sst.tmp") == 0) {
        st_request(ST_KIND_SAVE);
        serve();
        CHECK_TEXT("saved beside a planted link", st_toast, "State saved (slot 3)");
        CHECK("the victim whole", file_size("victim.bin"), 10);
        CHECK("the state file", file_size("g.s3.sst"), state_len);
    }
    remove("victim.bin");
#endif
    /* A slot path that does not fit. */
    memset(long_rom, 'a', RT_PATH_MAX - 5);
    memcpy(long_rom + RT_PATH_MAX - 5, ".sfc", 5);
    play_state_init(long_rom);
    st_request(ST_KIND_SAVE);
    serve();
    CHECK_TEXT("a save path too long", st_toast, "Cannot write the state");
    st_request(ST_KIND_LOAD);
    CHECK_TEXT("a load path too long", st_toast, "Cannot read the state");
    CHECK("nothing posted", state_req, 0);
    fresh();
}

/* ==== the picker's keys and taps ==== */

static void test_picker(void) {
    static const int moves[][3] = {
        {1, SDL_SCANCODE_LEFT, 3}, {3, SDL_SCANCODE_RIGHT, 1}, {1, SDL_SCANCODE_UP, 7}, {7, SDL_SCANCODE_DOWN, 1},
        {5, SDL_SCANCODE_RIGHT, 6}, {5, SDL_SCANCODE_DOWN, 8}, {5, SDL_SCANCODE_A, 5},
    };
    size_t i;
    fresh();
    play_state_init("g.sfc");
    for (i = 0; i < sizeof moves / sizeof *moves; i++) {
        slot_open = 1;
        slot_cur = moves[i][0];
        slot_key(moves[i][1]);
        CHECK("a move", slot_cur * 10 + slot_open, moves[i][2] * 10 + 1);
    }
    slot_cur = 6;
    slot_key(SDL_SCANCODE_KP_ENTER);
    CHECK("keypad Enter chooses", st_slot * 10 + slot_open, 60);
    CHECK_TEXT("and says so", st_toast, "Slot 6");
    slot_open = 1;
    slot_cur = 2;
    slot_key(SDL_SCANCODE_ESCAPE);
    CHECK("Escape closes without a change", st_slot * 10 + slot_open, 60);
    slot_open = 1;
    slot_pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    slot_pad(SDL_CONTROLLER_BUTTON_A);
    CHECK("the controller's A chooses", st_slot * 10 + slot_open, 30);
    st_change_slot(-1);
    st_change_slot(-1);
    st_change_slot(-1);
    CHECK("1 - 1 is 9", st_slot, 9);
    st_change_slot(1);
    CHECK("9 + 1 is 1", st_slot, 1);

    /* Taps on a window of 768 x 672 (8:7, scale 3), then 1000 x 672. */
    cfg.eff.v[O_ASPECT] = ASPECT_8_7;
    cfg.eff.v[O_SCALING] = SCALING_INTEGER;
    slot_open = 1;
    slot_tap(3 * 90, 3 * 60, 768, 672);
    CHECK("between cells: nothing", slot_open * 10 + st_slot, 11);
    slot_tap(3 * 180, 3 * 160, 768, 672);
    CHECK("on cell 9", slot_open * 10 + st_slot, 9);
    slot_open = 1;
    slot_tap(100, 300, 1000, 672);
    CHECK("outside the picture: closed", slot_open * 10 + st_slot, 9);
    slot_open = 1;
    slot_tap(116 + 3 * 20, 3 * 40, 1000, 672);
    CHECK("on cell 1 of a wider window", slot_open * 10 + st_slot, 1);
    fresh();
}

/* The script: 511 characters are read, 512 are refused. */
static void test_script_length(void) {
    char text[600];
    memcpy(text, "rewind@", 7);
    memset(text + 7, '0', sizeof text - 7);
    text[510] = '1';
    text[511] = 0;
    CHECK("511 characters", parse_state_keys(text), 1);
    CHECK("one event", st_keys_n == 1 && st_keys[0].a == 1, 1);
    text[510] = '0';
    text[511] = '1';
    text[512] = 0;
    CHECK("512 characters", parse_state_keys(text), 0);
}

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    no_window = 1;
    machine();
    test_diff_table();
    test_diff_random();
    test_diff_refused();
    test_rewind_bad_difference();
    test_outside_files();
    test_marks();
    test_writes();
    test_picker();
    test_script_length();
    fresh();
    state_release();
    return check_result();
}
