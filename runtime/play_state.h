/* play_state.h: save-state slots and rewind, included by snes_play.c.
   Not written yet: empty until the player is. */
