/* play_touch.h: touch controls and touch.ini, included by snes_play.c.
   Not written yet: empty until the player is. */
