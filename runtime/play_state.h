/* play_state.h: the player's side of save states, included by snes_play.c:
   nine slots on disk, rewind, the notices that say what happened, the slot
   picker, and for runs without a window a script of state keys and the
   hashes of the memories at exit.

   Not written yet: the runtime does not take states, so every entry below
   is here under its final name and does nothing, except the reading of
   --state-script (so that a malformed one is refused as it will be) and
   the hashes of --hash-wram. */
#ifndef PLAY_STATE_H
#define PLAY_STATE_H

#define ST_SCRIPT_MAX 32

static char st_toast[96];   /* the notice shown over the picture */
static char st_toast2[96];  /* its explanation, empty when none */
static int st_toast_left;   /* frames it still shows */
static int st_echo;         /* also print notices on standard output */
static int st_rewound;      /* a rewind is in progress */
static int slot_open;       /* the slot picker is on screen */

PLAY_UNUSED static void play_state_init(const char *rom_path) {
    (void)rom_path;
}

PLAY_UNUSED static void st_request(int kind) {
    (void)kind;
}

PLAY_UNUSED static void st_change_slot(int d) {
    (void)d;
}

PLAY_UNUSED static void play_state_tick(int want_rewind, int idle) {
    (void)want_rewind;
    (void)idle;
}

PLAY_UNUSED static void slot_open_now(void) {
}

PLAY_UNUSED static void slot_close(void) {
    slot_open = 0;
}

PLAY_UNUSED static void slot_draw(const uint8_t *picture) {
    (void)picture;
}

PLAY_UNUSED static void slot_key(int scancode) {
    (void)scancode;
}

PLAY_UNUSED static void slot_pad(int button) {
    (void)button;
}

/* --state-script: events NAME@A or NAME@A-B joined by ',' (at most 32),
   NAME one of save, load, rewind, slot+, slot-; 1 when well formed. */
PLAY_UNUSED static int parse_state_keys(const char *arg) {
    static const char *const names[] = {"save", "load", "rewind", "slot+", "slot-"};
    const char *p = arg;
    int n = 0;
    if (strlen(arg) > 511) return 0;
    for (;;) {
        const char *at = strchr(p, '@'), *end;
        uint32_t a = 0, b;
        size_t i, len;
        if (!at || ++n > ST_SCRIPT_MAX) return 0;
        len = (size_t)(at - p);
        for (i = 0; i < sizeof names / sizeof *names; i++)
            if (strlen(names[i]) == len && !strncmp(p, names[i], len)) break;
        if (i == sizeof names / sizeof *names) return 0;
        end = at + 1;
        if (*end >= '0' && *end <= '9' && !parse_dec(end, &end, &a)) return 0;
        b = a;
        if (*end == '-') {
            b = 0;
            end++;
            if (*end >= '0' && *end <= '9' && !parse_dec(end, &end, &b)) return 0;
            if (b < a) return 0;
        }
        if (!*end) return 1;
        if (*end != ',') return 0;
        p = end + 1;
    }
}

/* Whether the script holds the rewind key in this frame. */
PLAY_UNUSED static int play_state_script(void) {
    return 0;
}

/* --hash-wram, at exit. */
PLAY_UNUSED static void st_print_hash(void) {
    printf("wram: %08x\n", (unsigned)fnv1a(wram, sizeof wram));
    printf("vram: %08x\n", (unsigned)fnv1a(vram, sizeof vram));
    printf("cgram: %08x\n", (unsigned)fnv1a(cgram, sizeof cgram));
    printf("oam: %08x\n", (unsigned)fnv1a(oam, sizeof oam));
}

#endif
