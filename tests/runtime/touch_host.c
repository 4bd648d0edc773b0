/* A host of the player built as a library (SNES_RT_LIBRARY) in one unit
   with it, that plays with fingers: SDL_FINGERDOWN, SDL_FINGERMOTION and
   SDL_FINGERUP events pushed at chosen NMIs of the test game's scenario 22
   (on the game's thread), and from a timer while the game waits (the slot
   picker, the menu, the layout editor). Scenario 22 passes its resume
   point only after its 25th NMI, so the state plates are first absent and
   then act for real: slot 1's files, the frame count that the game keeps
   in its battery save turned back by a load and by a rewind. Positions
   come from the player's own layout, so the lines do not depend on the
   window's size.
   Run it with the game, --game-opt scenario=22, --touch and --opt wide=96
   (a window twice as wide as tall: the controls in the bands beside the
   menu). */
#define SNES_RT_LIBRARY
#include "play.c"

#include "play_host.h"

static unsigned nmi;

/* touch.ini as it stands now. */
static const char *read_file_text(const char *path) {
    static char buf[2048];
    FILE *f = fopen(path, "r");
    size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
    if (f) fclose(f);
    buf[n] = 0;
    return buf;
}

static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

/* A control's centre as a fraction of the window, moved by dx, dy
   pixels. */
static void ctl_at(int id, int dx, int dy, float *x, float *y) {
    int w, h;
    TLayout *l = touch_now(&w, &h);
    TRect r = touch_rect(&tcfg, l, id, w, h);
    *x = (r.cx + dx + 0.5f) / (float)w;
    *y = (r.cy + dy + 0.5f) / (float)h;
}

static void on(int id, int dx, int dy, SDL_FingerID fid, Uint32 type) {
    float x, y;
    ctl_at(id, dx, dy, &x, &y);
    finger(type, fid, x, y);
}

/* A point of the menu's canvas as a fraction of the window. */
static void canvas(Uint32 type, SDL_FingerID fid, int cx, int cy) {
    int w, h, lines = view_lines(), e = (fb_front_w - SCREEN_W) / 2;
    Rect r;
    touch_area(&w, &h);
    r = view_rect(w, h, cfg.eff.v[O_ASPECT], cfg.eff.v[O_SCALING], lines, fb_front_w);
    touch_place(&r, w, h);
    finger(type, fid, (r.x + (cx + e + 0.5f) * r.w / fb_front_w) / (float)w,
           (r.y + (cy + 0.5f) * r.h / lines) / (float)h);
}

static void tap(int cx, int cy) {
    canvas(SDL_FINGERDOWN, 9, cx, cy);
    canvas(SDL_FINGERUP, 9, cx, cy);
}

/* A finger on one of the editor's bar plates. */
static void bar(int i, SDL_FingerID fid, Uint32 type) {
    int w, h;
    TRect r;
    touch_area(&w, &h);
    r = touch_bar_rect(i, w, h);
    finger(type, fid, (r.cx + 0.5f) / (float)w, (r.cy + 0.5f) / (float)h);
}

static void print_pad(const char *what) {
    printf("%s: %04X\n", what, bus_read8(0x4218) | bus_read8(0x4219) << 8);
    fflush(stdout);
}

static void print_a(const char *what) {
    TCtl *a = &tcfg.land.c[T_A];
    printf("%s: A at %.3f,%.3f scale %.2f\n", what, a->x, a->y, a->s);
    fflush(stdout);
}

/* While the game waits: the menu (a drag that scrolls, one that is a
   tap, a tap that cancels the capture it started, the way to the
   editor), then the editor (A dragged, -, +, RESET, OK). One step every
   150 ms, so that the player's waiting loop (20 ms) sees each. */
static Uint32 held_step(Uint32 interval, void *arg) {
    static int at;
    float x, y;
    (void)arg;
    switch (at++) {
    case 0: tap(100, 140); break; /* Controller */
    case 1:
        canvas(SDL_FINGERDOWN, 9, 100, 150);
        canvas(SDL_FINGERMOTION, 9, 100, 140);
        break;
    case 2:
        canvas(SDL_FINGERMOTION, 9, 100, 125);
        canvas(SDL_FINGERUP, 9, 100, 125);
        break;
    case 3:
        printf("a drag of 25 rows up: first row %d, capture %d\n", mm_scroll[MM_PAD], menu_capture);
        canvas(SDL_FINGERDOWN, 9, 100, 70);
        canvas(SDL_FINGERMOTION, 9, 100, 67);
        canvas(SDL_FINGERUP, 9, 100, 67);
        break;
    case 4:
        printf("a drag of 3 rows: first row %d, capture of %s\n", mm_scroll[MM_PAD],
               menu_capture >= 0 ? btn_labels[menu_capture] : "nothing");
        tap(128, 120);
        break;
    case 5:
        printf("a tap: capture %d\n", menu_capture);
        tap(30, 20); /* back */
        break;
    case 6: tap(100, 120); break; /* Touch controls */
    case 7: tap(100, 100); break; /* Edit layout */
    case 8:
        printf("editing %d, menu %d\n", touch_editing, menu_open);
        on(T_A, 0, 0, 3, SDL_FINGERDOWN);
        ctl_at(T_A, 0, 0, &x, &y);
        finger(SDL_FINGERMOTION, 3, x - 0.1f, y - 0.05f);
        finger(SDL_FINGERUP, 3, x - 0.1f, y - 0.05f);
        break;
    case 9:
        print_a("dragged");
        printf("%s", read_file_text(touch_path));
        bar(1, 4, SDL_FINGERDOWN);
        bar(1, 4, SDL_FINGERUP);
        break;
    case 10:
        print_a("+");
        bar(0, 4, SDL_FINGERDOWN);
        bar(0, 5, SDL_FINGERDOWN);
        break;
    case 11:
        print_a("- twice");
        bar(2, 4, SDL_FINGERDOWN);
        break;
    case 12:
        print_a("RESET");
        printf("selected %d\n", touch_sel);
        bar(3, 4, SDL_FINGERDOWN);
        return 0;
    default: return 0;
    }
    fflush(stdout);
    return interval;
}

/* A timer's steps at work: the probe waits for them, so its NMIs count
   only while none runs, whatever the timer's pace. */
static SDL_atomic_t chain;

/* The pixels of a control's rectangle that the last picture shows lit
   (the game's picture is black there). */
static int lit_pixels(int id) {
    static uint8_t px[512 * 512 * 3];
    int w, h, n = 0, i;
    TLayout *l = touch_now(&w, &h);
    TRect r = touch_rect(&tcfg, l, id, w, h);
    SDL_Rect q;
    q.x = r.cx - r.w / 2;
    q.y = r.cy - r.h / 2;
    q.w = r.w;
    q.h = r.h;
    if (q.w * q.h > 512 * 512 || SDL_RenderReadPixels(view.ren, &q, SDL_PIXELFORMAT_RGB24, px, q.w * 3) != 0)
        return -1;
    for (i = 0; i < q.w * q.h; i++) n += (px[i * 3] | px[i * 3 + 1] | px[i * 3 + 2]) != 0;
    return n;
}

/* The number of NMIs in the battery save as the player writes it now. */
static unsigned srm_frames(void) {
    uint8_t b[4] = {0, 0, 0, 0};
    FILE *f;
    srm_save();
    f = fopen(srm_path, "rb");
    if (f) {
        if (fread(b, 1, 4, f) != 4) b[2] = b[3] = 0xFF;
        fclose(f);
    }
    return (unsigned)b[2] | (unsigned)b[3] << 8;
}

/* A file's size, -1 when there is none. */
static long file_size(const char *path) {
    FILE *f = fopen(path, "rb");
    long n;
    if (!f) return -1;
    n = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    fclose(f);
    return n;
}

static void print_slot_files(void) {
    char magic[5] = "";
    FILE *f = fopen("game.s1.sst", "rb");
    if (f) {
        if (fread(magic, 1, 4, f) != 4) magic[0] = 0;
        fclose(f);
    }
    printf("slot 1: %s state of the %s size, picture of %ld bytes, %s temporary file; notice \"%s\"\n", magic,
           file_size("game.s1.sst") == (long)state_size() ? "right" : "wrong",
           file_size("game.s1.thumb"),
           file_size("game.s1.sst.tmp") < 0 && file_size("game.s1.thumb.tmp") < 0 ? "no" : "a", st_toast);
}

static void print_picker(const char *what) {
    printf("%s: picker %d, slot %d, notice \"%s\"\n", what, slot_open, st_slot, st_toast);
    fflush(stdout);
}

/* SLOT's tap opens the slot picker, which holds the game: a finger on a
   cell chooses that slot; SLOT, a control, is left to the controls and
   tapped again closes the picker. */
static Uint32 picker_step(Uint32 interval, void *arg) {
    static int step;
    (void)arg;
    switch (step++) {
    case 0:
        on(T_SLOT, 0, 0, 6, SDL_FINGERUP);
        print_picker("SLOT");
        tap(128, 122); /* the middle cell: slot 5 */
        break;
    case 1:
        print_picker("a finger on the cell of slot 5");
        on(T_SLOT, 0, 0, 6, SDL_FINGERDOWN);
        break;
    case 2:
        on(T_SLOT, 0, 0, 6, SDL_FINGERUP);
        print_picker("SLOT again");
        break;
    case 3: on(T_SLOT, 0, 0, 6, SDL_FINGERDOWN); break;
    case 4: on(T_SLOT, 0, 0, 6, SDL_FINGERUP); break;
    default:
        print_picker("SLOT while it is open");
        SDL_AtomicSet(&chain, 0);
        return 0;
    }
    fflush(stdout);
    return interval;
}

static void quit(void) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

/* What happens at each NMI: a change at n, its effect printed after. */
static void probe(void) {
    static unsigned before;
    if (SDL_AtomicGet(&chain)) return;
    switch (++nmi) {
    case 3: on(T_A, 0, 0, 1, SDL_FINGERDOWN); break;
    case 6: print_pad("A"); break;
    case 7:
        on(T_A, 0, 0, 1, SDL_FINGERUP);
        on(T_DPAD, 100, -30, 2, SDL_FINGERDOWN); /* 17 degrees */
        break;
    case 10: print_pad("the pad at 17 degrees right"); break;
    case 11: on(T_DPAD, -100, 0, 3, SDL_FINGERDOWN); break;
    case 14: print_pad("left and right"); break;
    case 15:
        on(T_DPAD, 0, 0, 2, SDL_FINGERUP);
        on(T_DPAD, 0, 0, 3, SDL_FINGERUP);
        on(T_DPAD, 70, 70, 2, SDL_FINGERDOWN);
        break;
    case 18: print_pad("45 degrees"); break;
    case 19:
        on(T_DPAD, 0, 0, 2, SDL_FINGERUP);
        /* A tap that begins and ends between two polls. */
        on(T_B, 0, 0, 4, SDL_FINGERDOWN);
        on(T_B, 0, 0, 4, SDL_FINGERUP);
        break;
    case 20:
    case 21:
    case 22: print_pad("after a tap on B"); break;
    case 23:
        /* Before the resume point the state plates are not there. */
        printf("before the resume point: resume point %d, SAVE lit %d, SLOT lit %d\n", state_seen, lit_pixels(T_SAVE),
               lit_pixels(T_SLOT));
        on(T_SAVE, 0, 0, 5, SDL_FINGERDOWN);
        on(T_SLOT, 0, 0, 6, SDL_FINGERDOWN);
        break;
    case 24:
        printf("SAVE and SLOT pressed: save %s, picker %d, notice \"%s\"\n",
               st_pending == ST_KIND_SAVE ? "asked" : "not asked", slot_open, st_toast);
        break;
    case 25:
        on(T_SAVE, 0, 0, 5, SDL_FINGERUP);
        on(T_SLOT, 0, 0, 6, SDL_FINGERUP);
        break;
    case 28:
        printf("after it: resume point %d, SAVE lit %s, SLOT lit %s\n", state_seen,
               lit_pixels(T_SAVE) > 100 ? "yes" : "no", lit_pixels(T_SLOT) > 100 ? "yes" : "no");
        on(T_SAVE, 0, 0, 5, SDL_FINGERDOWN);
        break;
    case 29: on(T_SAVE, 0, 0, 5, SDL_FINGERUP); break;
    case 33: print_slot_files(); break;
    case 44:
        before = srm_frames();
        on(T_LOAD, 0, 0, 5, SDL_FINGERDOWN);
        break;
    case 45: on(T_LOAD, 0, 0, 5, SDL_FINGERUP); break;
    case 48:
        printf("LOAD: the frame count in the battery save from %u to %u; notice \"%s\"\n", before, srm_frames(),
               st_toast);
        break;
    case 64:
        before = srm_frames();
        on(T_REWIND, 0, 0, 5, SDL_FINGERDOWN);
        break;
    case 72: on(T_REWIND, 0, 0, 5, SDL_FINGERUP); break;
    case 74: printf("REWIND held: the frame count from %u to %u\n", before, srm_frames()); break;
    case 76:
        SDL_AtomicSet(&chain, 1);
        on(T_SLOT, 0, 0, 6, SDL_FINGERDOWN);
        SDL_AddTimer(150, picker_step, NULL);
        break;
    case 78:
        /* MENU: the game waits while the timer plays the menu and the
           editor. */
        on(T_MENU, 0, 0, 7, SDL_FINGERDOWN);
        on(T_MENU, 0, 0, 7, SDL_FINGERUP);
        SDL_AddTimer(150, held_step, NULL);
        break;
    case 80:
        printf("after the editor: editing %d\n", touch_editing);
        print_a("saved");
        printf("%s", read_file_text(touch_path));
        fflush(stdout);
        quit();
        break;
    default: break;
    }
    fflush(stdout);
}

int main(int argc, char **argv) {
    snes_rt_module_init();
    if (SDL_Init(SDL_INIT_TIMER) != 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    nmi_probe = probe;
    return snes_play_main(argc, argv);
}
