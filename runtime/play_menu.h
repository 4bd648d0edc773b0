/* play_menu.h: the player's options menu, included by snes_play.c after
   the input section. It holds the menu over the running game: its tabs of
   rows on the 256x224 canvas (options, volumes and the output device, the
   key map of each player, the game's options and the actions), the phone
   menu that takes their place with the touch controls on (pages of tall
   rows that a finger can hit), the capture of a key or button with its
   question when another button uses it, the questions before a restore
   or quit, the drawing, and the taps.

   It needs from snes_play.c the options and config.ini (cfg, ini,
   config_save), the key map (binds), the command line's scripted menu,
   the window and canvas of play_view.h, sound (open_audio, close_audio),
   the battery save, the slots of play_state.h, and the touch controls'
   settings page (touch_value, touch_menu_change, declared here), which
   come after it.

   It gives back menu_open_now and menu_close, menu_key, menu_pad and
   menu_tap_canvas for the events and the touch controls, menu_draw for
   shown_frame, scripted_menu and menu_tick for the frame loop, and the
   phone menu's finger (mm_down and the mm_ functions) that the touch
   section drives. */
#ifndef PLAY_MENU_H
#define PLAY_MENU_H

/* ==== the menu ==== */

/* A run whose menu is scripted (menu keys or shots): the same with a
   window or without one, frame by frame. */
static int scripted_menu(void) {
    return menu_keys_n > 0 || menu_shot_path || slot_shot_path;
}

/* The options menu over the running game: four tabs of rows on the
   256x224 canvas, driven by keys, controller buttons and taps. A change
   applies at once and reaches config.ini when the menu closes. With the
   touch controls on, the same entries lead to the phone menu. */

enum { TAB_IMAGE, TAB_AUDIO, TAB_CONTROLS, TAB_GAME, TAB_COUNT };
enum { ASK_NONE, ASK_RESTORE, ASK_QUIT };

/* What a row is. */
enum {
    ROW_OPT,           /* an option of opt_defs: a value with arrows */
    ROW_BAR,           /* a volume: a bar */
    ROW_DEVICE,        /* the output device */
    ROW_PLAYER,        /* the player whose keys the Controls tab shows */
    ROW_BUTTON,        /* a console button and its keys */
    ROW_GOPT,          /* an option of the game */
    ROW_RESTORE_IMAGE, /* the actions, on Enter only */
    ROW_RESTORE_AUDIO,
    ROW_RESUME,
    ROW_SAVE,
    ROW_RESTORE_ALL,
    ROW_QUIT
};

typedef struct MenuRow {
    int kind;
    int arg;           /* the option, button or game option */
    const char *label; /* English, shown through tr */
} MenuRow;

#define MENU_ROWS_MAX 32
#define MENU_SHOWN 13  /* rows the panel holds */

/* Layout of the canvas. */
#define PX 10
#define PY 6
#define PW 236
#define PH 214
#define ROW_X 22
#define ROW_W 212
#define ROW_Y 52
#define ROW_H 11
#define CTL_HEAD 51
#define CTL_Y 61
#define CTL_H 10
#define CTL_LAB 38
#define CTL_PAD 168 /* wide enough for the head "Controller" */
#define CTL_PADW 66
#define TAB_MARGIN 12
#define TAB_GAP 3
#define VAL_DIM 0x4A5688u

static const char *const tab_names[TAB_COUNT] = {"Image", "Audio", "Controls", "Game"};
static const int image_opts[14] = {O_FULLSCREEN, O_VSYNC,     O_ASPECT, O_SCALING, O_FILTER,
                                   O_OVERSCAN,   O_WIDE,      O_SCANLINES, O_GRID, O_FPS,
                                   O_SHADER,     O_CRT_MASK,  O_CRT_CURVE, O_CRT_BLOOM};
static const char *const image_labels[14] = {"Fullscreen", "VSync",  "Aspect",      "Scaling", "Filter",
                                             "Overscan",   "Wide",   "Scanlines",   "Grid",    "FPS counter",
                                             "Shader",     "Mask",   "Curve",       "Bloom"};
static const char *const btn_labels[12] = {"B",     "Y",     "Select", "Start", "Up", "Down",
                                           "Left",  "Right", "A",      "X",     "L",  "R"};

static int menu_sel[TAB_COUNT];   /* the chosen row of each tab */
static int menu_view;             /* the first row shown of a Game tab longer than the panel */
static int menu_player;           /* 0 or 1 */
static int menu_capture = -1;     /* the button (0-11) waiting for a key or controller button */
static int menu_confirm;          /* a capture whose code is used elsewhere waits for the answer */
static Bind menu_pending;
static int menu_ask;              /* ASK_NONE, ASK_RESTORE, ASK_QUIT */
static int menu_tick;             /* pictures drawn since it opened */
static int menu_by_pad;           /* the last input was a controller button or a tap */

static void menu_say(const char *en) {
    snprintf(menu_msg, sizeof menu_msg, "%s", tr(en));
}

/* "Save game now": the battery save written, and a notice that says what
   happened. */
static void menu_save_game(void) {
    if (srm_none())
        menu_say("This game has no battery save");
    else
        menu_say(srm_save() ? "Saved game written" : "Cannot write the saved game");
}

static void add_row(MenuRow *rows, int *n, int kind, int arg, const char *label) {
    rows[*n].kind = kind;
    rows[*n].arg = arg;
    rows[*n].label = label;
    (*n)++;
}

/* The rows of a tab into rows; their number. */
static int menu_rows(int tab, MenuRow *rows) {
    int n = 0, i, count, crt = cfg.eff.v[O_SHADER] == SHADER_CRT;
    const GameOptDef *opts;
    switch (tab) {
    case TAB_IMAGE:
        for (i = 0; i < 14; i++) {
            int o = image_opts[i];
            if (crt ? (o == O_FILTER || o == O_GRID) : (o == O_CRT_MASK || o == O_CRT_CURVE || o == O_CRT_BLOOM))
                continue;
            add_row(rows, &n, ROW_OPT, o, image_labels[i]);
        }
        add_row(rows, &n, ROW_RESTORE_IMAGE, 0, "Restore defaults");
        break;
    case TAB_AUDIO:
        add_row(rows, &n, ROW_BAR, O_VOLUME, "Volume");
        add_row(rows, &n, ROW_BAR, O_MUSIC_VOLUME, "Music volume");
        add_row(rows, &n, ROW_BAR, O_SFX_VOLUME, "Effects volume");
        add_row(rows, &n, ROW_DEVICE, 0, "Output device");
        add_row(rows, &n, ROW_RESTORE_AUDIO, 0, "Restore defaults");
        break;
    case TAB_CONTROLS:
        add_row(rows, &n, ROW_PLAYER, 0, "Player %d");
        for (i = 0; i < 12; i++) add_row(rows, &n, ROW_BUTTON, i, btn_labels[i]);
        break;
    default:
        add_row(rows, &n, ROW_OPT, O_FFSPEED, "Fast forward");
        opts = gopt_defs(&count);
        for (i = 0; i < count; i++) add_row(rows, &n, ROW_GOPT, i, opts[i].label ? opts[i].label : "");
        add_row(rows, &n, ROW_RESUME, 0, "Resume");
        add_row(rows, &n, ROW_SAVE, 0, "Save game now");
        add_row(rows, &n, ROW_RESTORE_ALL, 0, "Restore all defaults");
        add_row(rows, &n, ROW_QUIT, 0, "Quit");
        break;
    }
    return n;
}

/* The view of a tab longer than the panel follows the chosen row. */
static void menu_follow(int n) {
    int sel = menu_sel[menu_tab];
    if (menu_tab != TAB_GAME || n <= MENU_SHOWN) {
        menu_view = 0;
        return;
    }
    if (sel < menu_view) menu_view = sel;
    if (sel >= menu_view + MENU_SHOWN) menu_view = sel - MENU_SHOWN + 1;
    if (menu_view > n - MENU_SHOWN) menu_view = n - MENU_SHOWN;
    if (menu_view < 0) menu_view = 0;
}

/* ---- options ---- */

/* A change of the shader makes the window again, where it was and as big
   (both kept from before while full screen), with or without OpenGL; the
   game goes on as it was. A window that can be made neither way ends the
   run. */
static void apply_shader(void) {
    if (!win || (cfg.eff.v[O_SHADER] == SHADER_CRT) == view.gl_on) return;
    if (!fullscreen) {
        SDL_GetWindowPosition(win, &win_x, &win_y);
        SDL_GetWindowSize(win, &win_w, &win_h);
    }
    destroy_view();
    if (!make_view()) {
        fprintf(stderr, "error: cannot open the window: %s\n", SDL_GetError());
        exit(2);
    }
    snes_set_window_icon(icon_copy ? icon_copy : play_icon, icon_copy ? icon_w : PLAY_ICON_SIZE,
                         icon_copy ? icon_h : PLAY_ICON_SIZE);
}

/* An option's new value takes effect; the others are read where they are
   used. */
static void apply_option(int opt) {
    int v = cfg.eff.v[opt];
    switch (opt) {
    case O_FULLSCREEN: set_fullscreen(v); break;
    case O_VSYNC: vsync_apply(); break;
    case O_SHADER: apply_shader(); break;
    case O_WIDE: ppu_set_wide(v); break;
    case O_MUSIC_VOLUME: audio_music_vol = v; break;
    case O_SFX_VOLUME: audio_sfx_vol = v; break;
    default: break;
    }
}

/* A word option steps round; a number by its step, within its range. */
static void opt_change(int opt, int dir) {
    const OptDef *d = &opt_defs[opt];
    int v = cfg.eff.v[opt], n = d->hi - d->lo + 1;
    if (d->names) {
        v = d->lo + ((v - d->lo + dir) % n + n) % n;
    } else {
        v += dir * d->step;
        if (v < d->lo) v = d->lo;
        if (v > d->hi) v = d->hi;
    }
    config_user_set(&cfg, opt, v);
    apply_option(opt);
}

/* A game option steps round through its names, as a user change. */
static void gopt_step(int i, int dir) {
    int count;
    const GameOptDef *opts = gopt_defs(&count);
    gopt_init();
    if (opts[i].n > 0) gopt_set_user(i, ((gopt_eff[i] + dir) % opts[i].n + opts[i].n) % opts[i].n);
    menu_lang_sync();
}

static void set_option_default(int opt) {
    config_user_set(&cfg, opt, opt_defs[opt].def);
    apply_option(opt);
}

/* The output devices: "" (the default) and the ones SDL names. */
static int audio_devices(const char **names, int max) {
    int n = 1, i, count = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetNumAudioDevices(0) : 0;
    names[0] = "";
    for (i = 0; i < count && n < max; i++)
        if (SDL_GetAudioDeviceName(i, 0)) names[n++] = SDL_GetAudioDeviceName(i, 0);
    return n;
}

static void set_audio_device(const char *name) {
    snprintf(cfg.eff.audio_device, sizeof cfg.eff.audio_device, "%s", name);
    snprintf(cfg.file.audio_device, sizeof cfg.file.audio_device, "%s", name);
    if (opt_mute || no_window) return;
    close_audio();
    open_audio();
}

static void device_step(int dir) {
    const char *names[64];
    int n = audio_devices(names, 64), cur = 0, i;
    for (i = 1; i < n; i++)
        if (!strcmp(names[i], cfg.eff.audio_device)) cur = i;
    set_audio_device(names[((cur + dir) % n + n) % n]);
}

static void restore_image(void) {
    int i;
    for (i = 0; i < 14; i++) set_option_default(image_opts[i]);
    menu_say("Image options restored");
}

static void restore_audio(void) {
    set_option_default(O_VOLUME);
    set_option_default(O_MUSIC_VOLUME);
    set_option_default(O_SFX_VOLUME);
    set_audio_device("");
    menu_say("Audio options restored");
}

static void restore_all(void) {
    int n, i;
    const GameOptDef *opts = gopt_defs(&n);
    for (i = 0; i < n; i++) gopt_set_user(i, opts[i].def);
    menu_lang_sync();
    set_option_default(O_FFSPEED);
    restore_image();
    restore_audio();
    bind_defaults();
    menu_say("Everything restored to the defaults");
}

/* ---- the phone menu (with the touch controls) ---- */

/* Pages of tall rows that a finger can hit, 20 canvas rows each, eight
   shown; a longer page scrolls. The same entries as the tabs lead here
   (menu_key, menu_pad, menu_tap_canvas, menu_draw), after the shared
   handling of a capture, a rebinding question and a question. */

enum { MM_MAIN, MM_SESSION, MM_SCREEN, MM_SOUND, MM_TOUCH, MM_PAD, MM_OPTS, MM_COUNT };
enum { MK_ACTION, MK_VALUE, MK_SLIDER, MK_SUB, MK_TEXT };

#define MM_ROW_H 20
#define MM_ROW_Y 34
#define MM_VIS 8
#define MM_VAL_X 126
#define MM_BAR_X 130
#define MM_BAR_W 66
#define MM_ROWS_MAX 16
#define MM_BUTTON 0x4A64C8u
#define MM_FOOT 0x2A3A90u
#define MM_YES 0x3C8C40u
#define MM_NO 0xA03C3Cu

typedef struct MRow {
    const char *label; /* English, shown through tr */
    int kind;          /* MK_ */
    int arg;           /* the option, page, button or game option */
    char val[64];      /* a value's text (shown through tr) */
    int pct;           /* a slider's value */
    int dimL, dimR;    /* a value at its end: that arrow dimmed */
} MRow;

static const char *const mm_titles[MM_COUNT] = {"OPTIONS", "Session", "Screen", "Sound", "Touch controls",
                                                "Controller", "Game options"};
static const int mm_screen_opts[5] = {O_FILTER, O_SCALING, O_WIDE, O_SCANLINES, O_FPS};
static const char *const mm_screen_labels[5] = {"Filter", "Scaling", "Wide", "Scanlines", "FPS counter"};
static const char *const mm_sound_labels[3] = {"Volume", "Music volume", "Effects volume"};
static const int mm_sound_opts[3] = {O_VOLUME, O_MUSIC_VOLUME, O_SFX_VOLUME};

static int mm_page;              /* the page shown */
static int mm_sel[MM_COUNT];     /* each page's chosen row */
static int mm_scroll[MM_COUNT];  /* each page's first row shown */
static int mm_down;              /* a finger drives the menu */
static SDL_FingerID mm_fid;      /* that finger */
static int mm_cx0, mm_cy0;       /* where it landed, on the canvas */
static int mm_sc0;               /* the scroll when it landed */
static int mm_moved;             /* it moved 4 canvas rows or more: not a tap */

static void menu_close(void);
static int menu_key_in(int sc);
static void bind_list(int dev, int button, char *out, size_t n);
static void opt_label(int opt, char *out, size_t n);
static void touch_menu_change(int row, int dir);
static int touch_value(int row, char *out, size_t n, int *dim_l, int *dim_r);

static MRow *mm_add(MRow *rows, int *n, int kind, int arg, const char *label) {
    MRow *r = &rows[(*n)++];
    r->label = label;
    r->kind = kind;
    r->arg = arg;
    r->val[0] = 0;
    r->pct = 0;
    r->dimL = r->dimR = 0;
    return r;
}

/* The rows of a page with what they show; their number. */
static int mm_rows(int page, MRow *rows) {
    int n = 0, i, count;
    const GameOptDef *opts = gopt_defs(&count);
    MRow *r;
    switch (page) {
    case MM_MAIN:
        mm_add(rows, &n, MK_ACTION, 0, "Resume");
        mm_add(rows, &n, MK_SUB, MM_SESSION, "Session");
        mm_add(rows, &n, MK_SUB, MM_SCREEN, "Screen");
        mm_add(rows, &n, MK_SUB, MM_SOUND, "Sound");
        mm_add(rows, &n, MK_SUB, MM_TOUCH, "Touch controls");
        mm_add(rows, &n, MK_SUB, MM_PAD, "Controller");
        if (count > 0) mm_add(rows, &n, MK_SUB, MM_OPTS, "Game options");
        break;
    case MM_SESSION:
        /* States leads to the slot picker: drawn as a way into a page. */
        mm_add(rows, &n, MK_SUB, -1, "States");
        mm_add(rows, &n, MK_ACTION, 0, "Save game now");
        r = mm_add(rows, &n, MK_VALUE, O_FFSPEED, "Fast forward");
        opt_label(O_FFSPEED, r->val, sizeof r->val);
        mm_add(rows, &n, MK_ACTION, 0, "Restore all defaults");
        mm_add(rows, &n, MK_ACTION, 0, "Quit");
        break;
    case MM_SCREEN:
        for (i = 0; i < 5; i++) {
            const OptDef *d = &opt_defs[mm_screen_opts[i]];
            int v = cfg.eff.v[mm_screen_opts[i]];
            r = mm_add(rows, &n, MK_VALUE, mm_screen_opts[i], mm_screen_labels[i]);
            opt_label(r->arg, r->val, sizeof r->val);
            r->dimL = !d->names && v <= d->lo;
            r->dimR = !d->names && v >= d->hi;
        }
        mm_add(rows, &n, MK_ACTION, 0, "Restore defaults");
        break;
    case MM_SOUND:
        for (i = 0; i < 3; i++) {
            r = mm_add(rows, &n, MK_SLIDER, mm_sound_opts[i], mm_sound_labels[i]);
            r->pct = cfg.eff.v[r->arg];
            snprintf(r->val, sizeof r->val, "%d", r->pct);
        }
        mm_add(rows, &n, MK_ACTION, 0, "Restore defaults");
        break;
    case MM_TOUCH:
        for (i = 0; i < 3; i++) {
            static const char *const labels[3] = {"Size", "Opacity", "Vibration"};
            r = mm_add(rows, &n, MK_VALUE, i, labels[i]);
            touch_value(i, r->val, sizeof r->val, &r->dimL, &r->dimR);
        }
        mm_add(rows, &n, MK_ACTION, 3, "Edit layout");
        mm_add(rows, &n, MK_ACTION, 4, "Reset layout");
        break;
    case MM_PAD:
        r = mm_add(rows, &n, MK_VALUE, 0, "Player");
        snprintf(r->val, sizeof r->val, tr("Player %d"), menu_player + 1);
        r->dimL = menu_player == 0;
        r->dimR = menu_player == 1;
        for (i = 0; i < 12; i++) {
            r = mm_add(rows, &n, MK_TEXT, i, btn_labels[i]);
            bind_list(BIND_PAD, 0x8000 >> i, r->val, sizeof r->val);
            if (!r->val[0]) snprintf(r->val, sizeof r->val, "-");
        }
        break;
    default:
        gopt_init();
        for (i = 0; i < count && n < MM_ROWS_MAX; i++) {
            r = mm_add(rows, &n, MK_VALUE, i, opts[i].label ? opts[i].label : "");
            if (gopt_eff[i] >= 0 && gopt_eff[i] < opts[i].n && opts[i].names[gopt_eff[i]])
                snprintf(r->val, sizeof r->val, "%s", opts[i].names[gopt_eff[i]]);
        }
        break;
    }
    return n;
}

static int mm_count(int page) {
    MRow rows[MM_ROWS_MAX];
    return mm_rows(page, rows);
}

/* The first row shown kept within 0 and n - 8, and the chosen row pulled
   into the view. */
static void mm_keep(int n, int pull) {
    int *sc = &mm_scroll[mm_page], *sel = &mm_sel[mm_page];
    if (*sc > n - MM_VIS) *sc = n - MM_VIS;
    if (*sc < 0) *sc = 0;
    if (!pull) return;
    if (*sel < *sc) *sel = *sc;
    if (*sel >= *sc + MM_VIS) *sel = *sc + MM_VIS - 1;
}

/* The view follows the chosen row. */
static void mm_follow(void) {
    int n = mm_count(mm_page), sel = mm_sel[mm_page];
    if (sel < mm_scroll[mm_page]) mm_scroll[mm_page] = sel;
    if (sel >= mm_scroll[mm_page] + MM_VIS) mm_scroll[mm_page] = sel - MM_VIS + 1;
    mm_keep(n, 0);
}

static void mm_open(void) {
    mm_page = MM_MAIN;
    memset(mm_sel, 0, sizeof mm_sel);
    memset(mm_scroll, 0, sizeof mm_scroll);
    mm_down = 0;
}

static void mm_back(void) {
    if (mm_page == MM_MAIN)
        menu_close();
    else
        mm_page = MM_MAIN;
}

/* The row changes by dir (-1, +1), or does its action (0: Enter or a
   tap). */
static void mm_change(int page, int row, int dir) {
    MRow rows[MM_ROWS_MAX];
    int n = mm_rows(page, rows);
    const MRow *r;
    if (row < 0 || row >= n) return;
    r = &rows[row];
    menu_msg[0] = 0;
    switch (page) {
    case MM_MAIN:
        if (dir < 0) break;
        if (r->kind == MK_SUB) {
            mm_page = r->arg;
            mm_follow();
        } else {
            menu_close();
        }
        break;
    case MM_SESSION:
        if (r->kind == MK_VALUE) {
            opt_change(r->arg, dir ? dir : 1);
        } else if (dir < 0) {
        } else if (row == 0) {
            menu_close();
            slot_open_now();
        } else if (row == 1) {
            menu_save_game();
        } else {
            menu_ask = row == 3 ? ASK_RESTORE : ASK_QUIT;
        }
        break;
    case MM_SCREEN:
        if (r->kind == MK_VALUE)
            opt_change(r->arg, dir ? dir : 1);
        else if (!dir)
            restore_image();
        break;
    case MM_SOUND:
        if (r->kind == MK_SLIDER && dir)
            opt_change(r->arg, dir);
        else if (r->kind == MK_ACTION && !dir)
            restore_audio();
        break;
    case MM_TOUCH: touch_menu_change(r->arg, dir); break;
    case MM_PAD:
        if (row == 0)
            menu_player ^= 1;
        else if (!dir)
            menu_capture = r->arg;
        break;
    default:
        gopt_step(r->arg, dir ? dir : 1);
        break;
    }
}

/* A key on this menu (a capture or a question was served before). */
static void mm_key(int sc) {
    int n = mm_count(mm_page);
    switch (sc) {
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
        mm_sel[mm_page] = ((mm_sel[mm_page] + (sc == SDL_SCANCODE_UP ? -1 : 1)) % n + n) % n;
        menu_msg[0] = 0;
        mm_follow();
        break;
    case SDL_SCANCODE_LEFT: mm_change(mm_page, mm_sel[mm_page], -1); break;
    case SDL_SCANCODE_RIGHT: mm_change(mm_page, mm_sel[mm_page], 1); break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: mm_change(mm_page, mm_sel[mm_page], 0); break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_F1: mm_back(); break;
    default: break;
    }
}

/* Whether a capture, a rebinding or a question waits. */
static int mm_asking(void) {
    return menu_capture >= 0 || menu_confirm || menu_ask != ASK_NONE;
}

/* A raised button: a top line of light and a bottom line of shade. */
static void mm_button(int x, int y, int w, int h, uint32_t rgb) {
    cv_rect(&cv, x, y, w, h, rgb);
    cv_rect(&cv, x, y, w, 1, 0xE8ECFA);
    cv_rect(&cv, x, y + h - 1, w, 1, 0x0A0E30);
}

static void mm_cross(int cx, int cy, uint32_t rgb) {
    int k;
    for (k = 0; k < 7; k++) {
        cv_rect(&cv, cx - 3 + k, cy - 3 + k, 1, 1, rgb);
        cv_rect(&cv, cx - 3 + k, cy + 3 - k, 1, 1, rgb);
        cv_rect(&cv, cx - 2 + k, cy - 3 + k, 1, 1, rgb);
        cv_rect(&cv, cx - 2 + k, cy + 3 - k, 1, 1, rgb);
    }
}

/* A triangle of four rows for the foot buttons, its apex at x, y. */
static void mm_triangle(int x, int y, int up, uint32_t rgb) {
    int i;
    for (i = 0; i < 4; i++) cv_rect(&cv, x - i, up ? y + i : y - i, 1 + 2 * i, 1, rgb);
}

static void mm_row(const MRow *r, int y, int chosen) {
    char fit[96];
    int cut = r->kind == MK_TEXT ? 100 : r->kind == MK_VALUE || r->kind == MK_SLIDER ? 90 : 182;
    uint32_t arrow = chosen ? UI_TEXT : UI_DIM;
    cv_rect(&cv, ROW_X, y, ROW_W, 18, chosen ? 0x34489C : 0x1A2670);
    text_fit(fit, sizeof fit, tr(r->label), cut);
    text_draw(&cv, 30, y + 6, fit, chosen ? UI_GOLD : UI_TEXT, 1);
    switch (r->kind) {
    case MK_VALUE:
        text_fit(fit, sizeof fit, tr(r->val), 84);
        text_center(&cv, 132, 88, y + 6, fit, chosen ? UI_GOOD : UI_TEXT);
        ui_arrow(&cv, MM_VAL_X, y + 6, -1, r->dimL ? VAL_DIM : arrow);
        ui_arrow(&cv, 226, y + 6, 1, r->dimR ? VAL_DIM : arrow);
        break;
    case MK_SLIDER:
        ui_bar(&cv, MM_BAR_X, y + 6, MM_BAR_W, 7, r->pct);
        text_right(&cv, 228, y + 6, r->val, chosen ? UI_GOOD : UI_TEXT);
        break;
    case MK_TEXT:
        text_fit(fit, sizeof fit, r->val, 100);
        text_right(&cv, 226, y + 6, fit, !strcmp(r->val, "-") ? UI_DIM : chosen ? UI_GOOD : UI_TEXT);
        break;
    case MK_SUB: ui_arrow(&cv, 222, y + 6, 1, arrow); break;
    default: break;
    }
}

/* The question over everything, while one waits. */
static void mm_question(void) {
    char line1[96], line2[96];
    const char *text = menu_confirm              ? menu_msg
                       : menu_capture >= 0       ? tr("Press a button of the controller")
                       : menu_ask == ASK_QUIT    ? tr("Quit the game?")
                                                 : tr("Restore everything to the defaults?");
    ui_panel(&cv, 28, 74, 200, 76);
    notice_lines(text, 184, line1, line2, sizeof line1);
    if (line2[0]) {
        text_center(&cv, 28, 200, 85, line1, UI_TEXT);
        text_center(&cv, 28, 200, 96, line2, UI_TEXT);
    } else {
        text_center(&cv, 28, 200, 90, line1, UI_TEXT);
    }
    if (menu_capture >= 0 && !menu_confirm) {
        mm_button(92, 112, 72, 24, MM_NO);
        text_center(&cv, 92, 72, 120, tr("Cancel"), UI_TEXT);
    } else {
        mm_button(44, 112, 72, 24, MM_YES);
        text_center(&cv, 44, 72, 120, tr("Yes"), UI_TEXT);
        mm_button(140, 112, 72, 24, MM_NO);
        text_center(&cv, 140, 72, 120, tr("No"), UI_TEXT);
    }
}

static void mm_draw(const uint8_t *picture) {
    MRow rows[MM_ROWS_MAX];
    const char *title = tr(mm_titles[mm_page]);
    int n = mm_rows(mm_page, rows), first, i;
    if (mm_sel[mm_page] >= n) mm_sel[mm_page] = n - 1;
    mm_keep(n, 0);
    first = mm_scroll[mm_page];
    ui_backdrop(&cv, picture);
    ui_panel(&cv, PX, PY, PW, PH);
    if (text_w2x(title) <= 156)
        text_draw2x(&cv, PX + (PW - text_w2x(title)) / 2, 13, title, UI_GOLD, UI_SHADOW);
    else
        text_center(&cv, PX, PW, 16, title, UI_GOLD);
    if (mm_page != MM_MAIN) {
        mm_button(18, 11, 26, 17, MM_BUTTON);
        ui_arrow(&cv, 29, 16, -1, UI_TEXT);
    }
    mm_button(212, 11, 26, 17, MM_BUTTON);
    mm_cross(225, 19, UI_TEXT);
    ui_rule(&cv, 20, 31, 216);
    for (i = first; i < n && i < first + MM_VIS; i++)
        mm_row(&rows[i], MM_ROW_Y + MM_ROW_H * (i - first), i == mm_sel[mm_page]);
    if (n > MM_VIS) {
        int bar = 148 * MM_VIS / n;
        cv_rect(&cv, 239, MM_ROW_Y + (148 - bar) * first / (n - MM_VIS), 2, bar, UI_DIM);
        mm_button(22, 195, 34, 14, MM_FOOT);
        mm_button(200, 195, 34, 14, MM_FOOT);
        mm_triangle(39, 198, 1, first > 0 ? UI_TEXT : VAL_DIM);
        mm_triangle(217, 205, 0, first < n - MM_VIS ? UI_TEXT : VAL_DIM);
    }
    if (menu_msg[0] && !menu_confirm) {
        /* Between the foot's buttons when the page scrolls, else across
           the rows; in two lines when one is too short. */
        char line1[96], line2[96];
        int x = n > MM_VIS ? 60 : ROW_X, w = n > MM_VIS ? 136 : ROW_W;
        notice_lines(menu_msg, w - 4, line1, line2, sizeof line1);
        if (line2[0]) {
            text_center(&cv, x, w, 195, line1, UI_WARN);
            text_center(&cv, x, w, 205, line2, UI_WARN);
        } else {
            text_center(&cv, x, w, 199, line1, UI_WARN);
        }
    }
    if (mm_asking()) mm_question();
}

/* A tap at a point of the canvas (-1, -1 outside the picture); always the
   menu's. */
static int mm_tap(int cx, int cy) {
    MRow rows[MM_ROWS_MAX];
    int n, i;
    if (mm_asking()) {
        int yes = cx >= 44 && cx <= 115 && cy >= 112 && cy <= 135;
        menu_key_in(menu_capture >= 0 && !menu_confirm ? SDL_SCANCODE_ESCAPE
                    : yes                              ? SDL_SCANCODE_RETURN
                                                       : SDL_SCANCODE_ESCAPE);
        return 1;
    }
    if (cx < PX || cx >= PX + PW || cy < PY || cy >= PY + PH) {
        menu_close();
        return 1;
    }
    if (cy < 32) {
        if (cx >= 208)
            menu_close();
        else if (mm_page != MM_MAIN && cx < 48)
            mm_back();
        return 1;
    }
    if (cy < MM_ROW_Y) return 1;
    n = mm_rows(mm_page, rows);
    if (cy >= 194) {
        if (n > MM_VIS) {
            mm_scroll[mm_page] += cx < 128 ? -7 : 7;
            mm_keep(n, 1);
        }
        return 1;
    }
    i = mm_scroll[mm_page] + (cy - MM_ROW_Y) / MM_ROW_H;
    if (cx < ROW_X || cx > 233 || i >= n) return 1;
    mm_sel[mm_page] = i;
    menu_msg[0] = 0;
    if (rows[i].kind == MK_VALUE && cx >= MM_VAL_X) {
        mm_change(mm_page, i, cx < 178 ? -1 : 1);
    } else if (rows[i].kind == MK_SLIDER) {
        if (cx >= 128 && cx <= 197) {
            int v = (cx - MM_BAR_X) * 100 / 65;
            v = (v + 2) / 5 * 5;
            config_user_set(&cfg, rows[i].arg, v < 0 ? 0 : v > 100 ? 100 : v);
            apply_option(rows[i].arg);
        }
    } else {
        mm_change(mm_page, i, 0);
    }
    return 1;
}

/* A finger lands on the menu at a canvas point. */
static void mm_press(int cx, int cy) {
    menu_by_pad = 1;
    menu_lang_sync();
    mm_down = 1;
    mm_cx0 = cx;
    mm_cy0 = cy;
    mm_sc0 = mm_scroll[mm_page];
    mm_moved = 0;
}

/* That finger at canvas row cy: past 4 rows it is a drag, which scrolls
   a long page by whole rows when it began on the rows. */
static void mm_drag_to(int cy) {
    int n, d = mm_cy0 - cy;
    if (mm_asking()) return;
    if (!mm_moved && d < 4 && d > -4) return;
    mm_moved = 1;
    n = mm_count(mm_page);
    if (n <= MM_VIS || mm_cy0 < MM_ROW_Y || mm_cy0 > 193) return;
    mm_scroll[mm_page] = mm_sc0 + (d + (d > 0 ? 10 : -10)) / MM_ROW_H;
    mm_keep(n, 1);
}

static int mm_dragging(SDL_FingerID id) {
    return mm_down && id == mm_fid;
}

/* That finger rises: a tap where it landed unless it moved. */
static void mm_release(SDL_FingerID id) {
    if (!mm_dragging(id)) return;
    mm_down = 0;
    if (!mm_moved) mm_tap(mm_cx0, mm_cy0);
}

/* ---- opening, closing, keys ---- */

static void menu_open_now(void) {
    menu_open = 1;
    menu_capture = -1;
    menu_confirm = 0;
    menu_ask = ASK_NONE;
    menu_msg[0] = 0;
    menu_tick = 0;
    if (touch_on) mm_open();
}

static void menu_close(void) {
    menu_open = 0;
    menu_capture = -1;
    menu_confirm = 0;
    menu_ask = ASK_NONE;
    config_save();
    touch_save_cfg();
}

/* The captured button gets the code, unless another button or player
   uses it: then the answer is asked for. */
static void menu_assign(int dev, int code) {
    int button = 0x8000 >> menu_capture, r, i;
    r = bind_assign(binds, &nbinds, MAX_BINDS, dev, code, menu_player, button, 0);
    if (r != 1) {
        menu_capture = -1;
        menu_msg[0] = 0;
        return;
    }
    for (i = 0; i < nbinds; i++)
        if (binds[i].dev == dev && binds[i].code == code && (binds[i].player != menu_player || binds[i].button != button))
            break;
    menu_pending.dev = dev;
    menu_pending.code = code;
    menu_pending.player = menu_player;
    menu_pending.button = button;
    menu_confirm = 1;
    snprintf(menu_msg, sizeof menu_msg,
             touch_on ? tr("Used by P%d %s. Replace?") : tr("Used by P%d %s: Enter replaces, Esc cancels"),
             i < nbinds ? binds[i].player + 1 : 1, i < nbinds ? button_name(binds[i].button) : "?");
}

static void menu_move(int d) {
    MenuRow rows[MENU_ROWS_MAX];
    int n = menu_rows(menu_tab, rows);
    menu_sel[menu_tab] = ((menu_sel[menu_tab] + d) % n + n) % n;
    menu_follow(n);
    menu_msg[0] = 0;
}

static void menu_tab_step(int d) {
    MenuRow rows[MENU_ROWS_MAX];
    menu_tab = ((menu_tab + d) % TAB_COUNT + TAB_COUNT) % TAB_COUNT;
    menu_follow(menu_rows(menu_tab, rows));
    menu_msg[0] = 0;
}

/* The chosen row changes by dir (-1, +1), or does its action (0, Enter). */
static void menu_change(int dir) {
    MenuRow rows[MENU_ROWS_MAX];
    int n = menu_rows(menu_tab, rows), sel = menu_sel[menu_tab], i;
    const MenuRow *r;
    if (sel >= n) sel = menu_sel[menu_tab] = n - 1;
    r = &rows[sel];
    menu_msg[0] = 0;
    switch (r->kind) {
    case ROW_OPT:
        opt_change(r->arg, dir ? dir : 1);
        if (r->arg == O_SHADER) {
            n = menu_rows(menu_tab, rows);
            for (i = 0; i < n; i++)
                if (rows[i].kind == ROW_OPT && rows[i].arg == O_SHADER) menu_sel[menu_tab] = i;
        }
        break;
    case ROW_BAR:
        if (dir) opt_change(r->arg, dir);
        break;
    case ROW_DEVICE: device_step(dir ? dir : 1); break;
    case ROW_PLAYER: menu_player ^= 1; break;
    case ROW_BUTTON:
        if (dir) break;
        menu_capture = r->arg;
        menu_say("Press a key or a controller button");
        break;
    case ROW_GOPT:
        gopt_step(r->arg, dir ? dir : 1);
        break;
    default:
        if (dir) break;
        if (r->kind == ROW_RESTORE_IMAGE) {
            restore_image();
        } else if (r->kind == ROW_RESTORE_AUDIO) {
            restore_audio();
        } else if (r->kind == ROW_RESUME) {
            menu_close();
        } else if (r->kind == ROW_SAVE) {
            menu_save_game();
        } else if (r->kind == ROW_RESTORE_ALL) {
            menu_ask = ASK_RESTORE;
            menu_say("Enter restores everything, Esc cancels");
        } else if (r->kind == ROW_QUIT) {
            menu_ask = ASK_QUIT;
            menu_say("Enter quits the game, Esc cancels");
        }
        break;
    }
}

static int is_enter(int sc) {
    return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
}

/* A key while the menu is open; 1 when it did something. */
static int menu_key_in(int sc) {
    menu_lang_sync();
    if (menu_confirm) {
        if (!is_enter(sc) && sc != SDL_SCANCODE_ESCAPE) return 0;
        if (is_enter(sc))
            bind_assign(binds, &nbinds, MAX_BINDS, menu_pending.dev, menu_pending.code, menu_pending.player,
                        menu_pending.button, 1);
        menu_confirm = 0;
        menu_capture = -1;
        menu_msg[0] = 0;
        return 1;
    }
    if (menu_ask != ASK_NONE) {
        if (is_enter(sc)) {
            if (menu_ask == ASK_QUIT) stop(0, "quit from the menu");
            menu_ask = ASK_NONE;
            restore_all();
        } else if (sc == SDL_SCANCODE_ESCAPE) {
            menu_ask = ASK_NONE;
            menu_msg[0] = 0;
        } else {
            return 0;
        }
        return 1;
    }
    if (menu_capture >= 0) {
        if (sc == SDL_SCANCODE_ESCAPE) {
            menu_capture = -1;
            menu_msg[0] = 0;
        } else {
            menu_assign(BIND_KEY, sc);
        }
        return 1;
    }
    if (touch_on) {
        mm_key(sc);
        return 1;
    }
    switch (sc) {
    case SDL_SCANCODE_UP: menu_move(-1); break;
    case SDL_SCANCODE_DOWN: menu_move(1); break;
    case SDL_SCANCODE_LEFT: menu_change(-1); break;
    case SDL_SCANCODE_RIGHT: menu_change(1); break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: menu_change(0); break;
    case SDL_SCANCODE_Q:
    case SDL_SCANCODE_PAGEUP: menu_tab_step(-1); break;
    case SDL_SCANCODE_W:
    case SDL_SCANCODE_PAGEDOWN: menu_tab_step(1); break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_F1: menu_close(); break;
    default: return 0;
    }
    return 1;
}

static void menu_key(int sc) {
    menu_by_pad = 0;
    menu_key_in(sc);
}

/* A controller button while the menu is open: as the keys, and any button
   for a capture. */
static void menu_pad(int button) {
    int sc = 0;
    menu_lang_sync();
    if (menu_capture >= 0 && !menu_confirm) {
        menu_by_pad = 1;
        menu_assign(BIND_PAD, button);
        return;
    }
    if (menu_confirm || menu_ask != ASK_NONE) {
        sc = button == SDL_CONTROLLER_BUTTON_A ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE;
    } else {
        switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: sc = SDL_SCANCODE_UP; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: sc = SDL_SCANCODE_DOWN; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: sc = SDL_SCANCODE_LEFT; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: sc = SDL_SCANCODE_RIGHT; break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: sc = SDL_SCANCODE_Q; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: sc = SDL_SCANCODE_W; break;
        case SDL_CONTROLLER_BUTTON_A: sc = SDL_SCANCODE_RETURN; break;
        case SDL_CONTROLLER_BUTTON_B: sc = SDL_SCANCODE_ESCAPE; break;
        default: return;
        }
    }
    if (menu_key_in(sc)) menu_by_pad = 1;
}

/* ---- drawing ---- */

/* Where tab t starts and how wide it is. */
static void tab_place(int t, int *x, int *w) {
    int used = 0, extra, i, at = 26;
    for (i = 0; i < TAB_COUNT; i++) used += text_w(tr(tab_names[i])) + TAB_MARGIN + TAB_GAP;
    extra = (ROW_W - 8 - used + TAB_GAP) / 4;
    for (i = 0; i < t; i++) at += text_w(tr(tab_names[i])) + TAB_MARGIN + extra + TAB_GAP;
    *x = at;
    *w = text_w(tr(tab_names[t])) + TAB_MARGIN + extra;
}

/* The text of an option's value as the menu shows it. */
static void opt_label(int opt, char *out, size_t n) {
    const OptDef *d = &opt_defs[opt];
    int v = cfg.eff.v[opt];
    char word[32];
    if (d->names && !strcmp(d->names, "false|true")) {
        snprintf(out, n, "%s", tr(v ? "On" : "Off"));
    } else if (opt == O_SCANLINES || opt == O_CRT_MASK || opt == O_CRT_CURVE || opt == O_CRT_BLOOM) {
        snprintf(out, n, "%d%%", v);
    } else if (d->names) {
        opt_format(d, v, word, sizeof word);
        snprintf(out, n, "%s", tr(word));
    } else {
        snprintf(out, n, "%d", v);
    }
}

static void draw_value(int y, const char *value, int chosen, int dim_l, int dim_r) {
    char fit[96];
    uint32_t arrow = chosen ? UI_TEXT : UI_DIM;
    text_fit(fit, sizeof fit, value, 88);
    ui_arrow(&cv, 132, y, -1, dim_l ? VAL_DIM : arrow);
    ui_arrow(&cv, 224, y, 1, dim_r ? VAL_DIM : arrow);
    text_center(&cv, 138, 88, y, fit, chosen ? UI_GOOD : UI_TEXT);
}

/* A row of the Image, Audio and Game tabs, at line i of the panel. */
static void menu_row(const MenuRow *r, int i, int chosen) {
    int y = ROW_Y + ROW_H * i;
    char value[96];
    const GameOptDef *opts;
    int count;
    if (chosen) {
        cv_rect(&cv, ROW_X, y - 2, ROW_W, 10, 0x34489C);
        ui_cursor(&cv, 25 + (menu_tick / 10) % 2, y);
    }
    text_draw(&cv, 38, y, tr(r->label), chosen ? UI_GOLD : UI_TEXT, 1);
    switch (r->kind) {
    case ROW_OPT: {
        const OptDef *d = &opt_defs[r->arg];
        int v = cfg.eff.v[r->arg];
        opt_label(r->arg, value, sizeof value);
        draw_value(y, value, chosen, !d->names && v <= d->lo, !d->names && v >= d->hi);
        break;
    }
    case ROW_BAR:
        /* In the values' column, so that a label has the room it has on
           every other row. */
        ui_bar(&cv, 132, y, 70, 7, cfg.eff.v[r->arg]);
        snprintf(value, sizeof value, "%d", cfg.eff.v[r->arg]);
        text_right(&cv, 228, y, value, chosen ? UI_GOOD : UI_TEXT);
        break;
    case ROW_DEVICE:
        draw_value(y, cfg.eff.audio_device[0] ? cfg.eff.audio_device : tr("Default"), chosen, 0, 0);
        break;
    case ROW_GOPT:
        opts = gopt_defs(&count);
        gopt_init();
        draw_value(y,
                   gopt_eff[r->arg] >= 0 && gopt_eff[r->arg] < opts[r->arg].n ? tr(opts[r->arg].names[gopt_eff[r->arg]])
                                                                              : "",
                   chosen, 0, 0);
        break;
    default: break;
    }
}

/* The names of a player's bindings of a button on a device, joined by a
   middle dot. */
static void bind_list(int dev, int button, char *out, size_t n) {
    char buf[64];
    int i;
    out[0] = 0;
    for (i = 0; i < nbinds; i++) {
        const char *name;
        if (binds[i].dev != dev || binds[i].player != menu_player || binds[i].button != button) continue;
        name = bind_label(bind_name(dev, binds[i].code), buf, sizeof buf);
        if (strlen(out) + strlen(name) + 5 >= 96 || strlen(out) + strlen(name) + 5 >= n) continue;
        if (out[0]) strcat(out, " \xc2\xb7 ");
        strcat(out, name);
    }
}

static void ctl_column(int x, int w, int y, int dev, int button, int chosen, int captured) {
    char names[128], fit[128];
    if (captured) {
        text_draw(&cv, x, y, "...", chosen ? UI_GOOD : UI_TEXT, 1);
        return;
    }
    bind_list(dev, button, names, sizeof names);
    if (!names[0]) {
        text_draw(&cv, x, y, "-", UI_DIM, 1);
        return;
    }
    text_fit(fit, sizeof fit, names, w);
    text_draw(&cv, x, y, fit, chosen ? UI_GOOD : UI_TEXT, 1);
}

/* The column of the keys: after the widest button label. */
static int ctl_key_x(void) {
    int labw = 0, b;
    for (b = 0; b < 12; b++)
        if (text_w(tr(btn_labels[b])) > labw) labw = text_w(tr(btn_labels[b]));
    return CTL_LAB + labw + 6;
}

/* A row of the Controls tab. */
static void ctl_row(int i, int chosen) {
    int y = CTL_Y + CTL_H * i, keyx = ctl_key_x(), labw = keyx - 6 - CTL_LAB;
    char text[64], fit[64];
    if (chosen) {
        cv_rect(&cv, ROW_X, y - 2, ROW_W, 9, 0x34489C);
        ui_cursor(&cv, 25 + (menu_tick / 10) % 2, y);
    }
    if (i == 0) {
        int w;
        snprintf(text, sizeof text, tr("Player %d"), menu_player + 1);
        w = text_w(text);
        text_center(&cv, ROW_X, ROW_W, y, text, chosen ? UI_GOOD : UI_TEXT);
        ui_arrow(&cv, 128 - w / 2 - 12, y, -1, chosen ? UI_TEXT : UI_DIM);
        ui_arrow(&cv, 128 + w / 2 + 6, y, 1, chosen ? UI_TEXT : UI_DIM);
        return;
    }
    text_fit(fit, sizeof fit, tr(btn_labels[i - 1]), labw);
    text_draw(&cv, CTL_LAB, y, fit, chosen ? UI_GOLD : UI_TEXT, 1);
    ctl_column(keyx, CTL_PAD - 2 - keyx, y, BIND_KEY, 0x8000 >> (i - 1), chosen, menu_capture == i - 1);
    ctl_column(CTL_PAD, CTL_PADW, y, BIND_PAD, 0x8000 >> (i - 1), chosen, menu_capture == i - 1);
}

static void menu_draw(const uint8_t *picture) {
    MenuRow rows[MENU_ROWS_MAX];
    char line2[96];
    int n, i, t, x, w;
    menu_lang_sync();
    if (touch_on) {
        mm_draw(picture);
        if (!scripted_menu()) menu_tick++;
        return;
    }
    ui_backdrop(&cv, picture);
    ui_panel(&cv, PX, PY, PW, PH);
    text_draw2x(&cv, PX + (PW - text_w2x(tr("OPTIONS"))) / 2, 13, tr("OPTIONS"), UI_GOLD, UI_SHADOW);
    ui_rule(&cv, 20, 31, 216);
    for (t = 0; t < TAB_COUNT; t++) {
        tab_place(t, &x, &w);
        if (t == menu_tab) {
            cv_rect(&cv, x, 36, w, 13, 0x4A64C8);
            cv_rect(&cv, x, 36, w, 1, 0xE8ECFA);
            text_center(&cv, x, w, 39, tr(tab_names[t]), UI_GOLD);
        } else {
            cv_rect(&cv, x, 39, w, 10, 0x141C50);
            text_center(&cv, x, w, 40, tr(tab_names[t]), UI_DIM);
        }
    }
    n = menu_rows(menu_tab, rows);
    if (menu_sel[menu_tab] >= n) menu_sel[menu_tab] = n - 1;
    if (menu_tab == TAB_CONTROLS) {
        text_draw(&cv, ctl_key_x(), CTL_HEAD, tr("Keyboard"), UI_DIM, 1);
        text_draw(&cv, CTL_PAD, CTL_HEAD, tr("Controller"), UI_DIM, 1);
        for (i = 0; i < n; i++) ctl_row(i, i == menu_sel[menu_tab]);
    } else {
        menu_follow(n);
        for (i = menu_view; i < n && i < menu_view + MENU_SHOWN; i++)
            menu_row(&rows[i], i - menu_view, i == menu_sel[menu_tab]);
    }
    line2[0] = 0;
    if (menu_msg[0]) {
        char line1[96];
        notice_lines(menu_msg, ROW_W, line1, line2, sizeof line1);
        text_center(&cv, PX, PW, 194, line1, UI_WARN);
    }
    ui_rule(&cv, 20, 203, 216);
    /* A notice of two lines takes the help line's place: it says itself
       which keys answer it. */
    if (line2[0])
        text_center(&cv, PX, PW, 207, line2, UI_WARN);
    else
        text_center(&cv, PX, PW, 207,
                    menu_capture >= 0 && !menu_confirm ? tr("Press the key or button   Esc: cancel")
                    : menu_by_pad                     ? tr("L/R: tabs   A: select   B: close")
                                                      : tr("Q/W: tabs   Enter: select   Esc: close"),
                    UI_DIM);
    /* The cursor's bob counts pictures, and in a scripted run frames, so
       that a shot is the same with a window and without. */
    if (!scripted_menu()) menu_tick++;
}

/* ---- taps ---- */

/* Whether a row has a value that a tap on its right part steps. */
static int row_has_value(const MenuRow *r) {
    return r->kind == ROW_OPT || r->kind == ROW_BAR || r->kind == ROW_DEVICE || r->kind == ROW_PLAYER ||
           r->kind == ROW_GOPT;
}

/* A tap at a point of the menu's picture (-1, -1: outside it); every tap
   is the menu's. */
static int menu_tap_canvas(int cx, int cy) {
    MenuRow rows[MENU_ROWS_MAX];
    int n, t, x, w, start, height, row, ctl;
    menu_by_pad = 1;
    menu_lang_sync();
    if (touch_on) return mm_tap(cx, cy);
    if (menu_confirm || menu_ask != ASK_NONE) {
        int on_strip = cx >= PX && cx < PX + PW && cy >= 190 && cy <= 202;
        menu_key_in(on_strip ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE);
        return 1;
    }
    if (menu_capture >= 0) {
        menu_key_in(SDL_SCANCODE_ESCAPE);
        return 1;
    }
    if (cx < PX || cx >= PX + PW || cy < PY || cy >= PY + PH) {
        menu_close();
        return 1;
    }
    if (cy >= 34 && cy <= 51) {
        for (t = 0; t < TAB_COUNT; t++) {
            tab_place(t, &x, &w);
            if (cx >= x && cx < x + w + TAB_GAP) {
                menu_tab = t;
                menu_follow(menu_rows(menu_tab, rows));
                menu_msg[0] = 0;
                return 1;
            }
        }
    }
    ctl = menu_tab == TAB_CONTROLS;
    start = ctl ? 59 : 50;
    height = ctl ? CTL_H : ROW_H;
    n = menu_rows(menu_tab, rows);
    if (cx < ROW_X || cx > 233 || cy < start) return 1;
    row = (cy - start) / height + (ctl ? 0 : menu_view);
    if (row >= n || (!ctl && row >= menu_view + MENU_SHOWN)) return 1;
    menu_sel[menu_tab] = row;
    menu_msg[0] = 0;
    if (row_has_value(&rows[row]) && (cx >= (ctl ? 128 : 132) || rows[row].kind == ROW_PLAYER))
        menu_change(cx < (ctl ? 128 : 178) ? -1 : 1);
    else
        menu_change(0);
    return 1;
}

#endif
