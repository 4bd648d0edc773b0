/* The test game's own C, as a profile's game/ folder holds it: a hook
   before the reset picks the scenario from the option "scenario" (keeping
   the byte a test runner set when the option is not given) and leaves what
   the game's services answer in WRAM for the tests to read:
     $0600  the option difficulty (declared: normal, hard)
     $0601  the option language (declared: en, es)
     $0602  the option speed (not declared), 16 bits, 0x1234 when not given
     $0604  joy1_state(), 16 bits
     $0610  rom_dir(), 64 bytes at most with its end
     $0650  game_dir(), the same
     $0690  the first line of notes.txt in game_dir(), 32 bytes at most */
#include <stdio.h>
#include <string.h>

#include "snes_funcs.h"

static void put16(uint32_t off, int v) {
    wram_write8(off, (uint8_t)v);
    wram_write8(off + 1, (uint8_t)(v >> 8));
}

static void put_text(uint32_t off, const char *s, size_t max) {
    size_t i, n = strlen(s);
    if (n > max - 1) n = max - 1;
    for (i = 0; i < n; i++) wram_write8(off + (uint32_t)i, (uint8_t)s[i]);
    wram_write8(off + (uint32_t)n, 0);
}

/* A file of the game's own data, found beside its profile. */
static void put_notes(uint32_t off) {
    char path[1100], line[32] = "";
    FILE *f;
    snprintf(path, sizeof path, "%snotes.txt", game_dir());
    f = fopen(path, "r");
    if (f) {
        if (!fgets(line, sizeof line, f)) line[0] = 0;
        fclose(f);
    }
    line[strcspn(line, "\n")] = 0;
    put_text(off, line, sizeof line);
}

void hk_reset(Cpu *c) {
    (void)c;
    wram_write8(0x0000, (uint8_t)game_opt("scenario", wram_read8(0x0000)));
    wram_write8(0x0600, (uint8_t)game_opt("difficulty", 9));
    wram_write8(0x0601, (uint8_t)game_opt("language", 9));
    put16(0x0602, game_opt("speed", 0x1234));
    put16(0x0604, joy1_state());
    put_text(0x0610, rom_dir(), 64);
    put_text(0x0650, game_dir(), 64);
    put_notes(0x0690);
}
