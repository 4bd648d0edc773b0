/* What a host of the player built as a library (SNES_RT_LIBRARY) needs:
   SDL, the runtime's header, the player's entry in place of its main, and
   the probe that the test game's scenarios 21 and 22 call at each NMI, on
   the game's thread. The host calls snes_rt_module_init first. */
#ifndef PLAY_HOST_H
#define PLAY_HOST_H

#define SDL_MAIN_HANDLED
#if defined(__TINYC__) && !defined(SDL_DISABLE_IMMINTRIN_H)
#define SDL_DISABLE_IMMINTRIN_H
#endif
#include "SDL.h"

#include <stdio.h>
#include <string.h>

#include "snes_rt.h"

int snes_play_main(int argc, char **argv);
extern void (*nmi_probe)(void);

#endif
