/* play/snes_play.c: the interactive player, the SDL2 frontend that a port
   build becomes: one translation unit with snes_core.inc and the play_*.h
   texts beside it.

   Not written yet: this is the least that builds with the rest of the tree,
   and it only says that the player is missing. */
#include "snes_core.inc"

#include "play_cfg.h"
#include "play_ui.h"
#include "play_i18n.h"
#include "play_gl.h"
#include "play_icon.h"
#include "play_state.h"
#include "play_touch.h"

void snes_set_window_icon(const unsigned *argb, int w, int h) {
    (void)argb;
    (void)w;
    (void)h;
}

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    /* The ROM is neither loaded nor run yet; naming the core's loader and
       run keeps the build free of warnings about unused functions. */
    (void)load_rom;
    (void)run_rom;
    fputs("error: the player is not available yet\n", stderr);
    return 2;
}
