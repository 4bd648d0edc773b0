/* play_ui.h: menu drawing and the pixel font, included by snes_play.c.
   Not written yet: empty until the player is. */
