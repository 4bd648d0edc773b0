/* play_cfg.h: the player's options and config.ini, included by snes_play.c.
   Not written yet: empty until the player is. */
