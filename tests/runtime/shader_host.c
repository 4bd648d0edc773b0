/* A host of the player built as a library (SNES_RT_LIBRARY) for what a
   run seen from outside does not show of the shader's window. It registers
   nothing of its own but a probe at the test game's NMIs (scenario 21),
   where it types keys by pushing SDL's key events, then hands over to
   snes_play_main. Its first argument chooses the case:
   - vsync: with the option vsync on and the shader drawing, the swap
     interval that the player sets, printed at chosen NMIs: 1, then 0 while
     fast forward (F2) lasts, 1 again after it, and 0 once the menu has
     turned VSync off. The interval is caught here, in place of SDL's own
     (a virtual X display's OpenGL keeps none).
   - no-window-after-switch: under SDL's dummy video, whose only renderer
     is the software one the environment names, that renderer is then
     forbidden and the menu turns the shader on: neither view can be made,
     and the run ends there with 2 (the battery save written at exit).
   - touch: with --touch, a finger put down on the A button (where the
     landscape layout has it by default) and held; the pad as the game
     reads it is printed a few NMIs later and again 20 NMIs after that, and
     the run goes on until its window is closed or its frames are done, so
     that its picture can be taken.
   Run it with the test game, --game-opt scenario=21 and a window. */
#include "play_host.h"

static int swap_interval = -1; /* the last one the player set */
static int remake_fails;       /* the case no-window-after-switch */
static int fingers;            /* the case touch */
static unsigned nmi;

int SDL_GL_SetSwapInterval(int interval) {
    swap_interval = interval;
    return 0;
}

static void type(const SDL_Scancode *keys, int n) {
    int i;
    for (i = 0; i < n; i++) {
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        ev.key.keysym.scancode = keys[i];
        SDL_PushEvent(&ev);
    }
}

static void say(const char *what) {
    printf("%s: %d\n", what, swap_interval);
    fflush(stdout);
}

/* The menu opened, down to VSync (its second row), one step, closed. */
static const SDL_Scancode vsync_off[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                         SDL_SCANCODE_ESCAPE};
/* The menu opened, down to Shader (the eleventh row with the shader off),
   turned on. */
static const SDL_Scancode shader_on[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
                                         SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
                                         SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
                                         SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT};
static const SDL_Scancode f2[] = {SDL_SCANCODE_F2};

/* A change at an NMI, its effect printed three NMIs later. */
static void probe(void) {
    nmi++;
    if (fingers) {
        if (nmi == 5) {
            SDL_Event ev;
            SDL_zero(ev);
            ev.type = SDL_FINGERDOWN;
            ev.tfinger.fingerId = 1;
            ev.tfinger.x = 0.931f;
            ev.tfinger.y = 0.62f;
            SDL_PushEvent(&ev);
        }
        if (nmi == 9 || nmi == 29) {
            printf("A %s: %04X\n", nmi == 9 ? "held" : "still held", bus_read8(0x4218) | bus_read8(0x4219) << 8);
            fflush(stdout);
        }
        return;
    }
    if (remake_fails) {
        if (nmi == 10) {
            SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "none", SDL_HINT_OVERRIDE);
            type(shader_on, (int)(sizeof shader_on / sizeof *shader_on));
        }
        return;
    }
    switch (nmi) {
    case 5: say("vsync on"); break;
    case 6: type(f2, 1); break;
    case 9: say("fast forward"); break;
    case 10: type(f2, 1); break;
    case 13: say("after fast forward"); break;
    case 14: type(vsync_off, (int)(sizeof vsync_off / sizeof *vsync_off)); break;
    case 17: say("vsync off in the menu"); break;
    default: break;
    }
}

int main(int argc, char **argv) {
    if (argc < 2 || (strcmp(argv[1], "vsync") && strcmp(argv[1], "no-window-after-switch") &&
                     strcmp(argv[1], "touch"))) {
        fprintf(stderr, "usage: shader_host vsync|no-window-after-switch|touch <player arguments>\n");
        return 2;
    }
    remake_fails = !strcmp(argv[1], "no-window-after-switch");
    fingers = !strcmp(argv[1], "touch");
    snes_rt_module_init();
    nmi_probe = probe;
    argv[1] = argv[0];
    return snes_play_main(argc - 1, argv + 1);
}
