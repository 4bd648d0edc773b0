/* What the generated snes_entry.c gives the runtime, for a test program
   that runs it without a game: no options, no function or root at any address,
   and the byte of effect voices at NO_GAME_SFX_MASK (none, -1, unless the
   program defines it first). */
#ifndef NO_GAME_H
#define NO_GAME_H

#ifndef NO_GAME_SFX_MASK
#define NO_GAME_SFX_MASK (-1)
#endif

const GameOptDef snes_game_opts[1] = {{0}};
const int snes_game_opt_count = 0;
const int snes_game_sfx_voice_mask = NO_GAME_SFX_MASK;

int snes_call_entry(Cpu *c, uint32_t addr) {
    (void)c;
    (void)addr;
    return 0;
}

int snes_root_widths(uint32_t addr) {
    (void)addr;
    return -1;
}

#endif
