/* The in-game menu in process, with what a scripted run cannot give it: a
   game of twelve options (the Game tab longer than the panel, whose view
   follows the chosen row and whose taps land on the rows shown), a full
   key map (a capture then ends without a change), and the phone menu's
   main page of a game without options and of one with them. The player
   is built as a library, so its main is not this program's.
   Usage: menu_test <work dir> */
#define SNES_RT_LIBRARY
#include "play.c"

#include "c_check.h"

static const char *const names[2] = {"off", "on"};
static GameOptDef opts[12];
static char keys[12][16], labels[12][24];

/* The row that the Game tab draws at line i, found by its label's gold
   (chosen) or its text colour in the label's column. */
static int label_lit(int i) {
    int y = ROW_Y + ROW_H * i, x;
    for (x = 38; x < 100; x++) {
        const uint8_t *p = fb_menu + ((size_t)(y + 1) * SCREEN_W + (size_t)x) * 3;
        uint32_t rgb = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        if (rgb == UI_GOLD || rgb == UI_TEXT) return 1;
    }
    return 0;
}

/* Whether the phone menu draws a row on line i of its main page: the
   row's background at its left edge. */
static int phone_row_drawn(int i) {
    const uint8_t *p = fb_menu + ((size_t)(MM_ROW_Y + MM_ROW_H * i + 1) * SCREEN_W + 23) * 3;
    uint32_t rgb = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    return rgb == 0x1A2670 || rgb == 0x34489C;
}

/* The phone menu's main page: its rows drawn, and the page that its last
   row leads to (Up from Resume goes round to it). */
static void phone_main(const char *what, int rows, int last_page) {
    static uint8_t picture[SCREEN_W * SCREEN_H * 3];
    char name[96];
    int i, drawn = 0;
    touch_on = 1;
    menu_open_now();
    menu_draw(picture);
    for (i = 0; i < MM_VIS; i++) drawn += phone_row_drawn(i);
    snprintf(name, sizeof name, "%s: rows drawn", what);
    CHECK(name, drawn, rows);
    menu_key(SDL_SCANCODE_UP);
    menu_key(SDL_SCANCODE_RETURN);
    snprintf(name, sizeof name, "%s: the last row's page", what);
    CHECK(name, mm_page, last_page);
    menu_key(SDL_SCANCODE_ESCAPE);
    menu_key(SDL_SCANCODE_ESCAPE);
    snprintf(name, sizeof name, "%s: closed", what);
    CHECK(name, menu_open, 0);
    touch_on = 0;
}

int main(int argc, char **argv) {
    static uint8_t picture[SCREEN_W * SCREEN_H * 3];
    int i, n, before;
    (void)argc;
    (void)argv;
    for (i = 0; i < 12; i++) {
        snprintf(keys[i], sizeof keys[i], "opt%d", i);
        snprintf(labels[i], sizeof labels[i], "Option %d", i);
        opts[i].key = keys[i];
        opts[i].label = labels[i];
        opts[i].n = 2;
        opts[i].names = names;
        opts[i].def = 0;
    }
    no_window = 1;
    phone_main("without game options", 6, MM_PAD);
    snes_rt_register_options(opts, 12);
    phone_main("with game options", 7, MM_OPTS);

    /* 1 + 12 + 4 rows; the panel shows 13. */
    menu_open_now();
    menu_tab = TAB_GAME;
    n = 17;
    for (i = 0; i < 15; i++) menu_key(SDL_SCANCODE_DOWN);
    CHECK("the chosen row", menu_sel[TAB_GAME], 15);
    menu_draw(picture);
    CHECK("the view follows it", menu_view, 15 - MENU_SHOWN + 1);
    for (i = 0; i < MENU_SHOWN; i++) CHECK("a row drawn on each line", label_lit(i), 1);
    CHECK("nothing below the last line", label_lit(MENU_SHOWN), 0);
    /* A tap on the first line (below the tabs' strip, which reaches y 51)
       is the first row shown: Option 2's value, right half, steps it on. */
    menu_tap_canvas(200, 55);
    CHECK("the tap's row", menu_sel[TAB_GAME], menu_view);
    CHECK("Option 2 on", gopt_eff[2], 1);
    /* Up to the top brings the view back; round to the bottom shows the
       last 13. */
    for (i = 0; i < 3; i++) menu_key(SDL_SCANCODE_UP);
    menu_draw(picture);
    CHECK("the first row", menu_sel[TAB_GAME], 0);
    CHECK("the view at the top", menu_view, 0);
    menu_key(SDL_SCANCODE_UP);
    menu_draw(picture);
    CHECK("round to the last row", menu_sel[TAB_GAME], n - 1);
    CHECK("the view at the end", menu_view, n - MENU_SHOWN);

    /* A capture while the key map is full ends without a change. */
    while (nbinds < MAX_BINDS) bind_add(binds, &nbinds, MAX_BINDS, BIND_KEY, 200 + nbinds % 20, 1, PAD_R);
    menu_tab = TAB_CONTROLS;
    menu_sel[TAB_CONTROLS] = 1;
    menu_key(SDL_SCANCODE_RETURN);
    CHECK("a capture", menu_capture, 0);
    before = nbinds;
    menu_key(SDL_SCANCODE_J);
    CHECK("it ended", menu_capture, -1);
    CHECK("no question", menu_confirm, 0);
    CHECK("the table as it was", nbinds == before && bind_find(binds, nbinds, BIND_KEY, SDL_SCANCODE_J) < 0, 1);
    return check_result();
}
