/* Save states in process: a state of a machine in mid-run saved and
   loaded back gives the same bytes; every refused load, by its header or
   by a value out of its range, leaves the machine as it was with its
   message, and the values at the ends of the ranges load; the safe point;
   the scripted requests with their files; the game's CRC taken before
   any overlay. What the headless runner prints of them, and the round
   trips of whole games, are fixture_runs.sh's.
   Usage: state_test <work dir>, where it writes its files. */
#include "snes_core.inc"

#include "c_check.h"
#include "no_game.h"

static Cpu cpu;

/* A machine somewhere in its run: every memory filled, ports and latches
   half-way, a voice playing into the echo, the clock mid-frame. */
static void machine(uint8_t seed) {
    size_t i;
    for (i = 0; i < sizeof wram; i++) wram[i] = (uint8_t)(i * 7 + seed);
    for (i = 0; i < sizeof sram; i++) sram[i] = (uint8_t)(i * 3 + seed);
    for (i = 0; i < sizeof vram; i++) vram[i] = (uint8_t)(i * 5 + seed);
    for (i = 0; i < sizeof cgram; i++) cgram[i] = (uint8_t)(i + seed) & 0x7F;
    for (i = 0; i < sizeof oam; i++) oam[i] = (uint8_t)(i * 11 + seed);
    for (i = 0; i < sizeof aram; i++) aram[i] = (uint8_t)(i * 13 + seed);
    for (i = 0; i < 0x40; i++) hw[0x2100 + i] = (uint8_t)(i + seed);
    for (i = 0; i < sizeof dsp_reg; i++) dsp_reg[i] = (uint8_t)(i * 17 + seed);
    memset(&cpu, 0, sizeof cpu);
    cpu.a = (uint16_t)(0x1234 + seed);
    cpu.x = 0x56;
    cpu.s = 0x1FF0;
    cpu.m = cpu.xf = 1;
    cpu.c = 1;
    cpu.ret = 0x8123;
    wram_port = 0x1FFFF - seed;
    vram_addr = (uint16_t)(0x7FF0 + seed);
    vram_prefetch = 0xBEEF;
    cg_index = (uint8_t)(200 + seed);
    cg_write_half = 1;
    cg_latch = seed;
    oam_byte = (uint16_t)(0x3F0 + seed);
    tick_in_frame = 5000u + seed;
    spc_tick = 4000u + seed; /* a thousand ticks owed to the SPC700 */
    joy_count = 16;
    joy_cap = 0x8000;
    hv_h = 339;
    hv_v = 261;
    hv_read[1] = 1;
    bg_hofs[2] = 0x3FF;
    m7_a = -300;
    m7_x0 = -4096;
    m7_vofs = 4095;
    hdma_ch[3].on = 1;
    hdma_ch[3].mode = 7;
    hdma_ch[3].lines = 128;
    hdma_ch[3].table = 0xFFFFFF;
    memset(voice, 0, sizeof voice);
    voice[2].active = 1;
    voice[2].mode = ENV_SUSTAIN;
    voice[2].env = 0x7FF;
    voice[2].pos = 16;
    voice[2].cnt = 0xFFF;
    voice[2].kon_delay = 5;
    voice[2].p1 = -16384;
    voice[2].p2 = 16383;
    voice[2].blk[3] = -32768;
    dsp_counter = 0x77FF;
    noise = 0x7FFF;
    echo_len = 30720;
    echo_pos = 30716;
    echo_hist[1][7] = -16384;
    echo_idx = 7;
    spc_pc = (uint16_t)(0xFFC0 + seed);
    spc_timer[1].acc = 127;
    spc_timer[2].acc = 15;
    spc_timer[2].out = 15;
    spc_timer[0].stage0 = 255;
    dsp_acc = 31;
    spc_budget = -(int64_t)SPC_FRAME_CYCLES * frame_len;
}

/* A save through the resume point, as a requester makes it; the bytes are
   the caller's. */
static uint8_t *save_now(size_t *n) {
    uint8_t *p;
    state_result = 0;
    state_req = 1;
    rt_resume(&cpu);
    if (state_result != 1 || !state_data) return NULL;
    p = (uint8_t *)malloc(state_len);
    if (p) memcpy(p, state_data, state_len);
    *n = state_len;
    return p;
}

/* A load of these bytes (none with p NULL) through the resume point. */
static void load_now(const uint8_t *p, size_t n) {
    state_release();
    if (p) {
        state_data = (uint8_t *)malloc(n ? n : 1);
        if (n) memcpy(state_data, p, n);
        state_len = n;
    }
    state_result = 0;
    state_req = 2;
    rt_resume(&cpu);
}

/* Whether the machine now saves exactly these bytes. */
static int machine_is(const uint8_t *p, size_t n) {
    size_t m;
    uint8_t *now = save_now(&m);
    int same = now && p && m == n && !memcmp(now, p, n);
    free(now);
    return same;
}

static uint8_t rom_image[0x10000];

static void test_round_trip(void) {
    size_t n, m;
    uint8_t *a, *b;
    machine(1);
    a = save_now(&n);
    CHECK("a save is served", state_req, 0);
    CHECK("saved", state_result, 1);
    CHECK_TEXT("saved", state_msg, "saved");
    if (!a) return;
    CHECK("the size of a state", n, state_size());
    CHECK("the file begins with SNST", memcmp(a, "SNST", 4), 0);
    CHECK("the format", a[4] | a[5] << 8 | a[6] << 16 | (uint32_t)a[7] << 24, STATE_FMT);
    CHECK("the game", a[8] | a[9] << 8 | a[10] << 16 | (uint32_t)a[11] << 24, rom_crc);
    /* Another machine at the same stack depth, half-way through drawing
       its frame, takes the state whole. */
    machine(2);
    ppu_row = 100;
    ppu_inited = 1;
    ppu_next = 0;
    load_now(a, n);
    CHECK("loaded", state_result, 1);
    CHECK_TEXT("loaded", state_msg, "loaded");
    CHECK("the CPU record", cpu.a, 0x1235);
    CHECK("the frame's drawing starts over", ppu_row, 0);
    CHECK("HDMA is set up again", ppu_inited, 0);
    CHECK("at the set-up's tick", ppu_next, (uint64_t)frame_len * 37 / 262);
    b = save_now(&m);
    CHECK("saved again, the same size", m, n);
    CHECK("saved again, the same bytes", b && m == n && !memcmp(a, b, n), 1);
    free(a);
    free(b);
}

/* A value put into one field of a state: where it lives, its width, the
   value and whether it loads (0) or is refused by that name. */
typedef struct FieldCase {
    const char *name; /* NULL: loads */
    void *field;
    size_t size;
    int64_t value;
} FieldCase;

#define F(name, var, value) {name, &(var), sizeof(var), value}
static const FieldCase field_cases[] = {
    F("cpu m", cpu.m, 2),
    F("cpu e", cpu.e, 255),
    F("wram_port", wram_port, 0x20000),
    F("vram_addr", vram_addr, 0x8000),
    F("vram_translate", vram_translate, 256),
    F("cg_read_half", cg_read_half, 2),
    F("oam_byte", oam_byte, 0x400),
    F("tick_in_frame", tick_in_frame, 20000),
    F("joy_count", joy_count, 17),
    F("joy_count2", joy_count2, -1),
    F("hv_h", hv_h, 340),
    F("hv_read", hv_read[0], 2),
    F("dma_active", dma_active, 1),
    F("hdma mode", hdma_ch[7].mode, 8),
    F("hdma lines", hdma_ch[0].lines, 129),
    F("hdma lines", hdma_ch[0].lines, -1),
    F("hdma ind", hdma_ch[5].ind, 0x10000),
    F("m7_x0", m7_x0, 4096),
    F("m7_hofs", m7_hofs, -4097),
    F("voice pos", voice[7].pos, 17),
    F("voice cnt", voice[0].cnt, 0x1000),
    F("voice env", voice[2].env, 0x800),
    F("voice kon_delay", voice[2].kon_delay, 6),
    F("voice mode", voice[4].mode, 4),
    F("voice p1", voice[2].p1, -16385),
    F("dsp_counter", dsp_counter, 0x7800),
    F("noise", noise, 0x8000),
    F("echo_len", echo_len, 5),
    F("echo_len", echo_len, 2048 * 16),
    F("echo_len", echo_len, 2048 + 4),
    F("echo_pos", echo_pos, 30720),
    F("echo_pos", echo_pos, 30714),
    F("echo_hist", echo_hist[0][3], 16384),
    F("echo_idx", echo_idx, 8),
    F("echo_idx", echo_idx, -1),
    F("spc_halted", spc_halted, 2),
    F("spc_timer out", spc_timer[0].out, 16),
    F("spc_timer acc", spc_timer[0].acc, 128),
    F("spc_timer acc", spc_timer[2].acc, 16),
    F("dsp_acc", dsp_acc, 32),
    F("spc_budget", spc_budget, (int64_t)SPC_FRAME_CYCLES * 20000 + 1),
    F("spc_budget", spc_budget, INT64_MIN),
    F("spc_tick", spc_tick, 5004),
    /* The ends of the ranges load. */
    F(NULL, wram_port, 0),
    F(NULL, tick_in_frame, 19999),
    F(NULL, joy_count2, 16),
    F(NULL, echo_pos, 0),
    F(NULL, voice[2].pos, 0),
    F(NULL, hdma_ch[0].lines, 0),
    F(NULL, m7_y0, -4096),
    F(NULL, spc_budget, (int64_t)SPC_FRAME_CYCLES * 20000),
};

/* Each value goes into a state made from the machine; the machine keeps
   its own and then loads that state. */
static void test_fields(void) {
    size_t i, n, m;
    char want[80];
    for (i = 0; i < sizeof field_cases / sizeof *field_cases; i++) {
        const FieldCase *t = &field_cases[i];
        uint8_t old[8], *before, *bad;
        const char *what = t->name ? t->name : "a value at the end of its range";
        machine(3);
        before = save_now(&n);
        memcpy(old, t->field, t->size);
        memcpy(t->field, &t->value, t->size); /* little endian */
        bad = save_now(&m);
        memcpy(t->field, old, t->size);
        CHECK(what, before && bad && machine_is(before, n), 1);
        load_now(bad, m);
        CHECK(what, state_req, 0);
        if (!t->name) {
            CHECK(what, state_result, 1);
            CHECK_TEXT(what, state_msg, "loaded");
            CHECK(what, machine_is(bad, m), 1);
        } else {
            snprintf(want, sizeof want, "damaged state: %s out of range", t->name);
            CHECK(what, state_result, -1);
            CHECK_TEXT(what, state_msg, want);
            CHECK("the machine as it was", machine_is(before, n), 1);
        }
        free(before);
        free(bad);
    }
}

/* The header and the length: each refused before anything changes. */
typedef struct HeaderCase {
    const char *what;
    size_t at;       /* a byte changed here (0 with xor 0: none) */
    uint8_t xor_;
    long len;        /* bytes added to the length (the data grows by zeros) */
    int none;        /* no data at all */
    const char *msg;
} HeaderCase;

static const HeaderCase header_cases[] = {
    {"another magic", 0, 0x20, 0, 0, "not a state of this version"},
    {"another format", 4, 0x03, 0, 0, "not a state of this version"},
    {"a byte short", 0, 0, -1, 0, "not a state of this version"},
    {"a byte long", 0, 0, 1, 0, "not a state of this version"},
    {"empty", 0, 0, -1000000, 0, "not a state of this version"},
    {"no data", 0, 0, 0, 1, "not a state of this version"},
    {"another game", 9, 0x01, 0, 0, "state of another game"},
    {"another stack depth", 12 + offsetof(Cpu, s), 0x10, 0, 0, "state taken at another stack depth"},
};

static void test_header(void) {
    size_t i, n;
    for (i = 0; i < sizeof header_cases / sizeof *header_cases; i++) {
        const HeaderCase *t = &header_cases[i];
        uint8_t *before, *data;
        size_t len;
        machine(4);
        before = save_now(&n);
        if (!before) continue;
        len = t->len < -(long)n ? 0 : (size_t)((long)n + t->len);
        data = (uint8_t *)calloc(n + 1, 1);
        if (!data) continue;
        memcpy(data, before, len < n ? len : n);
        data[t->at] ^= t->xor_;
        load_now(t->none ? NULL : data, len);
        CHECK(t->what, state_req, 0);
        CHECK(t->what, state_result, -1);
        CHECK_TEXT(t->what, state_msg, t->msg);
        CHECK(t->what, machine_is(before, n), 1);
        free(before);
        free(data);
    }
}

/* A request waits while an interrupt handler runs or another context may
   still be in play, and is served at the first safe pass. */
static void test_safe_point(void) {
    size_t n;
    uint8_t *before;
    machine(5);
    before = save_now(&n);
    frames = 1000;
    in_nmi = 1;
    state_result = 0;
    state_req = 1;
    rt_resume(&cpu);
    CHECK("inside the NMI handler: waits", state_req, 1);
    CHECK_TEXT("inside the NMI handler", state_msg, "wait a moment and try again");
    in_nmi = 0;
    ctxs[0].depth = 1;
    rt_resume(&cpu);
    CHECK("inside a handler: waits", state_req, 1);
    CHECK_TEXT("inside a handler", state_msg, "wait a moment and try again");
    ctxs[0].depth = 0;
    ctxs[2].used = 1;
    ctx_last_switch = 1000 - 119;
    rt_resume(&cpu);
    CHECK("a switch 119 frames ago: waits", state_req, 1);
    CHECK_TEXT("a switch 119 frames ago", state_msg, "not possible during the intro or title screen");
    ctx_last_switch = 1000 - 120;
    rt_resume(&cpu);
    CHECK("no switch for 120 frames: served", state_req, 0);
    CHECK("no switch for 120 frames: saved", state_result, 1);
    CHECK("the state the machine had", before && state_len == n && !memcmp(state_data, before, n), 1);
    ctxs[2].used = 0;
    CHECK("the resume point was seen", state_seen, 1);
    free(before);
}

static const struct {
    const char *arg;
    int ok;
    const char *path;
    uint32_t frame;
} script_cases[] = {
    {"a.sst@5", 1, "a.sst", 5},
    {"dir/x@y.sst@0", 1, "dir/x@y.sst", 0},
    {"a.sst@4294967295", 1, "a.sst", 0xFFFFFFFFu},
    {"@5", 0, NULL, 0},
    {"a.sst@", 0, NULL, 0},
    {"a.sst@5x", 0, NULL, 0},
    {"a.sst@-5", 0, NULL, 0},
    {"a.sst", 0, NULL, 0},
    {"a.sst@4294967296", 0, NULL, 0},
};

static void test_script_parse(void) {
    size_t i;
    char path[1200];
    for (i = 0; i < sizeof script_cases / sizeof *script_cases; i++) {
        st_save_path[0] = st_load_path[0] = 0;
        CHECK(script_cases[i].arg, parse_state_script(script_cases[i].arg, 1), script_cases[i].ok);
        CHECK(script_cases[i].arg, parse_state_script(script_cases[i].arg, 0), script_cases[i].ok);
        if (!script_cases[i].ok) {
            CHECK_TEXT(script_cases[i].arg, st_save_path, "");
            continue;
        }
        CHECK_TEXT(script_cases[i].arg, st_save_path, script_cases[i].path);
        CHECK_TEXT(script_cases[i].arg, st_load_path, script_cases[i].path);
        CHECK(script_cases[i].arg, st_save_frame, script_cases[i].frame);
        CHECK(script_cases[i].arg, st_load_frame, script_cases[i].frame);
    }
    memset(path, 'p', sizeof path);
    strcpy(path + 1023, "@1");
    CHECK("a path of 1023 characters", parse_state_script(path, 1), 1);
    path[1023] = 'p';
    strcpy(path + 1024, "@1");
    CHECK("a path of 1024 characters", parse_state_script(path, 1), 0);
    st_save_path[0] = st_load_path[0] = 0;
}

/* The size of the file dir/name, or -1 when it cannot be opened. */
static long file_size(const char *dir, const char *name) {
    char path[1100];
    FILE *f;
    long size = -1;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    f = fopen(path, "rb");
    if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (f) fclose(f);
    return size;
}

/* The frame end that makes `frames` f: the scripted requests polled. */
static int frame_end_at(uint32_t f) {
    frames = f;
    state_script_poll();
    return state_req;
}

/* The scripted requests at the frame ends: the save made at the first
   safe pass from its frame on and written to its file, the load read from
   the file, and a request never served given up after 600 frames. */
static void test_script(const char *dir) {
    char arg[1100];
    size_t n;
    uint8_t *saved;
    machine(6);
    saved = save_now(&n);
    snprintf(arg, sizeof arg, "%s/script.sst@50", dir);
    CHECK("--state-save", parse_state_script(arg, 1), 1);
    CHECK("--state-load", parse_state_script(arg, 0), 1);
    CHECK("before its frame", frame_end_at(49), 0);
    CHECK("the save first", frame_end_at(50), 1);
    CHECK("the save first", st_script, 1);
    CHECK("the load waits for the save", frame_end_at(51), 1);
    rt_resume(&cpu);
    CHECK("served", state_req, 0);
    CHECK("finished", st_script, 0);
    CHECK("the file holds the state", file_size(dir, "script.sst"), (long)n);
    machine(7);
    CHECK("then the load", frame_end_at(52), 2);
    CHECK("read from the file", state_len, n);
    rt_resume(&cpu);
    CHECK("loaded", state_result, 1);
    CHECK("the state of the file", saved && machine_is(saved, n), 1);
    CHECK("each is made once", frame_end_at(2000), 0);
    free(saved);

    /* Never served: given up when more than 600 frames have passed. */
    snprintf(arg, sizeof arg, "%s/never.sst@100", dir);
    parse_state_script(arg, 1);
    CHECK("made", frame_end_at(100), 1);
    CHECK("still waiting after 600 frames", frame_end_at(700), 1);
    CHECK("given up", frame_end_at(701), 0);
    CHECK("given up", state_result, -1);
    CHECK("given up", st_script, 0);
    CHECK("no file", file_size(dir, "never.sst"), -1);
}

/* The game is the ROM as loaded: a patch over the image changes nothing of
   a state's game. */
static void test_rom_crc(const char *dir) {
    char path[1100];
    FILE *f;
    size_t i, n;
    uint8_t *saved, patch[4] = {1, 2, 3, 4};
    for (i = 0; i < sizeof rom_image; i++) rom_image[i] = (uint8_t)(i >> 3);
    snprintf(path, sizeof path, "%s/game.sfc", dir);
    f = fopen(path, "wb");
    if (!f || fwrite(rom_image, 1, sizeof rom_image, f) != sizeof rom_image) {
        printf("cannot write %s\n", path);
        failures++;
    }
    if (f) fclose(f);
    CHECK("load_rom", load_rom(path), 1);
    CHECK("the CRC of the image", rom_crc, crc32_update(0, rom_image, sizeof rom_image));
    machine(8);
    saved = save_now(&n);
    CHECK("rom_overlay", rom_overlay(0x008000, patch, sizeof patch), 0);
    CHECK("the CRC of the image as loaded", rom_crc, crc32_update(0, rom_image, sizeof rom_image));
    machine(9);
    load_now(saved, n);
    CHECK("a state made before the patch loads", state_result, 1);
    free(saved);
}

int main(int argc, char **argv) {
    size_t i;
    (void)run_rom;
    if (argc != 2) {
        printf("usage: state_test <work dir>\n");
        return 2;
    }
    ctxs[0].used = 1;
    for (i = 0; i < 0x8000; i++) rom_image[i] = (uint8_t)i;
    rom = rom_image;
    rom_size = 0x8000;
    rom_crc = crc32_update(0, rom, rom_size);
    test_round_trip();
    test_fields();
    test_header();
    test_safe_point();
    test_script_parse();
    test_script(argv[1]);
    test_rom_crc(argv[1]);
    return check_result();
}
