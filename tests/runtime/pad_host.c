/* A host of the player built as a library (SNES_RT_LIBRARY) that plays
   with SDL's virtual game controllers: it registers the test game, attaches
   two controllers (a Sony one, whose face buttons input_label names as
   kind 3, and another), then hands over to snes_play_main. The test game's
   scenario 21 calls nmi_probe at each NMI, on the game's thread: the host
   changes the controllers at chosen NMIs and prints both pads as the game
   reads them three NMIs later, so the lines do not depend on timing.
   Opening the menu (L3 + R3) stops the NMIs; a timer then plays the menu
   with the first controller (see menu_script) and closes it. The virtual controllers'
   mappings are made by vendor, product and name: each has a product of
   its own, or SDL names it after the first of its kind. Run it with the game, --game-opt scenario=21 and labels=1. */
#include "play_host.h"

static int pads[2];          /* the first two virtual joysticks' device indexes */
static SDL_Joystick *joy[3]; /* opened to set their values */
static unsigned nmi;

static int attach(const char *name, Uint16 vendor, Uint16 product) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.vendor_id = vendor;
    d.product_id = product;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}

static void press(int p, int button, int down) {
    SDL_JoystickSetVirtualButton(joy[p], button, (Uint8)down);
}

static void stick(int p, int axis, int v) {
    SDL_JoystickSetVirtualAxis(joy[p], axis, (Sint16)v);
}

static void print_pads(const char *what) {
    unsigned p1 = bus_read8(0x4218) | bus_read8(0x4219) << 8, p2 = bus_read8(0x421A) | bus_read8(0x421B) << 8;
    printf("%s: %04X %04X\n", what, p1, p2);
    fflush(stdout);
}

/* The menu, driven from a timer while the game waits: the shoulders to the
   Audio tab and back, down to VSync, A turns it on; the right shoulder
   twice to Controls, down to B, A starts a capture, the controller's B is
   taken (A has it: the question), A replaces, B closes. Each state lasts
   100 ms, so that the player's waiting loop (20 ms) sees it. */
static const int menu_script[] = {
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B};

static Uint32 menu_step(Uint32 interval, void *arg) {
    static int at;
    int step = at / 2, down = !(at % 2);
    (void)arg;
    press(0, menu_script[step], down);
    at++;
    /* The last B closes the menu; the next NMI lets go of it. */
    return step == (int)(sizeof menu_script / sizeof *menu_script) - 1 ? 0 : interval;
}

/* Detaching needs the device index, which moves as devices come and go:
   found by the name. */
static int index_of(const char *name) {
    int i;
    for (i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickNameForIndex(i) && !strcmp(SDL_JoystickNameForIndex(i), name)) return i;
    return -1;
}

/* What happens at each NMI: a change at n, its effect printed at n + 3. */
static void probe(void) {
    switch (++nmi) {
    case 3: print_pads("nothing"); break;
    case 4: press(0, SDL_CONTROLLER_BUTTON_A, 1); break;
    case 7: print_pads("pad 1 A is B"); break;
    case 8:
        press(0, SDL_CONTROLLER_BUTTON_A, 0);
        press(1, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
        break;
    case 11: print_pads("pad 2 up"); break;
    case 12:
        press(1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
        stick(0, SDL_CONTROLLER_AXIS_LEFTX, -16000);
        break;
    case 15: print_pads("stick x -16000"); break;
    case 16: stick(0, SDL_CONTROLLER_AXIS_LEFTX, -16001); break;
    case 19: print_pads("stick x -16001"); break;
    case 20: stick(0, SDL_CONTROLLER_AXIS_LEFTX, 16001); break;
    case 23: print_pads("stick x 16001"); break;
    case 24:
        stick(0, SDL_CONTROLLER_AXIS_LEFTX, 0);
        stick(0, SDL_CONTROLLER_AXIS_LEFTY, 16000);
        break;
    case 27: print_pads("stick y 16000"); break;
    case 28: stick(0, SDL_CONTROLLER_AXIS_LEFTY, -16001); break;
    case 31: print_pads("stick y -16001"); break;
    case 32:
        stick(0, SDL_CONTROLLER_AXIS_LEFTY, 0);
        stick(0, SDL_CONTROLLER_AXIS_LEFTX, 16001);
        press(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
        break;
    case 35: print_pads("d-pad left and stick right"); break;
    case 36:
        stick(0, SDL_CONTROLLER_AXIS_LEFTX, 0);
        press(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
        press(0, SDL_CONTROLLER_BUTTON_LEFTSTICK, 1);
        break;
    case 38:
        /* Both sticks: the menu opens, and the game waits until the
           timer's script has closed it. */
        press(0, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1);
        SDL_AddTimer(100, menu_step, NULL);
        break;
    case 40:
        press(0, SDL_CONTROLLER_BUTTON_B, 0);
        press(0, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0);
        press(0, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0);
        printf("after the menu\n");
        break;
    case 44: print_pads("the sticks and B did not reach the game"); break;
    case 45:
        /* A third controller waits for a free slot... */
        attach("Third Pad", 0x045E, 0x0B12);
        joy[2] = SDL_JoystickOpen(index_of("Third Pad"));
        printf("a third controller\n");
        break;
    case 48:
        /* ... which the first one frees. */
        SDL_JoystickClose(joy[0]);
        SDL_JoystickDetachVirtual(index_of("First Pad"));
        printf("the first controller gone\n");
        break;
    case 52: press(2, SDL_CONTROLLER_BUTTON_B, 1); break;
    case 55: print_pads("the third controller is player 1, its b now B"); break;
    case 56: press(2, SDL_CONTROLLER_BUTTON_B, 0); break;
    default: break;
    }
}

int main(int argc, char **argv) {
    snes_rt_module_init();
    /* No window has the focus under the dummy driver. */
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_TIMER) != 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    pads[0] = attach("First Pad", 0x054C, 0x09CC);
    pads[1] = attach("Second Pad", 0x045E, 0x02EA);
    joy[0] = SDL_JoystickOpen(pads[0]);
    joy[1] = SDL_JoystickOpen(pads[1]);
    if (pads[0] < 0 || pads[1] < 0 || !joy[0] || !joy[1]) {
        printf("no virtual controllers: %s\n", SDL_GetError());
        return 1;
    }
    nmi_probe = probe;
    return snes_play_main(argc, argv);
}
