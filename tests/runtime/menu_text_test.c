/* Every text that the menus, the slot picker and the notices draw, in
   English and in Spanish, measured against its space: the player built as
   a library with its drawing calls recorded (each text, arrow and bar as
   the rectangle it covers), then for every tab of the desktop menu with
   each row chosen, every page of the phone menu, every notice of the menu
   and every notice over the picture: no text is cut ("..."), none leaves
   its panel or the picture, and no two drawn things overlap.
   Usage: menu_text_test <work dir> */
#define SNES_RT_LIBRARY
/* What the player and the core set before their first include
   (sched_setaffinity, MAP_ANONYMOUS). */
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE
#endif
#include <stdio.h>

#include "play_ui.h"

typedef struct Drawn {
    int x0, y0, x1, y1; /* the rectangle, ends excluded */
    char what[112];
} Drawn;

static Drawn drawn[256];
static int ndrawn;

static void note(int x0, int y0, int x1, int y1, const char *what) {
    if (ndrawn == (int)(sizeof drawn / sizeof *drawn)) return;
    drawn[ndrawn].x0 = x0;
    drawn[ndrawn].y0 = y0;
    drawn[ndrawn].x1 = x1;
    drawn[ndrawn].y1 = y1;
    snprintf(drawn[ndrawn].what, sizeof drawn[ndrawn].what, "%s", what);
    ndrawn++;
}

/* A text covers its advance (its shadow falls in the last column) and the
   rows of its grid and shadow; the accents of capitals reach into the gap
   between lines, which holds nothing else. */
static void note_text(int x, int y, const char *s, int scale) {
    note(x, y, x + text_w(s) * scale, y + 8 * scale, s);
}

static void rec_text_draw(const Canvas *c, int x, int y, const char *s, uint32_t rgb, int shadow) {
    note_text(x, y, s, 1);
    text_draw(c, x, y, s, rgb, shadow);
}

static void rec_text_center(const Canvas *c, int x, int w, int y, const char *s, uint32_t rgb) {
    note_text(x + (w - text_w(s)) / 2, y, s, 1);
    text_center(c, x, w, y, s, rgb);
}

static void rec_text_right(const Canvas *c, int xr, int y, const char *s, uint32_t rgb) {
    note_text(xr - text_w(s), y, s, 1);
    text_right(c, xr, y, s, rgb);
}

static void rec_text_draw2x(const Canvas *c, int x, int y, const char *s, uint32_t rgb, uint32_t edge) {
    note_text(x, y, s, 2);
    text_draw2x(c, x, y, s, rgb, edge);
}

static void rec_ui_arrow(const Canvas *c, int x, int y, int dir, uint32_t rgb) {
    note(x, y, x + 4, y + 7, dir < 0 ? "<arrow left>" : "<arrow right>");
    ui_arrow(c, x, y, dir, rgb);
}

static void rec_ui_bar(const Canvas *c, int x, int y, int w, int h, int pct) {
    note(x, y, x + w, y + h, "<bar>");
    ui_bar(c, x, y, w, h, pct);
}

#define text_draw rec_text_draw
#define text_center rec_text_center
#define text_right rec_text_right
#define text_draw2x rec_text_draw2x
#define ui_arrow rec_ui_arrow
#define ui_bar rec_ui_bar
#include "play.c"

#include "c_check.h"

static uint8_t picture[SCREEN_W * SCREEN_H * 3];
static const char *const lang_names[2] = {"en", "es"};
static GameOptDef lang_opt = {"language", "Language", 2, lang_names, 0};

/* What was drawn since the last call, checked: inside [x0, x1) across, not
   cut, no two overlapping. */
static void check_drawn(const char *where, int x0, int x1) {
    int i, j;
    for (i = 0; i < ndrawn; i++) {
        const Drawn *a = &drawn[i];
        size_t len = strlen(a->what);
        if (a->x0 < x0 || a->x1 > x1) {
            printf("%s: '%s' at x %d to %d leaves %d to %d\n", where, a->what, a->x0, a->x1, x0, x1);
            failures++;
        }
        if (len > 3 && !strcmp(a->what + len - 3, "...")) {
            printf("%s: '%s' is cut\n", where, a->what);
            failures++;
        }
        for (j = i + 1; j < ndrawn; j++) {
            const Drawn *b = &drawn[j];
            if (a->x0 < b->x1 && b->x0 < a->x1 && a->y0 < b->y1 && b->y0 < a->y1) {
                printf("%s: '%s' (%d,%d to %d,%d) and '%s' (%d,%d to %d,%d) overlap\n", where, a->what, a->x0, a->y0,
                       a->x1, a->y1, b->what, b->x0, b->y0, b->x1, b->y1);
                failures++;
            }
        }
    }
    ndrawn = 0;
}

static void menu_checked(const char *where) {
    int i;
    ndrawn = 0;
    menu_draw(picture);
    /* Between the tabs and the lower rule, the rows' width. */
    for (i = 0; i < ndrawn; i++)
        if (drawn[i].y0 > 49 && drawn[i].y1 <= 203 && (drawn[i].x0 < ROW_X || drawn[i].x1 > ROW_X + ROW_W)) {
            printf("%s: '%s' at x %d to %d leaves the row, %d to %d\n", where, drawn[i].what, drawn[i].x0,
                   drawn[i].x1, ROW_X, ROW_X + ROW_W);
            failures++;
        }
    check_drawn(where, PX + 3, PX + PW - 3);
}

/* The notices of the menu as its panel shows them: those of both menus,
   then the desktop's questions (the phone asks in a panel of its own). */
static const char *const notices[] = {
    "Image options restored",
    "Audio options restored",
    "Everything restored to the defaults",
    "Saved game written",
    "Cannot write the saved game",
    "This game has no battery save",
    "Press a key or a controller button",
    "Enter restores everything, Esc cancels",
    "Enter quits the game, Esc cancels",
};
#define PHONE_NOTICES 6

/* The notices over the picture, with their explanations. */
static const char *const toasts[] = {
    "State saved (slot %d)",
    "State loaded (slot %d)",
    "Not saved (slot %d)",
    "the slot holds another game's state",
    "Slot %d",
    "Slot %d is empty",
    "Cannot save",
    "Cannot load",
    "Cannot read the state",
    "Cannot write the state",
    "Save states are not available in this game",
    "wait a moment and try again",
    "not possible during the intro or title screen",
    "not a state of this version",
    "state of another game",
    "state taken at another stack depth",
    "out of memory",
    "Settings not saved",
    "config.ini cannot be written",
};

/* Each notice of the menu in turn, as the menu shown now draws it. */
static void notices_checked(int lang, const char *menu) {
    char where[160];
    int i, n = touch_on ? PHONE_NOTICES : (int)(sizeof notices / sizeof *notices);
    for (i = 0; i < n; i++) {
        snprintf(menu_msg, sizeof menu_msg, "%s", tr(notices[i]));
        snprintf(where, sizeof where, "%s, %s, the notice '%s'", lang_names[lang], menu, notices[i]);
        menu_checked(where);
    }
    menu_msg[0] = 0;
}

int main(int argc, char **argv) {
    char where[160];
    int lang, tab, row, n, page, i, crt;
    (void)argc;
    (void)argv;
    no_window = 1;
    snes_rt_register_options(&lang_opt, 1);
    bind_defaults();
    for (lang = 0; lang < 2; lang++) {
        gopt_init();
        gopt_eff[0] = lang;
        menu_open_now();
        /* The desktop menu: every tab with each row chosen, the Image tab
           with the shader off and on. */
        for (crt = 0; crt < 2; crt++) {
            cfg.eff.v[O_SHADER] = crt;
            for (tab = 0; tab < TAB_COUNT; tab++) {
                MenuRow rows[MENU_ROWS_MAX];
                menu_tab = tab;
                n = menu_rows(tab, rows);
                for (row = 0; row < n; row++) {
                    menu_sel[tab] = row;
                    snprintf(where, sizeof where, "%s, %s tab, row %d%s", lang_names[lang], tab_names[tab], row,
                             crt ? ", shader on" : "");
                    menu_checked(where);
                }
            }
        }
        cfg.eff.v[O_SHADER] = 0;
        /* A capture shows "..." in both columns. */
        menu_tab = TAB_CONTROLS;
        menu_sel[TAB_CONTROLS] = 4;
        menu_capture = 3;
        ndrawn = 0;
        menu_draw(picture);
        for (i = 0; i < ndrawn; i++)
            if (!strcmp(drawn[i].what, "...")) drawn[i].what[0] = 0; /* the capture's mark, not a cut */
        snprintf(where, sizeof where, "%s, a capture", lang_names[lang]);
        check_drawn(where, PX + 3, PX + PW - 3);
        menu_capture = -1;
        /* Every notice of the panel, and the rebinding question with the
           longest button name. */
        menu_tab = TAB_IMAGE;
        notices_checked(lang, "the menu");
        menu_confirm = 1;
        menu_capture = 2;
        snprintf(menu_msg, sizeof menu_msg, tr("Used by P%d %s: Enter replaces, Esc cancels"), 2, "SELECT");
        snprintf(where, sizeof where, "%s, the rebinding question", lang_names[lang]);
        menu_checked(where);
        menu_confirm = 0;
        menu_capture = -1;
        menu_msg[0] = 0;

        /* The phone menu: every page, each row chosen. */
        touch_on = 1;
        for (page = 0; page <= MM_OPTS; page++) {
            MRow rows[MM_ROWS_MAX];
            mm_page = page;
            n = mm_rows(page, rows);
            for (row = 0; row < n; row++) {
                mm_sel[page] = row;
                mm_scroll[page] = row >= MM_VIS ? row - MM_VIS + 1 : 0;
                snprintf(where, sizeof where, "%s, phone page %s, row %d", lang_names[lang], mm_titles[page], row);
                menu_checked(where);
            }
        }
        /* The notices across the page, and between the foot's buttons of
           a page that scrolls. */
        mm_page = MM_MAIN;
        notices_checked(lang, "the phone's main page");
        mm_page = MM_PAD;
        notices_checked(lang, "the phone's Controller page");
        mm_page = MM_MAIN;
        /* The questions over the page: what they hide is not checked. */
        menu_confirm = 1;
        menu_capture = 2;
        snprintf(menu_msg, sizeof menu_msg, tr("Used by P%d %s. Replace?"), 2, "SELECT");
        ndrawn = 0;
        mm_question();
        snprintf(where, sizeof where, "%s, the phone's rebinding question", lang_names[lang]);
        check_drawn(where, 28 + 3, 28 + 200 - 3);
        menu_confirm = 0;
        for (i = 0; i < 3; i++) {
            menu_ask = i == 0 ? ASK_NONE : i == 1 ? ASK_QUIT : ASK_RESTORE;
            menu_capture = i == 0 ? 2 : -1;
            ndrawn = 0;
            mm_question();
            snprintf(where, sizeof where, "%s, the phone's question %d", lang_names[lang], i);
            check_drawn(where, 28 + 3, 28 + 200 - 3);
        }
        menu_ask = ASK_NONE;
        menu_confirm = 0;
        menu_capture = -1;
        menu_msg[0] = 0;
        touch_on = 0;

        /* The slot picker with its cells empty, but for one that holds
           another game's state. */
        state_seen = 1;
        slot_open_now();
        slot_has[5] = SLOT_OTHER_GAME;
        ndrawn = 0;
        slot_draw(picture);
        snprintf(where, sizeof where, "%s, the slot picker", lang_names[lang]);
        check_drawn(where, 8 + 3, 8 + 240 - 3);
        slot_close();

        /* Each notice over the picture, with the longest explanation. */
        menu_open = 0;
        for (i = 0; i < (int)(sizeof toasts / sizeof *toasts); i++) {
            snprintf(st_toast, sizeof st_toast, tr(toasts[i]), 9);
            snprintf(st_toast2, sizeof st_toast2, "%s", tr("not possible during the intro or title screen"));
            st_toast_left = 1;
            ndrawn = 0;
            (void)shown_frame();
            snprintf(where, sizeof where, "%s, the notice '%s' over the picture", lang_names[lang], toasts[i]);
            check_drawn(where, 0, SCREEN_W);
        }
        st_toast_left = 0;
    }
    return check_result();
}
