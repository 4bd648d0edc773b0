/* play_touch.h: the on-screen touch controls and touch.ini, included by
   snes_play.c.

   Not written yet: the controls are never drawn and take no finger; the
   entries below are here under their final names and do nothing. */
#ifndef PLAY_TOUCH_H
#define PLAY_TOUCH_H

static int touch_on;        /* the touch controls are on (--touch) */
static int touch_editing;   /* the layout is being edited */

PLAY_UNUSED static void touch_init(const char *rom_path) {
    (void)rom_path;
}

PLAY_UNUSED static void touch_poll(void) {
}

/* The console buttons that fingers hold now. */
PLAY_UNUSED static uint16_t touch_pad(void) {
    return 0;
}

/* A finger down (1), moving (0) or up (-1) at a window point. */
PLAY_UNUSED static void touch_finger(int what, long id, float x, float y) {
    (void)what;
    (void)id;
    (void)x;
    (void)y;
}

/* Whether the REWIND control is held. */
PLAY_UNUSED static int touch_rewind(void) {
    return 0;
}

/* Moves the picture's place up to make room for the controls. */
PLAY_UNUSED static void touch_place(Rect *r, int out_w, int out_h) {
    (void)r;
    (void)out_w;
    (void)out_h;
}

PLAY_UNUSED static void touch_draw(void) {
}

PLAY_UNUSED static void touch_save(void) {
}

#endif
