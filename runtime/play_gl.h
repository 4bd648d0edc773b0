/* play_gl.h: the OpenGL path of the CRT shader, included by snes_play.c.
   Not written yet: empty until the player is. */
