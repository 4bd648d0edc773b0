/* play_state.h: the player's side of save states, included by play_view.h
   once the files, the options and the menu's canvas are known: nine slots
   on disk, each with a small picture and the time it was saved; a rewind
   through the last ten seconds or so while a key is held; the notices that
   say what happened; the slot picker, a grid of the nine slots over the
   game picture; and, for runs without a window, a script of state keys
   and the hashes of the memories at exit.

   The runtime (snes_state.inc) takes and loads a state only at a safe pass
   through the game's resume point, so every request here is posted, then
   watched once a frame (play_state_tick) until the runtime has dealt with
   it or it has waited too long.

   Rewind keeps the newest captured state whole (st_full) and, in a ring,
   the differences back to older ones: each the XOR of two states as runs
   of equal bytes to skip and literal bytes, so a steady game costs little.
   A difference is checked whole before it touches the state it changes.

   Slot files come from outside (players share them): a state is read only
   up to the size of this build's plus a byte, and the runtime checks every
   field before the game sees it; a picture is used only when its size and
   header are exactly ours. */
#ifndef PLAY_STATE_H
#define PLAY_STATE_H

#include <time.h>

#define ST_SLOTS 9
#define ST_RING 150           /* captured states kept for rewind */
#define ST_EVERY 4            /* frames between captures: the ring covers about 10 s */
#define ST_GIVE_UP_FRAMES 90  /* a request without a safe point by then is dropped */
#define ST_TOAST_FRAMES 120   /* how long a notice shows */
#define ST_SCRIPT_MAX 32
#define ST_PATH_MAX RT_PATH_MAX

#define SLOT_TW 48
#define SLOT_TH 42
#define SLOT_HEAD 6                                   /* width, height, save time */
#define SLOT_PIC_BYTES (SLOT_TW * SLOT_TH * 3)
#define SLOT_FILE_BYTES (SLOT_HEAD + SLOT_PIC_BYTES) /* 6,054 */

/* What is in flight (st_pending). */
enum { ST_IDLE, ST_KIND_SAVE, ST_KIND_LOAD, ST_KIND_CAPTURE, ST_KIND_STEP };

typedef struct StDelta {
    uint8_t *d; /* records: uint32 equal bytes to skip, uint32 literal bytes, the literal (a XOR b) */
    size_t n;
} StDelta;

/* ==== state ==== */

static char st_rom_path[ST_PATH_MAX]; /* the base of the slot files; empty when the ROM's path is too long */
static int st_slot = 1;               /* the current slot, 1 to 9 */
static int st_pending;                /* the request in flight (ST_KIND_*), ST_IDLE when none */
static uint32_t st_since;             /* the frame it was made */
static int st_req_slot;               /* the slot of a save or load in flight: the slot may change meanwhile */

static char st_toast[96];   /* the notice shown over the picture */
static char st_toast2[96];  /* its explanation, empty when none */
static int st_toast_left;   /* frames it still shows (the player counts it down) */
static int st_echo;         /* also print notices on standard output */

static uint8_t *st_full;          /* the newest captured state, or the one rewound to */
static size_t st_full_len;
static StDelta st_ring[ST_RING];  /* st_ring[(st_head - 1 - k) mod ST_RING]: the k-th difference back */
static int st_head, st_count;     /* the next slot to fill; differences held (at most ST_RING) */
static int st_rewound;            /* a rewind is in progress: its first step loads st_full itself */
static uint32_t st_next_capture;  /* the frame from which the next capture is due */

/* What a slot holds for the picker (slot_has). */
enum { SLOT_EMPTY, SLOT_STATE, SLOT_OTHER_GAME };

/* The picker: on screen, the highlighted slot, and per slot 1-9 what it
   holds (SLOT_*), whether its picture was read, its save time (seconds
   since 1970) and its picture. */
static int slot_open;
static int slot_cur;
static int slot_has[ST_SLOTS + 1], slot_pic[ST_SLOTS + 1];
static uint32_t slot_when[ST_SLOTS + 1];
static uint8_t slot_img[ST_SLOTS + 1][SLOT_PIC_BYTES];

/* --state-script: each event acts while the frame is within a to b. */
enum { KEY_SAVE, KEY_LOAD, KEY_REWIND, KEY_SLOT_UP, KEY_SLOT_DOWN };
typedef struct StKey {
    int kind;
    uint32_t a, b;
} StKey;
static StKey st_keys[ST_SCRIPT_MAX];
static int st_keys_n;

/* ==== differences ==== */

/* The count of equal bytes of a and b from i, eight at a time while it
   can. */
static size_t st_same_run(const uint8_t *a, const uint8_t *b, size_t i, size_t n) {
    size_t j = i;
    while (n - j >= 8) {
        uint64_t x, y;
        memcpy(&x, a + j, 8);
        memcpy(&y, b + j, 8);
        if (x != y) break;
        j += 8;
    }
    while (j < n && a[j] == b[j]) j++;
    return j - i;
}

typedef struct StOut {
    uint8_t *p;
    size_t len, cap;
} StOut;

/* Room for more bytes: 4,096 at first, then doubling; 0 when there is no
   memory. */
static int st_out_room(StOut *o, size_t more) {
    size_t cap = o->cap ? o->cap : 4096;
    uint8_t *p;
    while (cap - o->len < more) cap *= 2;
    if (cap == o->cap) return 1;
    p = (uint8_t *)realloc(o->p, cap);
    if (!p) return 0;
    o->p = p;
    o->cap = cap;
    return 1;
}

/* The difference of two states of n bytes that, applied to b, gives a.
   From each place: the run of equal bytes is skipped, then the literal
   runs on until 8 equal bytes in a row (shorter runs stay inside it, as
   zeros); data that ends inside a skip gives a last record without
   literal. 1 with the allocated difference in *out, 0 without memory. */
static int st_diff(const uint8_t *a, const uint8_t *b, size_t n, uint8_t **out, size_t *out_len) {
    StOut o = {NULL, 0, 0};
    size_t i = 0;
    if (n > 0xFFFFFFFFu) return 0;
    while (i < n) {
        size_t skip = st_same_run(a, b, i, n), start = i + skip, j = start, same = 0, lit, k;
        uint32_t head[2];
        while (j < n && same < 8) {
            same = a[j] == b[j] ? same + 1 : 0;
            j++;
        }
        lit = j - start - same;
        if (!st_out_room(&o, 8 + lit)) {
            free(o.p);
            return 0;
        }
        head[0] = (uint32_t)skip;
        head[1] = (uint32_t)lit;
        memcpy(o.p + o.len, head, 8);
        for (k = 0; k < lit; k++) o.p[o.len + 8 + k] = (uint8_t)(a[start + k] ^ b[start + k]);
        o.len += 8 + lit;
        i = start + lit;
    }
    *out = o.p;
    *out_len = o.len;
    return 1;
}

/* Whether every record of a difference lies inside it and inside a buffer
   of n bytes, with nothing left over. */
static int st_diff_fits(const uint8_t *d, size_t dn, size_t n) {
    size_t at = 0, pos = 0;
    while (dn - at >= 8) {
        uint32_t rec[2];
        memcpy(rec, d + at, 8);
        at += 8;
        if (rec[0] > n - pos) return 0;
        pos += rec[0];
        if (rec[1] > n - pos || rec[1] > dn - at) return 0;
        pos += rec[1];
        at += rec[1];
    }
    return at == dn;
}

/* Applies a difference to a buffer of n bytes in place; 0, with the
   buffer untouched, when it does not fit it. */
static int st_apply(uint8_t *buf, size_t n, const uint8_t *d, size_t dn) {
    size_t at = 0, pos = 0;
    if (!st_diff_fits(d, dn, n)) return 0;
    while (at < dn) {
        uint32_t rec[2], k;
        memcpy(rec, d + at, 8);
        at += 8;
        pos += rec[0];
        for (k = 0; k < rec[1]; k++) buf[pos + k] ^= d[at + k];
        pos += rec[1];
        at += rec[1];
    }
    return 1;
}

/* Drops every difference: the history behind st_full is gone. */
static void st_ring_clear(void) {
    int i;
    for (i = 0; i < ST_RING; i++) {
        free(st_ring[i].d);
        st_ring[i].d = NULL;
        st_ring[i].n = 0;
    }
    st_head = st_count = 0;
}

/* ==== notices ==== */

/* A notice with its explanation (empty for none), shown for 120 frames;
   the texts come translated. */
static void st_notice(const char *text, const char *why) {
    snprintf(st_toast, sizeof st_toast, "%s", text);
    snprintf(st_toast2, sizeof st_toast2, "%s", why);
    st_toast_left = ST_TOAST_FRAMES;
    if (!st_echo) return;
    if (why[0])
        printf("state: %s: %s (frame %u)\n", text, why, (unsigned)frames);
    else
        printf("state: %s (frame %u)\n", text, (unsigned)frames);
}

/* A notice of the menu's texts, with the slot number where it has %d. */
static void st_say(const char *en, int n) {
    char text[96];
    snprintf(text, sizeof text, tr(en), n);
    st_notice(text, "");
}

/* A request that failed: the runtime's reason under it, unless the game
   never reached its resume point. */
static void st_fail(const char *what) {
    if (!state_seen)
        st_say("Save states are not available in this game", 0);
    else
        st_notice(tr(what), tr(state_msg));
}

/* ==== slot files ==== */

/* The file of slot s with the extension ext ("sst" or "thumb"): where
   states are written (save_path), or in the other place a state may be
   (save_other_path); 0 when there is none or the path does not fit. */
static int slot_file(int s, const char *ext, int other, char *out, size_t n) {
    char tail[16];
    if (!st_rom_path[0]) return 0;
    snprintf(tail, sizeof tail, ".s%d.%s", s, ext);
    return other ? save_other_path(st_rom_path, tail, out, n) : save_path(st_rom_path, tail, out, n);
}

/* Slot s's state file open for reading: of the file where states are
   written and the one in the other place, the newer, else the one that
   opens; NULL when neither does. *other says which opened (its picture is
   beside it); *fits is 0 when the slot's path does not fit or its file is
   refused. */
static FILE *slot_state_open(int s, int *fits, int *other) {
    char path[2][ST_PATH_MAX];
    FILE *f = NULL;
    int has_other, first, k;
    *other = 0;
    *fits = slot_file(s, "sst", 0, path[0], sizeof path[0]);
    if (!*fits) return NULL;
    /* A named pipe or a device is no state: refused, never opened. */
    if (play_refused(path[0])) {
        *fits = 0;
        return NULL;
    }
    has_other = slot_file(s, "sst", 1, path[1], sizeof path[1]);
    first = has_other && file_newer(path[1], path[0]);
    for (k = 0; k < 1 + has_other && !f; k++) {
        *other = first ^ k;
        if (!*other || !play_refused(path[1])) f = rt_fopen(path[*other], "rb");
    }
    return f;
}

/* Whether a slot file's head names another ROM: a state's magic with
   another game's CRC-32. A file too short for a head, or that is no state
   at all, is not another game's. Slots are named after the ROM's file name,
   so two games of one name meet in them. */
static int st_other_game(FILE *f) {
    uint8_t head[12];
    uint32_t magic, crc;
    if (fread(head, 1, sizeof head, f) != sizeof head) return 0;
    memcpy(&magic, head, 4);
    memcpy(&crc, head + 8, 4);
    return magic == STATE_MAGIC && crc != rom_crc;
}

/* Whether the file a save of slot s would replace holds another game's
   state. Only a regular file is opened, and without a word: whatever else
   stands there (a named pipe, a folder) the save meets as it always has. */
static int slot_taken(int s) {
    char path[ST_PATH_MAX];
    FILE *f;
    int other;
    if (!slot_file(s, "sst", 0, path, sizeof path) || play_file_kind(path) != PLAY_FILE_REGULAR ||
        !(f = rt_fopen(path, "rb")))
        return 0;
    other = st_other_game(f);
    fclose(f);
    return other;
}

typedef struct StBytes {
    const uint8_t *p;
    size_t n;
} StBytes;

static int st_write_bytes(FILE *f, void *ctx) {
    const StBytes *b = (const StBytes *)ctx;
    return fwrite(b->p, 1, b->n, f) == b->n;
}

/* The slot picture of the last complete picture (its console columns),
   each pixel the average of its block, with the header. */
static void slot_thumb(uint8_t *out, uint32_t when) {
    int e = (fb_front_w - SCREEN_W) / 2, tx, ty, c;
    out[0] = SLOT_TW;
    out[1] = SLOT_TH;
    for (c = 0; c < 4; c++) out[2 + c] = (uint8_t)(when >> (8 * c));
    for (ty = 0; ty < SLOT_TH; ty++)
        for (tx = 0; tx < SLOT_TW; tx++) {
            int x0 = tx * SCREEN_W / SLOT_TW, x1 = (tx + 1) * SCREEN_W / SLOT_TW;
            int y0 = ty * SCREEN_H / SLOT_TH, y1 = (ty + 1) * SCREEN_H / SLOT_TH, x, y;
            unsigned sum[3] = {0, 0, 0}, count = (unsigned)((x1 - x0) * (y1 - y0));
            for (y = y0; y < y1; y++)
                for (x = x0; x < x1; x++) {
                    const uint8_t *p = fb_front + ((size_t)y * (size_t)fb_front_w + (size_t)(x + e)) * 3;
                    for (c = 0; c < 3; c++) sum[c] += p[c];
                }
            for (c = 0; c < 3; c++) out[SLOT_HEAD + (ty * SLOT_TW + tx) * 3 + c] = (uint8_t)(sum[c] / count);
        }
}

/* The state just saved into the current slot, then its picture. A state
   without its picture loses the slot's old picture, which would show
   another save. Another game's state in the slot is never written over:
   it would be lost without a word. */
static void slot_write(void) {
    static uint8_t thumb[SLOT_FILE_BYTES];
    char path[ST_PATH_MAX], text[96];
    StBytes b;
    if (slot_taken(st_req_slot)) {
        snprintf(text, sizeof text, tr("Not saved (slot %d)"), st_req_slot);
        st_notice(text, tr("the slot holds another game's state"));
        return;
    }
    b.p = state_data;
    b.n = state_len;
    if (!slot_file(st_req_slot, "sst", 0, path, sizeof path) ||
        replace_file(path, "wb", st_write_bytes, &b) != REPLACE_OK) {
        st_say("Cannot write the state", 0);
        return;
    }
    slot_thumb(thumb, (uint32_t)time(NULL));
    b.p = thumb;
    b.n = sizeof thumb;
    if (slot_file(st_req_slot, "thumb", 0, path, sizeof path) &&
        replace_file(path, "wb", st_write_bytes, &b) != REPLACE_OK)
        remove(path);
    st_say("State saved (slot %d)", st_req_slot);
}

/* The current slot's file into state_data for a load; 0 after a notice
   when there is none or it cannot be read. A game that has not reached a
   resume point has no states: an empty slot says so, as a save does. */
static int slot_read(void) {
    int fits, other, ok;
    FILE *f = slot_state_open(st_slot, &fits, &other);
    if (!f) {
        if (fits && !state_seen)
            st_say("Save states are not available in this game", 0);
        else
            st_say(fits ? "Slot %d is empty" : "Cannot read the state", st_slot);
        return 0;
    }
    ok = st_read_stream(f);
    fclose(f);
    if (!ok) st_say("Cannot read the state", 0);
    return ok;
}

/* Slot s's marks for the picker: whether it has a state and whose, and
   its picture and time when it is this game's and its picture file is
   exactly one of ours. */
static void slot_marks(int s) {
    static uint8_t buf[SLOT_FILE_BYTES + 1];
    char path[ST_PATH_MAX];
    int fits, other;
    FILE *f = slot_state_open(s, &fits, &other);
    size_t got = 0;
    slot_has[s] = SLOT_EMPTY;
    slot_pic[s] = 0;
    if (!f) return;
    slot_has[s] = st_other_game(f) ? SLOT_OTHER_GAME : SLOT_STATE;
    fclose(f);
    if (slot_has[s] == SLOT_OTHER_GAME) return;
    if (!slot_file(s, "thumb", other, path, sizeof path) || play_refused(path) || !(f = rt_fopen(path, "rb"))) return;
    got = fread(buf, 1, sizeof buf, f);
    fclose(f);
    if (got != SLOT_FILE_BYTES || buf[0] != SLOT_TW || buf[1] != SLOT_TH) return;
    slot_pic[s] = 1;
    slot_when[s] = (uint32_t)buf[2] | (uint32_t)buf[3] << 8 | (uint32_t)buf[4] << 16 | (uint32_t)buf[5] << 24;
    memcpy(slot_img[s], buf + SLOT_HEAD, SLOT_PIC_BYTES);
}

/* ==== requests ==== */

PLAY_UNUSED static void play_state_init(const char *rom_path) {
    if (strlen(rom_path) < sizeof st_rom_path) memcpy(st_rom_path, rom_path, strlen(rom_path) + 1);
}

/* Posts a save (1), a load of the current slot (2) or a rewind capture
   (3). The player's own requests take the place of a capture in flight;
   anything else in flight wins. */
PLAY_UNUSED static void st_request(int kind) {
    if ((kind == ST_KIND_SAVE || kind == ST_KIND_LOAD) && st_pending == ST_KIND_CAPTURE) {
        state_req = 0;
        st_pending = ST_IDLE;
    }
    if (st_pending) return;
    state_result = 0;
    st_req_slot = st_slot;
    if (kind == ST_KIND_LOAD && !slot_read()) return;
    /* A failure's reason is this request's own. */
    state_msg = "";
    st_pending = kind;
    state_req = kind == ST_KIND_LOAD ? 2 : 1;
    st_since = frames;
}

PLAY_UNUSED static void st_change_slot(int d) {
    st_slot = (st_slot - 1 + d + ST_SLOTS) % ST_SLOTS + 1;
    st_say("Slot %d", st_slot);
}

/* A capture just saved by the runtime goes in: the difference back to the
   newest state into the ring, then the capture becomes the newest. With
   no newest state of its length the history starts again. */
static void st_push(void) {
    const uint8_t *now = state_data;
    size_t n = state_len;
    uint8_t *d;
    size_t dn;
    if (st_full && st_full_len == n) {
        if (!st_diff(st_full, now, n, &d, &dn)) {
            st_ring_clear();
        } else {
            if (st_echo) {
                uint8_t *copy = (uint8_t *)malloc(n);
                if (copy) {
                    memcpy(copy, now, n);
                    if (!st_apply(copy, n, d, dn) || memcmp(copy, st_full, n) != 0)
                        printf("state: the ring difference does not give back the previous state (frame %u)\n",
                               (unsigned)frames);
                    free(copy);
                }
            }
            free(st_ring[st_head].d);
            st_ring[st_head].d = d;
            st_ring[st_head].n = dn;
            st_head = (st_head + 1) % ST_RING;
            if (st_count < ST_RING) st_count++;
        }
        memcpy(st_full, now, n);
        return;
    }
    st_ring_clear();
    free(st_full);
    st_full_len = 0;
    st_full = (uint8_t *)malloc(n);
    if (!st_full) return;
    memcpy(st_full, now, n);
    st_full_len = n;
}

/* One step back: from the second step of a rewind on, the newest
   difference left is applied to st_full (one that does not fit empties
   the ring and leaves st_full as it was); at the start of the history the
   oldest state is loaded again. */
static void st_rewind_step(void) {
    if (st_rewound && st_count > 0) {
        int h = (st_head + ST_RING - 1) % ST_RING;
        if (st_apply(st_full, st_full_len, st_ring[h].d, st_ring[h].n)) {
            st_head = h;
            st_count--;
        } else {
            st_ring_clear();
        }
    }
    st_rewound = 1;
    if (!state_data || state_len != st_full_len) {
        state_release();
        state_data = (uint8_t *)malloc(st_full_len);
        if (!state_data) {
            state_msg = "out of memory";
            st_fail("Cannot load");
            return;
        }
        state_len = st_full_len;
    }
    memcpy(state_data, st_full, st_full_len);
    state_result = 0;
    state_msg = "";
    if (st_echo) printf("state: rewind step, %d older states (frame %u)\n", st_count, (unsigned)frames);
    st_pending = ST_KIND_STEP;
    state_req = 2;
    st_since = frames;
}

/* The request in flight, once the runtime has dealt with it or it has
   waited too long. */
static void st_settle(void) {
    int kind = st_pending;
    if (state_req) {
        if (frames - st_since > ST_GIVE_UP_FRAMES) {
            state_req = 0;
            st_pending = ST_IDLE;
            if (kind == ST_KIND_SAVE) st_fail("Cannot save");
            if (kind == ST_KIND_LOAD) st_fail("Cannot load");
        }
        return;
    }
    st_pending = ST_IDLE;
    if (state_result != 1) {
        st_fail(kind == ST_KIND_LOAD || kind == ST_KIND_STEP ? "Cannot load" : "Cannot save");
        return;
    }
    switch (kind) {
    case ST_KIND_SAVE: slot_write(); break;
    case ST_KIND_LOAD:
        /* A rewind never crosses a load. */
        st_ring_clear();
        free(st_full);
        st_full = NULL;
        st_full_len = 0;
        st_say("State loaded (slot %d)", st_req_slot);
        break;
    case ST_KIND_CAPTURE: st_push(); break;
    default: break;
    }
}

/* Once a frame: watches the request in flight; otherwise, unless the game
   waits (idle), steps back while rewind is wanted, or captures every
   ST_EVERY frames. */
PLAY_UNUSED static void play_state_tick(int want_rewind, int idle) {
    if (st_pending) {
        st_settle();
        return;
    }
    if (idle) return;
    if (want_rewind && st_full) {
        st_rewind_step();
        return;
    }
    st_rewound = 0;
    if (frames >= st_next_capture) {
        st_next_capture = frames + ST_EVERY;
        st_request(ST_KIND_CAPTURE);
    }
}

/* ==== the slot picker ==== */

#define SLOT_CELL_X(i) (16 + (i) % 3 * 76)
#define SLOT_CELL_Y(i) (38 + (i) / 3 * 57)
#define SLOT_CELL_W 72
#define SLOT_CELL_H 54

PLAY_UNUSED static void slot_open_now(void) {
    int s;
    if (!state_seen) {
        st_say("Save states are not available in this game", 0);
        return;
    }
    for (s = 1; s <= ST_SLOTS; s++) slot_marks(s);
    slot_cur = st_slot;
    slot_open = 1;
}

PLAY_UNUSED static void slot_close(void) {
    slot_open = 0;
}

PLAY_UNUSED static void slot_choose(int s) {
    st_slot = s;
    slot_close();
    st_say("Slot %d", s);
}

/* One cell: its frame, the picture or a mark in its place, the slot's
   number and its time. */
static void slot_cell(int i) {
    int s = i + 1, x = SLOT_CELL_X(i), y = SLOT_CELL_Y(i), lit = s == slot_cur;
    int px = x + 12, py = y + 2, row;
    char num[2];
    cv_rect(&cv, x, y, SLOT_CELL_W, SLOT_CELL_H, lit ? UI_GOLD : 0x3A4A98);
    cv_rect(&cv, x + 2, y + 2, SLOT_CELL_W - 4, SLOT_CELL_H - 4, lit ? 0x1C2C78 : 0x0A1038);
    if (slot_pic[s]) {
        for (row = 0; row < SLOT_TH; row++)
            memcpy(fb_menu + ((size_t)(py + row) * SCREEN_W + (size_t)px) * 3, slot_img[s] + row * SLOT_TW * 3,
                   SLOT_TW * 3);
    } else {
        /* A mark in its place, in two lines where one would not fit. */
        const char *mark = slot_has[s] == SLOT_OTHER_GAME ? tr("OTHER GAME") : slot_has[s] ? "?" : tr("EMPTY");
        char l1[32], l2[32];
        cv_rect(&cv, px, py, SLOT_TW, SLOT_TH, 0x060A20);
        notice_lines(mark, SLOT_TW - 2, l1, l2, sizeof l1);
        if (l2[0]) {
            text_center(&cv, px, SLOT_TW, py + SLOT_TH / 2 - UI_LINE + 1, l1, UI_DIM);
            text_center(&cv, px, SLOT_TW, py + SLOT_TH / 2 + 1, l2, UI_DIM);
        } else {
            text_center(&cv, px, SLOT_TW, py + (SLOT_TH - 7) / 2, l1, UI_DIM);
        }
    }
    num[0] = (char)('0' + s);
    num[1] = 0;
    text_draw(&cv, px + 2, py + 1, num, UI_GOLD, 1);
    if (slot_pic[s]) {
        char when[32];
        time_t t = (time_t)slot_when[s];
        struct tm *tm = localtime(&t);
        if (tm && strftime(when, sizeof when, "%d-%m %H:%M", tm))
            text_center(&cv, x, SLOT_CELL_W, y + 44, when, lit ? UI_TEXT : UI_DIM);
    }
}

/* The picker on the menu's canvas over the dimmed picture. */
PLAY_UNUSED static void slot_draw(const uint8_t *picture) {
    const char *title = tr("SAVE STATES");
    int i;
    ui_backdrop(&cv, picture);
    ui_panel(&cv, 8, 8, 240, 208);
    text_draw2x(&cv, 8 + (240 - text_w2x(title)) / 2, 14, title, UI_GOLD, UI_SHADOW);
    ui_rule(&cv, 18, 31, 220);
    for (i = 0; i < ST_SLOTS; i++) slot_cell(i);
}

/* Arrows move round within a row and a column, Return, keypad Enter and
   Space choose, Escape and F6 close. */
PLAY_UNUSED static void slot_key(int sc) {
    int col = (slot_cur - 1) % 3, row = (slot_cur - 1) / 3;
    switch (sc) {
    case SDL_SCANCODE_LEFT: col = (col + 2) % 3; break;
    case SDL_SCANCODE_RIGHT: col = (col + 1) % 3; break;
    case SDL_SCANCODE_UP: row = (row + 2) % 3; break;
    case SDL_SCANCODE_DOWN: row = (row + 1) % 3; break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE: slot_choose(slot_cur); return;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_F6: slot_close(); return;
    default: return;
    }
    slot_cur = row * 3 + col + 1;
}

/* A controller: the d-pad as the arrows, A as Return, B as Escape. */
PLAY_UNUSED static void slot_pad(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: slot_key(SDL_SCANCODE_UP); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: slot_key(SDL_SCANCODE_DOWN); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: slot_key(SDL_SCANCODE_LEFT); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: slot_key(SDL_SCANCODE_RIGHT); break;
    case SDL_CONTROLLER_BUTTON_A: slot_key(SDL_SCANCODE_RETURN); break;
    case SDL_CONTROLLER_BUTTON_B: slot_key(SDL_SCANCODE_ESCAPE); break;
    default: break;
    }
}

/* A finger at (px, py) of a window output of w x h (one on the touch
   controls is the caller's): outside the picture it closes the picker, on
   a cell it chooses it. */
PLAY_UNUSED static void slot_tap(int px, int py, int w, int h) {
    int x, y, i;
    if (!view_canvas_pt(px, py, w, h, &x, &y)) {
        slot_close();
        return;
    }
    for (i = 0; i < ST_SLOTS; i++)
        if (x >= SLOT_CELL_X(i) && x < SLOT_CELL_X(i) + SLOT_CELL_W && y >= SLOT_CELL_Y(i) &&
            y < SLOT_CELL_Y(i) + SLOT_CELL_H) {
            slot_choose(i + 1);
            return;
        }
}

/* ==== runs without a window ==== */

/* --state-script: events NAME@A or NAME@A-B joined by ',' (at most 32),
   NAME one of save, load, rewind, slot+, slot-, a missing number 0; 1
   when well formed. A text of 512 characters or more is refused, never
   cut. */
PLAY_UNUSED static int parse_state_keys(const char *arg) {
    static const char *const names[] = {"save", "load", "rewind", "slot+", "slot-"};
    const char *p = arg;
    int n = 0;
    if (strlen(arg) > 511) return 0;
    for (;;) {
        const char *at = strchr(p, '@'), *end;
        uint32_t a = 0, b;
        size_t i, len;
        if (!at || n == ST_SCRIPT_MAX) return 0;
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
        if (*end && *end != ',') return 0;
        st_keys[n].kind = (int)i;
        st_keys[n].a = a;
        st_keys[n].b = b;
        n++;
        if (!*end) {
            st_keys_n = n;
            return 1;
        }
        p = end + 1;
    }
}

/* Once a frame, before the tick: the events whose window holds this
   frame act, save, load and the slot keys at its first frame only; 1
   while a rewind is held. */
PLAY_UNUSED static int play_state_script(void) {
    int i, hold = 0;
    for (i = 0; i < st_keys_n; i++) {
        const StKey *k = &st_keys[i];
        if (frames < k->a || frames > k->b) continue;
        if (k->kind == KEY_REWIND) {
            hold = 1;
            continue;
        }
        if (frames != k->a) continue;
        switch (k->kind) {
        case KEY_SAVE: st_request(ST_KIND_SAVE); break;
        case KEY_LOAD: st_request(ST_KIND_LOAD); break;
        case KEY_SLOT_UP: st_change_slot(1); break;
        default: st_change_slot(-1); break;
        }
    }
    return hold;
}

/* --hash-wram, at exit. */
PLAY_UNUSED static void st_print_hash(void) {
    printf("wram: %08x\n", (unsigned)fnv1a(wram, sizeof wram));
    printf("vram: %08x\n", (unsigned)fnv1a(vram, sizeof vram));
    printf("cgram: %08x\n", (unsigned)fnv1a(cgram, sizeof cgram));
    printf("oam: %08x\n", (unsigned)fnv1a(oam, sizeof oam));
}

#endif
