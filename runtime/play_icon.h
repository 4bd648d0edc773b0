/* play_icon.h: the default window icon, 64 x 64 ARGB, included by
   snes_play.c.
   Not written yet: empty until the player is. */
