/* play_view.h: the player's presentation, included by snes_play.c after
   its files and battery save. It holds the window and how it is made (a
   renderer, or the shader's OpenGL 3.3 context), the picture's textures
   with the prescale of sharp and the scanlines and grid over them, the
   counter and notices drawn over a copy of the picture, the canvas of the
   menu and the slot picker, the clocks and statistics of pacing, the
   window icon, F10's pictures and --present-shot.

   It needs from snes_play.c the options (cfg), the command line's shot
   and saves folder, the files' helpers, menu_open, and the touch
   controls' switches and functions declared at its top; menu_draw, from
   play_menu.h, is declared here and comes later.

   It gives back shown_frame and present for the frame loop, with the
   pacing's clocks and counters; the window's life (open_window,
   make_view, destroy_view, set_fullscreen, vsync_apply) for start-up and
   the menu; the canvas (cv) and view_canvas_pt, which places a window
   point on it; save_picture and present_shot. play_state.h is included
   from here, once that canvas and view_canvas_pt are known: the slots
   draw on the one and place taps with the other. */
#ifndef PLAY_VIEW_H
#define PLAY_VIEW_H

/* ==== presentation ==== */

static SDL_Window *win;
static SDL_GLContext glctx;        /* the window's OpenGL context, on the OpenGL path */
static int ff_vsync_off;           /* fast forward: presenting does not wait for the display */
static char win_title[64];
static int win_x = SDL_WINDOWPOS_CENTERED, win_y = SDL_WINDOWPOS_CENTERED, win_w, win_h;
static int fullscreen;

/* What the picture is drawn with: the renderer and the textures made
   for it, in one record so that a present on another renderer (the
   present shot) can stand in for all of it and give it back. */
typedef struct View {
    SDL_Renderer *ren;          /* none on the OpenGL path */
    int gl_on;                  /* the OpenGL path draws */
    SDL_Texture *tex;           /* the picture, exactly its size */
    int tex_w;
    SDL_Texture *tex_pre;       /* the whole-factor prescale of sharp */
    int pre_w, pre_h;
    SDL_Texture *tex_ovl;       /* scanlines and grid, blended */
    int ovl_w, ovl_h, ovl_lines, ovl_src_w, ovl_sl, ovl_grid;
    int out_w_last, out_h_last; /* the output size last logged */
} View;

static View view;
static uint8_t *ovl_buf;           /* the overlay's pixels as last built */

static uint8_t fb_show[SCREEN_H * SCREEN_W_MAX * 3]; /* the picture with something drawn over it */
static int show_w;
static uint8_t fb_menu[SCREEN_W * SCREEN_H * 3];    /* the canvas of the menu and the slot picker */
static const Canvas cv = {fb_menu, SCREEN_W, SCREEN_H};

static int fps_val, fps_n;
static Uint64 fps_t0;
static int shot_n;                 /* the last F10 picture's number */

static unsigned *icon_copy;
static int icon_w, icon_h;

/* Pacing and statistics. */
static Uint64 perf_freq, t_next;
static Uint64 t_start, t_tail_start, t_wait_end;
static double present_ms, wait_ms;
static unsigned paced_frames, late_frames, resyncs;
static double work_total[600], work_emu[600], work_tail[600], work_pres[600];
static int work_n;
static double frame_present_ms;

static void menu_draw(const uint8_t *picture);
static void present_gl(const uint8_t *fb);

static int view_lines(void) {
    return SCREEN_H - 2 * cfg.eff.v[O_OVERSCAN];
}

static double ms_since(Uint64 t0) {
    return (double)(SDL_GetPerformanceCounter() - t0) * 1000.0 / (double)perf_freq;
}

/* The point of the menu's canvas (x from -E, y a line of the field) at
   window point px, py of a w x h window, the picture placed as it is
   shown; 0 when the point is outside the picture. */
static int view_canvas_pt(int px, int py, int w, int h, int *cx, int *cy) {
    int lines = view_lines(), e = (fb_front_w - SCREEN_W) / 2;
    Rect r = view_rect(w, h, cfg.eff.v[O_ASPECT], cfg.eff.v[O_SCALING], lines, fb_front_w);
    touch_place(&r, w, h);
    if (r.w <= 0 || r.h <= 0 || px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) return 0;
    *cx = (int)((long)(px - r.x) * fb_front_w / r.w) - e;
    *cy = (int)((long)(py - r.y) * lines / r.h) + cfg.eff.v[O_OVERSCAN];
    return 1;
}

/* The slots write through the files' helpers, draw on the menu's canvas
   and place taps as the picture is placed. */
#include "play_state.h"

/* A 256x224 drawing composed over the console's columns of the picture;
   the columns of a wider picture are dimmed around it. */
static void overlay_compose(void (*draw)(const uint8_t *picture)) {
    static uint8_t mid[SCREEN_W * SCREEN_H * 3];
    int e = (fb_front_w - SCREEN_W) / 2, y, x;
    for (y = 0; y < SCREEN_H; y++)
        memcpy(mid + (size_t)y * SCREEN_W * 3, fb_front + ((size_t)y * (size_t)fb_front_w + (size_t)e) * 3,
               SCREEN_W * 3);
    draw(mid);
    for (y = 0; y < SCREEN_H; y++) {
        uint8_t *dst = fb_show + (size_t)y * (size_t)fb_front_w * 3;
        const uint8_t *src = fb_front + (size_t)y * (size_t)fb_front_w * 3;
        for (x = 0; x < e; x++) {
            ui_dim_pixel(dst + x * 3, src + x * 3);
            ui_dim_pixel(dst + (size_t)(fb_front_w - 1 - x) * 3, src + (size_t)(fb_front_w - 1 - x) * 3);
        }
        memcpy(dst + (size_t)e * 3, fb_menu + (size_t)y * SCREEN_W * 3, SCREEN_W * 3);
    }
}

/* The notice over the picture, its last line at the bottom of the
   console's columns and its explanation above it; each in two lines where
   one would run past the picture's edge. */
static void toast_draw(const Canvas *c, int os) {
    const char *texts[2];
    char lines[4][sizeof st_toast];
    int n = 0, i, y;
    texts[0] = st_toast2;
    texts[1] = st_toast;
    for (i = 0; i < 2; i++) {
        if (!texts[i][0]) continue;
        notice_lines(texts[i], SCREEN_W - 8, lines[n], lines[n + 1], sizeof lines[n]);
        n += lines[n + 1][0] ? 2 : 1;
    }
    y = SCREEN_H - 12 - os - UI_LINE * (n - 1);
    for (i = 0; i < n; i++, y += UI_LINE) text_draw(c, 4, y, lines[i], UI_GOLD, 1);
}

/* What the window shows now: the picker or the menu over the picture, the
   counter and the notices on a copy, or the picture itself. */
static const uint8_t *shown_frame(void) {
    Canvas c;
    int os = cfg.eff.v[O_OVERSCAN];
    show_w = fb_front_w;
    if (slot_open) {
        overlay_compose(slot_draw);
        return fb_show;
    }
    if (menu_open) {
        overlay_compose(menu_draw);
        return fb_show;
    }
    if (!cfg.eff.v[O_FPS] && st_toast_left <= 0) return fb_front;
    memcpy(fb_show, fb_front, (size_t)SCREEN_H * (size_t)fb_front_w * 3);
    c.px = fb_show;
    c.w = fb_front_w;
    c.h = SCREEN_H;
    if (cfg.eff.v[O_FPS]) {
        char s[32];
        snprintf(s, sizeof s, "%d FPS", fps_val);
        text_draw(&c, 4, 3 + os, s, UI_GOOD, 1);
    }
    if (st_toast_left > 0) toast_draw(&c, os);
    return fb_show;
}

static void fps_tick(void) {
    Uint64 now;
    if (!perf_freq) return;
    now = SDL_GetPerformanceCounter();
    fps_n++;
    if (now - fps_t0 >= perf_freq) {
        fps_val = (int)((double)fps_n * (double)perf_freq / (double)(now - fps_t0) + 0.5);
        fps_n = 0;
        fps_t0 = now;
    }
}

static void drop_textures(void) {
    if (view.tex) SDL_DestroyTexture(view.tex);
    if (view.tex_pre) SDL_DestroyTexture(view.tex_pre);
    if (view.tex_ovl) SDL_DestroyTexture(view.tex_ovl);
    view.tex = view.tex_pre = view.tex_ovl = NULL;
    view.tex_w = view.pre_w = view.pre_h = view.ovl_w = view.ovl_h = 0;
}

/* The prescale of sharp: the source at a whole factor k, as a render
   target; 0 when it cannot be made. */
static int prescale(const SDL_Rect *src, Rect r, int pw, int lines) {
    int k = (r.w + pw - 1) / pw, ky = (r.h + lines - 1) / lines;
    if (ky > k) k = ky;
    if (k < 1) k = 1;
    if (k > 8) k = 8;
    if (!view.tex_pre || view.pre_w != pw * k || view.pre_h != lines * k) {
        if (view.tex_pre) SDL_DestroyTexture(view.tex_pre);
        view.tex_pre =
            SDL_CreateTexture(view.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw * k, lines * k);
        view.pre_w = view.pre_h = 0;
        if (!view.tex_pre) return 0;
        view.pre_w = pw * k;
        view.pre_h = lines * k;
        SDL_SetTextureScaleMode(view.tex_pre, SDL_ScaleModeLinear);
    }
    SDL_SetTextureScaleMode(view.tex, SDL_ScaleModeNearest);
    if (SDL_SetRenderTarget(view.ren, view.tex_pre) != 0) return 0;
    SDL_RenderCopy(view.ren, view.tex, src, NULL);
    SDL_SetRenderTarget(view.ren, NULL);
    return 1;
}

/* The scanlines and grid over the picture's rectangle, rebuilt only when
   what they depend on changes. */
static void draw_effects(Rect r, int pw, int lines) {
    int sl = cfg.eff.v[O_SCANLINES], grid = cfg.eff.v[O_GRID];
    SDL_Rect dst;
    if (sl <= 0 && !grid) return;
    if (!view.tex_ovl || view.ovl_w != r.w || view.ovl_h != r.h || view.ovl_lines != lines || view.ovl_src_w != pw ||
        view.ovl_sl != sl || view.ovl_grid != grid) {
        uint8_t *buf = (uint8_t *)realloc(ovl_buf, (size_t)r.w * (size_t)r.h * 4 + 4);
        if (view.tex_ovl) SDL_DestroyTexture(view.tex_ovl);
        view.tex_ovl = NULL;
        view.ovl_w = 0;
        if (!buf) return;
        ovl_buf = buf;
        overlay_build(ovl_buf, r.w, r.h, pw, lines, sl, grid);
        view.tex_ovl = SDL_CreateTexture(view.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, r.w, r.h);
        if (!view.tex_ovl) return;
        SDL_SetTextureBlendMode(view.tex_ovl, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(view.tex_ovl, NULL, ovl_buf, r.w * 4);
        view.ovl_w = r.w;
        view.ovl_h = r.h;
        view.ovl_lines = lines;
        view.ovl_src_w = pw;
        view.ovl_sl = sl;
        view.ovl_grid = grid;
    }
    dst.x = r.x;
    dst.y = r.y;
    dst.w = r.w;
    dst.h = r.h;
    SDL_RenderCopy(view.ren, view.tex_ovl, NULL, &dst);
}

/* Draws a picture of show_w x 224 with the options in force and shows
   it. */
static void present(const uint8_t *fb) {
    Uint64 t0 = perf_freq ? SDL_GetPerformanceCounter() : 0;
    int lines = view_lines(), pw = show_w, w, h, filter = cfg.eff.v[O_FILTER];
    SDL_Rect src, dst;
    Rect r;
    if (view.gl_on) {
        present_gl(fb);
        return;
    }
    if (!view.ren) return;
    if (!view.tex || view.tex_w != pw) {
        if (view.tex) SDL_DestroyTexture(view.tex);
        view.tex = SDL_CreateTexture(view.ren, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, pw, SCREEN_H);
        view.tex_w = view.tex ? pw : 0;
        if (!view.tex) {
            fprintf(stderr, "error: cannot make the picture texture: %s\n", SDL_GetError());
            return;
        }
    }
    if (SDL_GetRendererOutputSize(view.ren, &w, &h) != 0) return;
    r = view_rect(w, h, cfg.eff.v[O_ASPECT], cfg.eff.v[O_SCALING], lines, pw);
    if (touch_on) touch_place(&r, w, h);
    if (w != view.out_w_last || h != view.out_h_last) {
        SDL_Log("view: output %dx%d, picture %d,%d %dx%d (%d lines of %d)", w, h, r.x, r.y, r.w, r.h, lines, pw);
        view.out_w_last = w;
        view.out_h_last = h;
    }
    src.x = 0;
    src.y = cfg.eff.v[O_OVERSCAN];
    src.w = pw;
    src.h = lines;
    dst.x = r.x;
    dst.y = r.y;
    dst.w = r.w;
    dst.h = r.h;
    SDL_UpdateTexture(view.tex, NULL, fb, pw * 3);
    if (filter == FILTER_SHARP && r.w % pw == 0 && r.h % lines == 0) filter = FILTER_NEAREST;
    if (filter == FILTER_SHARP && !prescale(&src, r, pw, lines)) filter = FILTER_NEAREST;
    SDL_SetRenderDrawColor(view.ren, 0, 0, 0, 255);
    SDL_RenderClear(view.ren);
    if (filter == FILTER_SHARP) {
        SDL_RenderCopy(view.ren, view.tex_pre, NULL, &dst);
    } else {
        SDL_SetTextureScaleMode(view.tex, filter == FILTER_BILINEAR ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(view.ren, view.tex, &src, &dst);
    }
    draw_effects(r, pw, lines);
    if (touch_on) touch_draw();
    SDL_RenderPresent(view.ren);
    if (perf_freq) frame_present_ms += ms_since(t0);
}

/* Presenting in step with the display, as the option says, unless fast
   forward lasts. */
static int vsync_wanted(void) {
    return cfg.eff.v[O_VSYNC] && !ff_vsync_off;
}

static void vsync_apply(void) {
    if (view.ren)
        SDL_RenderSetVSync(view.ren, vsync_wanted());
    else if (view.gl_on)
        SDL_GL_SetSwapInterval(vsync_wanted());
}

/* Asks SDL for an OpenGL 3.3 core context in the windows made next. */
static void gl_attributes(void) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

/* The window with an OpenGL 3.3 core context and the shader; 0, with the
   warning once per process and nothing left made, when either cannot be
   had. */
static int create_view_gl(Uint32 flags) {
    static int warned;
    char why[256];
    gl_attributes();
    win = SDL_CreateWindow(win_title, win_x, win_y, win_w, win_h, flags | SDL_WINDOW_OPENGL);
    glctx = win ? SDL_GL_CreateContext(win) : NULL;
    snprintf(why, sizeof why, "%s", glctx ? "the shader failed" : SDL_GetError());
    /* A renderer's window made later asks for its own kind of context. */
    SDL_GL_ResetAttributes();
    if (glctx && gl_setup()) {
        view.gl_on = 1;
        SDL_GL_SetSwapInterval(vsync_wanted());
        return 1;
    }
    if (!warned) fprintf(stderr, "warning: shader: OpenGL 3.3 is not available (%s), drawing with the renderer\n", why);
    warned = 1;
    if (glctx) SDL_GL_DeleteContext(glctx);
    if (win) SDL_DestroyWindow(win);
    glctx = NULL;
    win = NULL;
    return 0;
}

/* The view: a resizable window (full screen at the desktop's resolution
   when that is on) with the shader's OpenGL context when gl is asked for,
   else with an accelerated renderer that can draw to textures. 0 when it
   cannot be made. The renderer's window is shown once the renderer is
   made: an OpenGL renderer remakes the window it is given, which would
   otherwise be seen to appear, vanish and appear again. */
static int create_view(int with_gl) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (with_gl) return create_view_gl(flags);
    win = SDL_CreateWindow(win_title, win_x, win_y, win_w, win_h, flags | SDL_WINDOW_HIDDEN);
    if (!win) return 0;
    view.ren = SDL_CreateRenderer(win, -1,
                             SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE |
                                 (vsync_wanted() ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (!view.ren) {
        SDL_DestroyWindow(win);
        win = NULL;
        return 0;
    }
    SDL_ShowWindow(win);
    return 1;
}

/* With the shader when the option asks for it and OpenGL can be had,
   else with the renderer. */
static int make_view(void) {
    return (cfg.eff.v[O_SHADER] == SHADER_CRT && create_view(1)) || create_view(0);
}

static void destroy_view(void) {
    drop_textures();
    touch_forget_textures();
    if (glctx) {
        SDL_GL_MakeCurrent(win, glctx);
        gl_teardown();
        SDL_GL_DeleteContext(glctx);
        glctx = NULL;
    }
    view.gl_on = 0;
    if (view.ren) SDL_DestroyRenderer(view.ren);
    if (win) SDL_DestroyWindow(win);
    view.ren = NULL;
    win = NULL;
}

/* The OpenGL path's present: the picture through the shader into the
   window's rectangle; no overlays and no touch controls. */
static void present_gl(const uint8_t *fb) {
    Uint64 t0 = perf_freq ? SDL_GetPerformanceCounter() : 0;
    int w, h, lines = view_lines();
    Rect r;
    SDL_GL_GetDrawableSize(win, &w, &h);
    if (w <= 0 || h <= 0) return;
    r = view_rect(w, h, cfg.eff.v[O_ASPECT], cfg.eff.v[O_SCALING], lines, show_w);
    gl_draw(fb, show_w, SCREEN_H, w, h, r.x, r.y, r.w, r.h, cfg.eff.v[O_OVERSCAN], lines, cfg.eff.v[O_SCANLINES],
            cfg.eff.v[O_CRT_MASK], cfg.eff.v[O_CRT_CURVE], cfg.eff.v[O_CRT_BLOOM]);
    SDL_GL_SwapWindow(win);
    if (perf_freq) frame_present_ms += ms_since(t0);
}

void snes_set_window_icon(const unsigned *argb, int w, int h) {
    SDL_Surface *s;
    if (!win || !argb || w <= 0 || h <= 0) return;
    if (argb != icon_copy) {
        unsigned *copy = (unsigned *)malloc((size_t)w * (size_t)h * sizeof *copy);
        if (copy) {
            memcpy(copy, argb, (size_t)w * (size_t)h * sizeof *copy);
            free(icon_copy);
            icon_copy = copy;
            icon_w = w;
            icon_h = h;
        }
    }
    s = SDL_CreateRGBSurfaceWithFormatFrom((void *)argb, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(win, s);
    SDL_FreeSurface(s);
}

static void set_fullscreen(int on) {
    fullscreen = on;
    if (win) SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

/* Opens the window; 1 when open, 0 after the message. */
static int open_window(void) {
    int i, e = cfg.eff.v[O_WIDE], scale = cfg.eff.v[O_SCALE];
    double w;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        fprintf(stderr, "error: SDL_Init: %s\n", SDL_GetError());
        return 0;
    }
    for (i = 0; i < 21; i++) {
        uint8_t ch = rom_size > 0x7FD5 ? rom[0x7FC0 + i] : ' ';
        win_title[i] = (char)(ch >= 32 && ch <= 126 ? ch : ' ');
    }
    win_title[21] = 0;
    /* The header pads the title with spaces; a window title has none. */
    for (i = 21; i > 0 && win_title[i - 1] == ' '; i--) win_title[i - 1] = 0;
    w = (double)(SCREEN_W + 2 * e) * scale;
    if (cfg.eff.v[O_ASPECT] == ASPECT_4_3) w = w * 7 / 6;
    win_w = (int)(w + 0.5);
    win_h = SCREEN_H * scale;
    fullscreen = cfg.eff.v[O_FULLSCREEN];
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!make_view()) {
        fprintf(stderr, "error: cannot open the window: %s\n", SDL_GetError());
        return 0;
    }
    snes_set_window_icon(play_icon, PLAY_ICON_SIZE, PLAY_ICON_SIZE);
    perf_freq = SDL_GetPerformanceFrequency();
    t_next = t_start = fps_t0 = SDL_GetPerformanceCounter();
    return 1;
}

static int picture_write(FILE *f, void *ctx) {
    (void)ctx;
    return write_png_stream(f, fb_front, (uint32_t)fb_front_w, SCREEN_H);
}

/* F10: the picture as "snes_%03d.png" with the first free number, in the
   saves folder when it takes files or else the ROM's folder (never the
   working folder, which for a port run is the build folder). */
static void save_picture(void) {
    char path[RT_PATH_MAX + 32];
    int len;
    do {
        shot_n++;
        if (saves_dir[0] && !saves_read_only)
            len = snprintf(path, sizeof path, "%s/snes_%03d.png", saves_dir, shot_n);
        else
            len = snprintf(path, sizeof path, "%ssnes_%03d.png", rom_dir(), shot_n);
    } while (len > 0 && (size_t)len < sizeof path && path_exists(path) && shot_n < 100000);
    /* Through a new file, so a full disk leaves no picture cut short. */
    if (replace_file(path, "wb", picture_write, NULL) == REPLACE_OK)
        printf("picture saved as %s\n", path);
    else
        fprintf(stderr, "warning: cannot write %s: no picture was kept\n", path);
}

/* The present shot through the shader: in the window's own context when
   it draws with the shader (the default framebuffer bound again after),
   else in a hidden window of its own; the picture fb drawn for w x h into
   an off-screen framebuffer and read back into out, top row first. 0
   without a picture. */
static int present_shot_gl(const uint8_t *fb, uint8_t *out, int w, int h) {
    SDL_Window *hidden = NULL;
    SDL_GLContext ctx = NULL;
    unsigned target = 0, fbo = 0;
    int own = !view.gl_on, ok = 0, lines = view_lines(), y;
    size_t row = (size_t)w * 3;
    Rect r;
    if (own) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
        gl_attributes();
        hidden = SDL_CreateWindow("present-shot", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ctx = hidden ? SDL_GL_CreateContext(hidden) : NULL;
        SDL_GL_ResetAttributes();
        if (!ctx || !gl_setup()) {
            if (ctx) SDL_GL_DeleteContext(ctx);
            if (hidden) SDL_DestroyWindow(hidden);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return 0;
        }
    } else {
        SDL_GL_MakeCurrent(win, glctx);
    }
    gl.GenTextures(1, &target);
    gl.BindTexture(GL_TEXTURE_2D, target);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, NULL);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        uint8_t *swap = (uint8_t *)malloc(row);
        r = view_rect(w, h, cfg.eff.v[O_ASPECT], cfg.eff.v[O_SCALING], lines, show_w);
        gl_draw(fb, show_w, SCREEN_H, w, h, r.x, r.y, r.w, r.h, cfg.eff.v[O_OVERSCAN], lines,
                cfg.eff.v[O_SCANLINES], cfg.eff.v[O_CRT_MASK], cfg.eff.v[O_CRT_CURVE], cfg.eff.v[O_CRT_BLOOM]);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, out);
        /* OpenGL's rows go upwards. */
        for (y = 0; swap && y < h / 2; y++) {
            memcpy(swap, out + (size_t)y * row, row);
            memcpy(out + (size_t)y * row, out + (size_t)(h - 1 - y) * row, row);
            memcpy(out + (size_t)(h - 1 - y) * row, swap, row);
        }
        ok = swap != NULL;
        free(swap);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(1, &target);
    if (own) {
        gl_teardown();
        SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(hidden);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return ok;
}

/* The present shot by a software renderer on a surface of w x h, which
   takes the place of the window's renderer and textures for one present;
   0 after the message. */
static int present_shot_soft(const uint8_t *fb, uint8_t *out, int w, int h) {
    SDL_Surface *surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_Renderer *soft = surf ? SDL_CreateSoftwareRenderer(surf) : NULL;
    View keep = view;
    int y;
    if (!soft) {
        fprintf(stderr, "error: present-shot: %s\n", SDL_GetError());
        if (surf) SDL_FreeSurface(surf);
        return 0;
    }
    view.ren = soft;
    view.gl_on = 0;
    view.tex = view.tex_pre = view.tex_ovl = NULL;
    view.tex_w = view.pre_w = view.pre_h = view.ovl_w = view.ovl_h = 0;
    present(fb);
    for (y = 0; y < h; y++)
        memcpy(out + (size_t)y * (size_t)w * 3, (uint8_t *)surf->pixels + (size_t)y * (size_t)surf->pitch,
               (size_t)w * 3);
    drop_textures();
    SDL_DestroyRenderer(soft);
    SDL_FreeSurface(surf);
    view = keep;
    return 1;
}

/* --present-shot: the shown picture drawn as the window would draw it at
   present_w x present_h: through the shader when the option asks for it
   and OpenGL can be had, else by a software renderer. A shot that cannot
   be made fails the run, as a screenshot does. */
static void present_shot(void) {
    uint8_t *rgb = (uint8_t *)malloc((size_t)present_w * (size_t)present_h * 3);
    const uint8_t *fb = shown_frame();
    int done = 0, lines = view_lines();
    if (!rgb) {
        fprintf(stderr, "error: present-shot: out of memory\n");
        rt_output_failed = 1;
        return;
    }
    if (cfg.eff.v[O_SHADER] == SHADER_CRT) {
        done = present_shot_gl(fb, rgb, present_w, present_h);
        if (!done) printf("present-shot: no OpenGL 3.3, drawn with the renderer\n");
    }
    if (!done && !present_shot_soft(fb, rgb, present_w, present_h)) {
        rt_output_failed = 1;
        free(rgb);
        return;
    }
    if (!write_png(present_shot_path, rgb, (uint32_t)present_w, (uint32_t)present_h)) {
        fprintf(stderr, "error: cannot write %s\n", present_shot_path);
        rt_output_failed = 1;
        free(rgb);
        return;
    }
    printf("present-shot: %dx%d\n", present_w, present_h);
    if (present_w == show_w && present_h == lines) {
        const uint8_t *pic = fb + (size_t)cfg.eff.v[O_OVERSCAN] * (size_t)show_w * 3;
        size_t i, n = (size_t)show_w * (size_t)lines * 3;
        unsigned diff = 0;
        for (i = 0; i < n; i++) diff += rgb[i] != pic[i];
        if (diff)
            printf("present-shot: differs from the picture in %u bytes\n", diff);
        else
            printf("present-shot: identical to the picture\n");
    }
    free(rgb);
}

#endif
