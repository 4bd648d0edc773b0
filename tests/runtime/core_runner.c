/* A frontend of the runtime for its tests: runs a game from its reset
   vector until it stops, as the headless runner will, with a few settings
   made before the run.

   usage: core_runner <rom> [--frames N] [--frame-blocks N] [--set ADDR=BYTES]...
                      [--patch ADDR=BYTES]... [--pad HEX] [--dump FILE] [--screenshot FILE]
                      [--no-module]

   --set     writes bytes into WRAM from the 17-bit offset ADDR on
   --patch   puts bytes over the ROM image at the LoROM address ADDR (rom_overlay)
   --pad     the buttons held on pad 1
   --dump    writes the first 8 KiB of WRAM into FILE when the process ends
   --screenshot  writes the picture into FILE at the end of the run
   --no-module  (library builds) leaves the game module unregistered

   Exit codes: 2 for a bad command line or ROM, else the run's stop code. */
#include "snes_core.inc"

static const char *dump_path;

void snes_set_window_icon(const unsigned *argb, int w, int h) {
    (void)argb;
    (void)w;
    (void)h;
}

static void dump_wram(void) {
    FILE *f = fopen(dump_path, "wb");
    if (!f || fwrite(wram, 1, 0x2000, f) != 0x2000) fprintf(stderr, "error: cannot write %s\n", dump_path);
    if (f) fclose(f);
}

/* "ADDR=BYTES": a hexadecimal address and pairs of hexadecimal digits. */
static int parse_bytes(const char *arg, uint32_t *addr, uint8_t *out, size_t *n) {
    char *end;
    size_t i = 0;
    *addr = (uint32_t)strtoul(arg, &end, 16);
    if (end == arg || *end != '=') return 0;
    for (end++; end[0] && end[1] && i < 64; end += 2) {
        char pair[3] = {end[0], end[1], 0};
        char *stop;
        out[i++] = (uint8_t)strtoul(pair, &stop, 16);
        if (*stop) return 0;
    }
    *n = i;
    return i > 0 && !*end;
}

static int usage(const char *self) {
    fprintf(stderr,
            "usage: %s <rom> [--frames N] [--frame-blocks N] [--set ADDR=BYTES]... [--patch ADDR=BYTES]...\n"
            "       [--pad HEX] [--dump FILE] [--screenshot FILE] [--no-module]\n",
            self);
    return 2;
}

int main(int argc, char **argv) {
    const char *path = NULL;
    struct {
        uint32_t addr;
        uint8_t bytes[64];
        size_t n;
        int rom;
    } edits[16];
    int nedits = 0, module = 1, i;
    size_t k;
    for (i = 1; i < argc; i++) {
        const char *a = argv[i], *v = i + 1 < argc ? argv[i + 1] : NULL;
        if (a[0] != '-') {
            if (path) return usage(argv[0]);
            path = a;
        } else if (!strcmp(a, "--no-module")) {
            module = 0;
        } else if (!v) {
            return usage(argv[0]);
        } else if (!strcmp(a, "--frames")) {
            max_frames = (uint32_t)strtoul(v, NULL, 10);
            i++;
        } else if (!strcmp(a, "--frame-blocks")) {
            frame_len = (uint32_t)strtoul(v, NULL, 10);
            i++;
        } else if (!strcmp(a, "--pad")) {
            live_pad = (uint16_t)strtoul(v, NULL, 16);
            i++;
        } else if (!strcmp(a, "--dump")) {
            dump_path = v;
            i++;
        } else if (!strcmp(a, "--screenshot")) {
            shot_path = v;
            i++;
        } else if ((!strcmp(a, "--set") || !strcmp(a, "--patch")) && nedits < 16) {
            edits[nedits].rom = !strcmp(a, "--patch");
            if (!parse_bytes(v, &edits[nedits].addr, edits[nedits].bytes, &edits[nedits].n))
                return usage(argv[0]);
            nedits++;
            i++;
        } else {
            return usage(argv[0]);
        }
    }
    if (!path || !max_frames || !frame_len) return usage(argv[0]);
    if (!load_rom(path)) return 2;
    for (i = 0; i < nedits; i++) {
        if (edits[i].rom) {
            if (rom_overlay(edits[i].addr, edits[i].bytes, edits[i].n)) {
                fprintf(stderr, "error: the patch at %06X does not fit the ROM\n", (unsigned)edits[i].addr);
                return 2;
            }
        } else {
            for (k = 0; k < edits[i].n; k++) wram[(edits[i].addr + k) & 0x1FFFF] = edits[i].bytes[k];
        }
    }
    if (dump_path) atexit(dump_wram);
#ifdef SNES_RT_LIBRARY
    if (module) snes_rt_module_init();
#else
    (void)module;
#endif
    run_rom();
    return 0;
}
