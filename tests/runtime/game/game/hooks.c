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
     $0690  the first line of notes.txt in game_dir(), 32 bytes at most
   and a hook before the NMI handler of scenarios 21 and 22 that, with the
   option "labels", prints what input_label answers for the buttons A, B
   and START whenever an answer changes, then calls nmi_probe when a test
   program has set it. */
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

/* A test program's call at each NMI of scenarios 21 and 22, on the
   game's thread. */
void (*nmi_probe)(void);

void hk_nmi_sram(Cpu *c) {
    static const struct {
        const char *name;
        uint16_t mask;
    } buttons[3] = {{"A", 0x0080}, {"B", 0x8000}, {"START", 0x1000}};
    static char last[3][24];
    char text[24], label[16];
    int i;
    (void)c;
    for (i = 0; game_opt("labels", 0) && i < 3; i++) {
        int kind = input_label(buttons[i].mask, label, sizeof label);
        snprintf(text, sizeof text, "%d %s", kind, label);
        if (strcmp(text, last[i])) {
            printf("label %s: %s\n", buttons[i].name, text);
            memcpy(last[i], text, sizeof text);
        }
    }
    if (nmi_probe) nmi_probe();
}
