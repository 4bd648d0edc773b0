/* The native stack of an execution context: 1 MiB, whatever the compiler's
   default for a program's stack, and a fault at once past its end.
   Usage: ctx_stack_test <KiB>: context 1 calls down about that many KiB of
   stack and prints "reached <KiB> KiB"; past the end the process dies.
   ctx_stack_test nomem (not on Windows): an RTI that starts a context when
   no memory is left for its stack stops the run with its report. */
#include "snes_core.inc"

#ifndef _WIN32
#include <sys/resource.h>
#endif

const GameOptDef snes_game_opts[1] = {{0}};
const int snes_game_opt_count = 0;
const int snes_game_sfx_voice_mask = -1;

static unsigned want_kib;

static unsigned dig(unsigned n, const volatile uint8_t *up);

/* Called through this, the recursion stays a chain of real calls, and each
   frame, handed to the next, stays whole. */
static unsigned (*volatile dig_next)(unsigned, const volatile uint8_t *) = dig;

/* About 1 KiB of stack a call, touched at both ends, each frame alive until
   the deepest returns. */
static unsigned dig(unsigned n, const volatile uint8_t *up) {
    volatile uint8_t frame[1000];
    frame[0] = (uint8_t)n;
    frame[sizeof frame - 1] = (uint8_t)(n >> 8);
    return (n ? dig_next(n - 1, frame) : 0) + up[0];
}

/* The function every context starts in. */
int snes_call_entry(Cpu *c, uint32_t addr) {
    unsigned sum;
    (void)c;
    (void)addr;
    sum = dig(want_kib, (const volatile uint8_t *)"\1");
    printf("reached %u KiB\n", want_kib);
    fflush(stdout);
    exit(sum ? 0 : 1);
    return 0;
}

int snes_root_widths(uint32_t addr) {
    (void)addr;
    return -1;
}

int main(int argc, char **argv) {
    static Cpu cpu;
    (void)run_rom;
    (void)load_rom;
    if (argc != 2) {
        printf("usage: ctx_stack_test <KiB>\n");
        return 2;
    }
    want_kib = (unsigned)strtoul(argv[1], NULL, 10);
    ctx_init_main();
    ctxs[0].used = 1;
#ifndef _WIN32
    if (!strcmp(argv[1], "nomem")) {
        /* The address space capped a little above what the process holds:
           the next stack does not fit. The RTI's frame in WRAM names 00:8000
           and no handler runs, so the RTI starts a context. */
        struct rlimit cap;
        unsigned long kib = 0;
        char line[256];
        FILE *f = fopen("/proc/self/status", "r");
        while (f && fgets(line, sizeof line, f))
            if (!strncmp(line, "VmSize:", 7)) kib = strtoul(line + 7, NULL, 10);
        if (f) fclose(f);
        if (!kib) return 3;
        cap.rlim_cur = cap.rlim_max = (rlim_t)(kib + 256) * 1024;
        if (setrlimit(RLIMIT_AS, &cap) != 0) return 3;
        cpu.e = 1;
        cpu.s = 0x1F00;
        wram[0x1F02] = 0x00;
        wram[0x1F03] = 0x80;
        rt_rti(&cpu);
        return 4;
    }
#endif
    if (!ctx_make(&ctxs[1])) {
        printf("no context\n");
        return 3;
    }
    ctxs[1].used = 1;
    ctx_switch(&cpu, 1);
    return 4;
}
