/* play_gl.h: the OpenGL side of the CRT shader, included by snes_play.c
   after SDL.h. The picture goes into one texture and is drawn as one quad
   through a fragment shader that imitates a tube television: sharp
   sampling that smooths only a band about a screen pixel wide at the
   edges of each picture pixel, a scanline beam, a phosphor mask, a curved
   tube and a glow. Every effect at strength 0 leaves the colour as it is,
   and with all four at 0 and a whole scale factor the picture comes out
   exactly as nearest-neighbour scaling gives it.

   No OpenGL header or library is used: the functions are looked up by
   name through SDL in the context that is current (an OpenGL 3.3 core
   context, which the player makes with its window), and the few constants
   are those of the OpenGL specification. The context and its window
   belong to the player: gl_setup makes the objects in it, gl_teardown
   deletes them before the player destroys the context, and gl_draw draws
   a picture into whatever framebuffer is bound (the window's, or the
   player's off-screen one for a present shot). */
#ifndef PLAY_GL_H
#define PLAY_GL_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The system's calling convention of OpenGL (APIENTRY). */
#ifdef _WIN32
#define PLAY_GLAPI __stdcall
#else
#define PLAY_GLAPI
#endif

/* OpenGL's constants, with the values of its specification. */
#define GL_COLOR_BUFFER_BIT 0x00004000u
#define GL_TRIANGLE_STRIP 0x0005u
#define GL_BLEND 0x0BE2u
#define GL_UNPACK_ALIGNMENT 0x0CF5u
#define GL_PACK_ALIGNMENT 0x0D05u
#define GL_TEXTURE_2D 0x0DE1u
#define GL_UNSIGNED_BYTE 0x1401u
#define GL_RGB 0x1907u
#define GL_LINEAR 0x2601
#define GL_TEXTURE_MAG_FILTER 0x2800u
#define GL_TEXTURE_MIN_FILTER 0x2801u
#define GL_TEXTURE_WRAP_S 0x2802u
#define GL_TEXTURE_WRAP_T 0x2803u
#define GL_CLAMP_TO_EDGE 0x812F
#define GL_RGB8 0x8051
#define GL_FRAGMENT_SHADER 0x8B30u
#define GL_VERTEX_SHADER 0x8B31u
#define GL_COMPILE_STATUS 0x8B81u
#define GL_LINK_STATUS 0x8B82u
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5u
#define GL_COLOR_ATTACHMENT0 0x8CE0u
#define GL_FRAMEBUFFER 0x8D40u

/* The functions used, each as return type, name without "gl", and
   parameters (GLenum, GLuint and GLbitfield are unsigned int; GLint and
   GLsizei int; GLfloat float; GLchar char; GLubyte unsigned char). */
#define PLAY_GL_FUNCS(X)                                                                                         \
    X(void, ClearColor, (float r, float g, float b, float a))                                                    \
    X(void, Clear, (unsigned mask))                                                                              \
    X(void, Viewport, (int x, int y, int w, int h))                                                              \
    X(void, Disable, (unsigned cap))                                                                             \
    X(void, GenTextures, (int n, unsigned *textures))                                                            \
    X(void, DeleteTextures, (int n, const unsigned *textures))                                                   \
    X(void, BindTexture, (unsigned target, unsigned texture))                                                    \
    X(void, TexImage2D, (unsigned target, int level, int internal, int w, int h, int border, unsigned format,    \
                         unsigned type, const void *pixels))                                                     \
    X(void, TexSubImage2D, (unsigned target, int level, int x, int y, int w, int h, unsigned format,             \
                            unsigned type, const void *pixels))                                                  \
    X(void, TexParameteri, (unsigned target, unsigned name, int value))                                          \
    X(void, PixelStorei, (unsigned name, int value))                                                             \
    X(void, DrawArrays, (unsigned mode, int first, int count))                                                   \
    X(void, ReadPixels, (int x, int y, int w, int h, unsigned format, unsigned type, void *pixels))               \
    X(const unsigned char *, GetString, (unsigned name))                                                         \
    X(unsigned, CreateShader, (unsigned type))                                                                   \
    X(void, ShaderSource, (unsigned shader, int count, const char *const *texts, const int *lengths))             \
    X(void, CompileShader, (unsigned shader))                                                                    \
    X(void, GetShaderiv, (unsigned shader, unsigned name, int *value))                                           \
    X(void, GetShaderInfoLog, (unsigned shader, int size, int *length, char *log))                               \
    X(void, DeleteShader, (unsigned shader))                                                                     \
    X(unsigned, CreateProgram, (void))                                                                           \
    X(void, AttachShader, (unsigned program, unsigned shader))                                                   \
    X(void, LinkProgram, (unsigned program))                                                                     \
    X(void, GetProgramiv, (unsigned program, unsigned name, int *value))                                         \
    X(void, GetProgramInfoLog, (unsigned program, int size, int *length, char *log))                             \
    X(void, UseProgram, (unsigned program))                                                                      \
    X(void, DeleteProgram, (unsigned program))                                                                   \
    X(int, GetUniformLocation, (unsigned program, const char *name))                                             \
    X(void, Uniform1i, (int location, int v0))                                                                   \
    X(void, Uniform2f, (int location, float v0, float v1))                                                       \
    X(void, Uniform4f, (int location, float v0, float v1, float v2, float v3))                                   \
    X(void, GenVertexArrays, (int n, unsigned *arrays))                                                          \
    X(void, DeleteVertexArrays, (int n, const unsigned *arrays))                                                 \
    X(void, BindVertexArray, (unsigned array))                                                                   \
    X(void, GenFramebuffers, (int n, unsigned *framebuffers))                                                    \
    X(void, DeleteFramebuffers, (int n, const unsigned *framebuffers))                                           \
    X(void, BindFramebuffer, (unsigned target, unsigned framebuffer))                                            \
    X(void, FramebufferTexture2D, (unsigned target, unsigned attachment, unsigned textarget, unsigned texture,   \
                                   int level))                                                                   \
    X(unsigned, CheckFramebufferStatus, (unsigned target))

#define PLAY_GL_MEMBER(ret, name, params) ret(PLAY_GLAPI *name) params;
static struct {
    PLAY_GL_FUNCS(PLAY_GL_MEMBER)
} gl;

/* Where each function's pointer goes: SDL gives a data pointer, which ISO
   C does not convert to a function pointer, so its bytes are copied. */
#define PLAY_GL_SLOT(ret, name, params) {#name, (void *)&gl.name},
static const struct {
    const char *name;
    void *slot;
} gl_slots[] = {PLAY_GL_FUNCS(PLAY_GL_SLOT)};
typedef char play_gl_pointer_sizes_agree[sizeof(void *) == sizeof gl.Clear ? 1 : -1];

/* The GL objects of the context in use. */
static unsigned gl_prog;     /* the linked program, 0: none */
static unsigned gl_vao;      /* an empty vertex array: the vertices come from their ids */
static unsigned gl_pic_tex;  /* the picture, RGB8 */
static int gl_pic_w;         /* the width the texture was made for, 0: not made yet */
static int u_rect, u_src, u_tsz, u_out, u_fx, u_tex; /* uniform locations */

/* A strip of four vertices over the rectangle u_rect (left, bottom, right,
   top in normalised device coordinates); v_uv runs from 0 to 1 across it,
   top to bottom. */
static const char gl_vertex_src[] =
    "#version 330 core\n"
    "uniform vec4 u_rect;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));\n"
    "    gl_Position = vec4(mix(u_rect.xy, u_rect.zw, p), 0.0, 1.0);\n"
    "    v_uv = vec2(p.x, 1.0 - p.y);\n"
    "}\n";

/* u_src: x, y, width, height of the shown part in picture pixels; u_tsz:
   the texture's size; u_out: the rectangle's size in screen pixels; u_fx:
   beam, mask, curve, glow in 0-1. */
static const char gl_fragment_src[] =
    "#version 330 core\n"
    "uniform sampler2D u_tex;\n"
    "uniform vec4 u_src;\n"
    "uniform vec2 u_tsz;\n"
    "uniform vec2 u_out;\n"
    "uniform vec4 u_fx;\n"
    "in vec2 v_uv;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "    float beam = u_fx.x, mask = u_fx.y, curve = u_fx.z, glow = u_fx.w;\n"
    "    vec2 uv = v_uv;\n"
    "    float edge = 1.0;\n"
    /* The tube: the picture bends outwards, and its rim falls to black over
       one and a half screen pixels. */
    "    if (curve > 0.0) {\n"
    "        vec2 c = uv * 2.0 - 1.0;\n"
    "        float k = curve * 0.25;\n"
    "        c.x *= 1.0 + k * c.y * c.y;\n"
    "        c.y *= 1.0 + k * c.x * c.x;\n"
    "        uv = c * 0.5 + 0.5;\n"
    "        vec2 b = 1.5 / u_out;\n"
    "        vec2 e = smoothstep(vec2(0.0), b, uv) * (1.0 - smoothstep(1.0 - b, vec2(1.0), uv));\n"
    "        edge = e.x * e.y;\n"
    "    }\n"
    /* Sharp sampling: flat inside each picture pixel, interpolated only in
       a band about one screen pixel wide at its edges. */
    "    vec2 p = u_src.xy + uv * u_src.zw;\n"
    "    vec2 scale = max(u_out / u_src.zw, vec2(1.0));\n"
    "    vec2 fl = floor(p);\n"
    "    vec2 fr = p - fl;\n"
    "    vec2 h = 0.5 - 0.5 / scale;\n"
    "    vec2 o = fr - 0.5;\n"
    "    vec2 q = fl + 0.5 + (o - clamp(o, -h, h)) * scale;\n"
    "    vec3 color = texture(u_tex, q / u_tsz).rgb;\n"
    "    bool gamma = beam > 0.0 || mask > 0.0 || glow > 0.0;\n"
    "    if (gamma) color = pow(color, vec3(2.2));\n"
    "    if (glow > 0.0) {\n"
    "        vec3 g = (texture(u_tex, (q + vec2(1.0, 0.0)) / u_tsz).rgb +\n"
    "                  texture(u_tex, (q - vec2(1.0, 0.0)) / u_tsz).rgb +\n"
    "                  texture(u_tex, (q + vec2(0.0, 1.0)) / u_tsz).rgb +\n"
    "                  texture(u_tex, (q - vec2(0.0, 1.0)) / u_tsz).rgb) * 0.25;\n"
    "        g = pow(g, vec3(2.2));\n"
    "        color += glow * 0.5 * g * g;\n"
    "    }\n"
    /* The beam: brighter lines are wider. */
    "    if (beam > 0.0) {\n"
    "        float d = fr.y - 0.5;\n"
    "        float lum = dot(color, vec3(0.299, 0.587, 0.114));\n"
    "        float w = mix(0.16, 0.42, clamp(lum, 0.0, 1.0));\n"
    "        float b = exp(-d * d / (2.0 * w * w));\n"
    "        color *= mix(1.0, b, beam) * (1.0 + 0.35 * beam);\n"
    "    }\n"
    /* The mask: one channel of three per screen column, the triad keeping
       the line's brightness. */
    "    if (mask > 0.0) {\n"
    "        int t = int(gl_FragCoord.x) % 3;\n"
    "        vec3 m = vec3(1.0 - mask);\n"
    "        m[t] = 1.0;\n"
    "        color *= m * (3.0 / (m.r + m.g + m.b));\n"
    "    }\n"
    "    if (gamma) color = pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2));\n"
    "    o_color = vec4(color * edge, 1.0);\n"
    "}\n";

/* Looks every function up; a warning for each one missing, 0 when any
   is. */
static int gl_load(void) {
    size_t i;
    int ok = 1;
    for (i = 0; i < sizeof gl_slots / sizeof gl_slots[0]; i++) {
        char name[48];
        void *p;
        snprintf(name, sizeof name, "gl%s", gl_slots[i].name);
        p = SDL_GL_GetProcAddress(name);
        if (!p) {
            fprintf(stderr, "warning: shader: OpenGL has no gl%s\n", gl_slots[i].name);
            ok = 0;
        }
        memcpy(gl_slots[i].slot, &p, sizeof p);
    }
    return ok;
}

#define GL_LOG_SIZE 512

/* The log that get (the compiler's or the linker's) keeps of obj, in log
   (GL_LOG_SIZE bytes), without the line feeds after its last line. */
static const char *gl_log(void(PLAY_GLAPI *get)(unsigned, int, int *, char *), unsigned obj, char *log) {
    int n = 0;
    get(obj, GL_LOG_SIZE, &n, log);
    if (n < 0 || n >= GL_LOG_SIZE) n = n < 0 ? 0 : GL_LOG_SIZE - 1;
    while (n > 0 && (log[n - 1] == '\n' || log[n - 1] == '\r' || log[n - 1] == ' ')) n--;
    log[n] = 0;
    return log;
}

/* A compiled shader of the kind, 0 after a warning. */
static unsigned gl_shader(unsigned kind, const char *src, const char *what) {
    unsigned s = gl.CreateShader(kind);
    int ok = 0;
    gl.ShaderSource(s, 1, &src, NULL);
    gl.CompileShader(s);
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[GL_LOG_SIZE];
        fprintf(stderr, "warning: shader: cannot compile the %s shader: %s\n", what,
                gl_log(gl.GetShaderInfoLog, s, log));
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

/* In the current context: the functions, the program, its uniforms, the
   vertex array and the picture's texture. 1 on success, 0 after warnings
   (with nothing left made). */
PLAY_UNUSED static int gl_setup(void) {
    unsigned vs, fs;
    int ok = 0;
    if (!gl_load()) return 0;
    vs = gl_shader(GL_VERTEX_SHADER, gl_vertex_src, "vertex");
    if (!vs) return 0;
    fs = gl_shader(GL_FRAGMENT_SHADER, gl_fragment_src, "fragment");
    if (!fs) {
        gl.DeleteShader(vs);
        return 0;
    }
    gl_prog = gl.CreateProgram();
    gl.AttachShader(gl_prog, vs);
    gl.AttachShader(gl_prog, fs);
    gl.LinkProgram(gl_prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    gl.GetProgramiv(gl_prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[GL_LOG_SIZE];
        fprintf(stderr, "warning: shader: cannot link the program: %s\n", gl_log(gl.GetProgramInfoLog, gl_prog, log));
        gl.DeleteProgram(gl_prog);
        gl_prog = 0;
        return 0;
    }
    u_rect = gl.GetUniformLocation(gl_prog, "u_rect");
    u_src = gl.GetUniformLocation(gl_prog, "u_src");
    u_tsz = gl.GetUniformLocation(gl_prog, "u_tsz");
    u_out = gl.GetUniformLocation(gl_prog, "u_out");
    u_fx = gl.GetUniformLocation(gl_prog, "u_fx");
    u_tex = gl.GetUniformLocation(gl_prog, "u_tex");
    gl.GenVertexArrays(1, &gl_vao);
    gl.GenTextures(1, &gl_pic_tex);
    gl_pic_w = 0;
    return 1;
}

/* Deletes what gl_setup made; the context itself is the caller's. */
PLAY_UNUSED static void gl_teardown(void) {
    if (gl_prog) gl.DeleteProgram(gl_prog);
    if (gl_vao) gl.DeleteVertexArrays(1, &gl_vao);
    if (gl_pic_tex) gl.DeleteTextures(1, &gl_pic_tex);
    gl_prog = gl_vao = gl_pic_tex = 0;
    gl_pic_w = 0;
}

/* Draws the picture fb (pw x ph RGB) into the bound framebuffer of aw x ah
   pixels, in the rectangle rx, ry, rw, rh counted from the top left,
   showing picture rows top to top + lines - 1, with the strengths 0-100 of
   beam, mask, curve and glow. */
PLAY_UNUSED static void gl_draw(const uint8_t *fb, int pw, int ph, int aw, int ah, int rx, int ry, int rw, int rh,
                                int top, int lines, int beam, int mask, int curve, int glow) {
    gl.Viewport(0, 0, aw, ah);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_BLEND);
    gl.BindTexture(GL_TEXTURE_2D, gl_pic_tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gl_pic_w != pw) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, pw, ph, 0, GL_RGB, GL_UNSIGNED_BYTE, fb);
        gl_pic_w = pw;
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RGB, GL_UNSIGNED_BYTE, fb);
    }
    gl.UseProgram(gl_prog);
    gl.Uniform1i(u_tex, 0);
    gl.Uniform4f(u_rect, 2.0f * (float)rx / (float)aw - 1.0f, 1.0f - 2.0f * (float)(ry + rh) / (float)ah,
                 2.0f * (float)(rx + rw) / (float)aw - 1.0f, 1.0f - 2.0f * (float)ry / (float)ah);
    gl.Uniform4f(u_src, 0.0f, (float)top, (float)pw, (float)lines);
    gl.Uniform2f(u_tsz, (float)pw, (float)ph);
    gl.Uniform2f(u_out, (float)rw, (float)rh);
    gl.Uniform4f(u_fx, (float)beam / 100.0f, (float)mask / 100.0f, (float)curve / 100.0f, (float)glow / 100.0f);
    gl.BindVertexArray(gl_vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

#endif
