/* The entry dispatch of a written tree, called as the runtime calls it, in
   place of the headless runner's main: built with the tree's snes_entry.c
   and rom_*.c from the entry fixture (roms/entry.s), whose function at
   $9000 leaves $5A in $10 and where no function starts at $A000. Usage:
   entry_test <rom>. Prints what each call returned and did;
   fixture_runs.sh checks the lines. */
#include "snes_core.inc"

/* There is no window. */
void snes_set_window_icon(const unsigned *argb, int w, int h) {
    (void)argb;
    (void)w;
    (void)h;
}

static Cpu cpu;
static Cpu cpu_before;
static uint8_t wram_before[sizeof wram];

int main(int argc, char **argv) {
    int r;
    (void)run_rom;
    if (argc != 2 || !load_rom(argv[1])) return 2;
    /* The state the fixture's reset leaves: native, 8-bit, stack at $1FFF. */
    cpu.s = 0x1FFF;
    cpu.irq = 1;
    cpu.m = cpu.xf = 1;

    rt_push16(&cpu, 0x8002); /* the return address its call pushes */
    r = snes_call_entry(&cpu, 0x009000);
    printf("009000: %d, $10 = %02X, S = %04X\n", r, bus_read8(0x7E0010), cpu.s);

    wram[0x10] = 0; /* so that a run of that function would show */
    memcpy(&cpu_before, &cpu, sizeof cpu);
    memcpy(wram_before, wram, sizeof wram);
    r = snes_call_entry(&cpu, 0x00A000);
    printf("00A000: %d, $10 = %02X, CPU %s, WRAM %s\n", r, bus_read8(0x7E0010),
           memcmp(&cpu_before, &cpu, sizeof cpu) ? "changed" : "unchanged",
           memcmp(wram_before, wram, sizeof wram) ? "changed" : "unchanged");
    return 0;
}
