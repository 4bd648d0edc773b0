/* play_i18n.h: the Spanish texts of the menu, included by snes_play.c.
   Not written yet: empty until the player is. */
