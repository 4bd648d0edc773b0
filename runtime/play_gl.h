/* play_gl.h: the OpenGL path of the CRT shader, included by snes_play.c.

   Not written yet: the OpenGL view never opens, so the option shader=crt
   draws through the renderer as shader=off does, and a present shot with
   it says so. */
#ifndef PLAY_GL_H
#define PLAY_GL_H

/* Makes the window with an OpenGL 3.3 view; 0 when it cannot. */
PLAY_UNUSED static int gl_view_open(void) {
    return 0;
}

PLAY_UNUSED static void gl_view_close(void) {
}

PLAY_UNUSED static void gl_present(const uint8_t *fb, int w, int lines) {
    (void)fb;
    (void)w;
    (void)lines;
}

/* The present shot through the shader; 0 when there is no picture. */
PLAY_UNUSED static int gl_present_shot(uint8_t *out, int w, int h) {
    (void)out;
    (void)w;
    (void)h;
    return 0;
}

PLAY_UNUSED static void gl_set_vsync(int on) {
    (void)on;
}

#endif
