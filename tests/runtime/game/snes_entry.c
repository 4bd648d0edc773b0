/* The test game's entry file, in the form of the recompiler's snes_entry.c. */
#include "snes_funcs.h"

/* Calls the function whose entry is `addr`; 0 if there is none. */
int snes_call_entry(Cpu *c, uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case 0x008000: f_00_8000(c); return 1;
    case 0x008100: f_00_8100(c); return 1;
    case 0x008200: f_00_8200(c); return 1;
    case 0x008300: f_00_8300(c); return 1;
    case 0x008400: f_00_8400(c); return 1;
    case 0x008500: f_00_8500(c); return 1;
    case 0x008600: f_00_8600(c); return 1;
    case 0x008700: f_00_8700(c); return 1;
    case 0x008800: f_00_8800(c); return 1;
    case 0x008900: f_00_8900(c); return 1;
    case 0x008980: f_00_8980(c); return 1;
    case 0x008A00: f_00_8A00(c); return 1;
    case 0x008B00: f_00_8B00(c); return 1;
    case 0x008C00: f_00_8C00(c); return 1;
    case 0x008D00: f_00_8D00(c); return 1;
    case 0x008D80: f_00_8D80(c); return 1;
    case 0x008E00: f_00_8E00(c); return 1;
    case 0x008F00: f_00_8F00(c); return 1;
    case 0x009000: f_00_9000(c); return 1;
    case 0x009100: f_00_9100(c); return 1;
    case 0x009200: f_00_9200(c); return 1;
    case 0x009300: f_00_9300(c); return 1;
    case 0x009400: f_00_9400(c); return 1;
    case 0x009500: f_00_9500(c); return 1;
    case 0x009600: f_00_9600(c); return 1;
    case 0x009700: f_00_9700(c); return 1;
    case 0x00F000: f_00_F000(c); return 1;
    case 0x00F120: f_00_F120(c); return 1;
    case 0x00F140: f_00_F140(c); return 1;
    case 0x00F180: f_00_F180(c); return 1;
    case 0x00F1C0: f_00_F1C0(c); return 1;
    case 0x00F200: f_00_F200(c); return 1;
    case 0x00F280: f_00_F280(c); return 1;
    case 0x00F400: f_00_F400(c); return 1;
    case 0x00F520: f_00_F520(c); return 1;
    case 0x00F540: f_00_F540(c); return 1;
    case 0x00F580: f_00_F580(c); return 1;
    default: return 0;
    }
}

/* The widths each root of the code was read with, as P's M and X bits (0x30: both 8-bit); -1 for an address that is no root. The runtime enters an interrupt handler with them. */
int snes_root_widths(uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case 0x008000: return 0x30;
    default: return -1;
    }
}

/* Options of the game for the player (`[[option]]` of the profile). */
static const char *const snes_game_opt_names_0[] = {"normal", "hard"};
static const char *const snes_game_opt_names_1[] = {"en", "es"};
const GameOptDef snes_game_opts[] = {
    {"difficulty", "Difficulty", 2, snes_game_opt_names_0, 0},
    {"language", "Language", 2, snes_game_opt_names_1, 1},
};
const int snes_game_opt_count = 2;

/* Where the driver keeps the voices of the sound effects (-1: nowhere); read directly when linked in one piece. */
const int snes_game_sfx_voice_mask = -1;

/* Registers snes_call_entry and the options with the runtime (needed when it is a library of its own). */
void snes_rt_module_init(void) {
    snes_rt_register_entry(snes_call_entry);
    snes_rt_register_widths(snes_root_widths);
    snes_rt_register_options(snes_game_opts, snes_game_opt_count);
    snes_rt_register_audio(-1);
}
