/* The SPC700 interpreter against the published single-instruction test
   vectors (SPC_VECTOR_DIR, one file XX.jsonl per opcode): each case loads
   its RAM and registers, runs one instruction, and compares the registers,
   the whole 64 KiB of RAM and the cycles charged. The vectors assume plain
   RAM everywhere, so the boot program is unmapped and the cases that touch
   the registers at $F0-$FF are skipped, counted by name; so are SLEEP and
   STOP, which here stay on their instruction for good where the vectors
   step past it. Any other mismatch fails the test and names the case.
   Exit 77 when the folder is absent. */
#include "snes_core.inc"

#include "no_game.h"

#ifndef SPC_VECTOR_DIR
#error "SPC_VECTOR_DIR names the folder of the vectors"
#endif

typedef struct State {
    unsigned pc, a, x, y, sp, psw;
} State;

/* The number after "key": in [from, to); -1 when absent. */
static long number_at(const char *from, const char *to, const char *key) {
    char pat[32];
    const char *p;
    snprintf(pat, sizeof pat, "\"%s\":", key);
    p = strstr(from, pat);
    if (!p || p >= to) return -1;
    return strtol(p + strlen(pat), NULL, 10);
}

static int state_at(const char *from, const char *to, State *s) {
    long v[6];
    static const char *const keys[6] = {"pc", "a", "x", "y", "sp", "psw"};
    int i;
    for (i = 0; i < 6; i++)
        if ((v[i] = number_at(from, to, keys[i])) < 0) return 0;
    s->pc = (unsigned)v[0];
    s->a = (unsigned)v[1];
    s->x = (unsigned)v[2];
    s->y = (unsigned)v[3];
    s->sp = (unsigned)v[4];
    s->psw = (unsigned)v[5];
    return 1;
}

/* The [address, value] pairs of "ram" in [from, to), stored into mem;
   notes whether any lies at $F0-$FF. The number of pairs, -1 when
   malformed. */
static int ram_at(const char *from, const char *to, uint8_t *mem, int *io) {
    const char *p = strstr(from, "\"ram\":[");
    int n = 0;
    if (!p || p >= to) return -1;
    p += 7;
    while (*p == '[') {
        char *end;
        long a = strtol(p + 1, &end, 10), v;
        if (*end != ',') return -1;
        v = strtol(end + 1, &end, 10);
        if (*end != ']' || a < 0 || a > 0xFFFF || v < 0 || v > 0xFF) return -1;
        mem[a] = (uint8_t)v;
        if (a >= 0xF0 && a <= 0xFF) *io = 1;
        n++;
        p = end + 1;
        if (*p == ',') p++;
    }
    return *p == ']' ? n : -1;
}

/* The cycles of the case: its entries, each [address or null, value or
   null, kind]; notes whether any touches $F0-$FF. */
static int cycles_at(const char *from, int *io) {
    const char *p = strstr(from, "\"cycles\":[");
    int n = 0;
    if (!p) return -1;
    p += 10;
    while (*p == '[') {
        if (p[1] != 'n') {
            long a = strtol(p + 1, NULL, 10);
            if (a >= 0xF0 && a <= 0xFF) *io = 1;
        }
        p = strchr(p, ']');
        if (!p) return -1;
        n++;
        p++;
        if (*p == ',') p++;
    }
    return n;
}

static uint8_t want[0x10000];
static char line[1 << 16];

/* Runs one case; 1 when it passes, 0 when it fails (printed), -1 when
   skipped for the registers. */
static int run_case(const char *text, const char *file) {
    const char *ini = strstr(text, "\"initial\":"), *fin = strstr(text, "\"final\":");
    const char *cyc = strstr(text, "\"cycles\":");
    char name[16] = "?";
    const char *q = strstr(text, "\"name\":\"");
    State in, out;
    int io = 0, ncyc, got_cyc, i;
    if (q) sscanf(q + 8, "%15[^\"]", name);
    memset(aram, 0, sizeof aram);
    if (!ini || !fin || !cyc || !state_at(ini, fin, &in) || !state_at(fin, cyc, &out) ||
        ram_at(ini, fin, aram, &io) < 0) {
        printf("%s: %s: cannot read the case\n", file, name);
        return 0;
    }
    /* The bytes the final state does not name keep their first value. */
    memcpy(want, aram, sizeof want);
    if (ram_at(fin, cyc, want, &io) < 0 || (ncyc = cycles_at(cyc, &io)) < 0) {
        printf("%s: %s: cannot read the case\n", file, name);
        return 0;
    }
    if (io) return -1;
    spc_pc = (uint16_t)in.pc;
    spc_a = (uint8_t)in.a;
    spc_x = (uint8_t)in.x;
    spc_y = (uint8_t)in.y;
    spc_sp = (uint8_t)in.sp;
    spc_psw = (uint8_t)in.psw;
    got_cyc = spc_step();
    if (spc_pc != out.pc || spc_a != out.a || spc_x != out.x || spc_y != out.y || spc_sp != out.sp ||
        spc_psw != out.psw) {
        printf("%s: %s: PC=%04X A=%02X X=%02X Y=%02X SP=%02X PSW=%02X, expected PC=%04X A=%02X X=%02X Y=%02X "
               "SP=%02X PSW=%02X\n",
               file, name, spc_pc, spc_a, spc_x, spc_y, spc_sp, spc_psw, out.pc, out.a, out.x, out.y, out.sp,
               out.psw);
        return 0;
    }
    for (i = 0; i < 0x10000; i++)
        if (aram[i] != want[i]) {
            printf("%s: %s: RAM $%04X is %02X, expected %02X\n", file, name, (unsigned)i, aram[i], want[i]);
            return 0;
        }
    if (got_cyc != ncyc) {
        printf("%s: %s: %d cycles, expected %d\n", file, name, got_cyc, ncyc);
        return 0;
    }
    return 1;
}

int main(void) {
    int op, cases = 0, passed = 0, failed = 0, io = 0, halt = 0;
    (void)run_rom;
    (void)load_rom;
    spc_reset();
    spc_f1 = 0; /* the boot program unmapped, the timers off */
    for (op = 0; op < 256; op++) {
        char path[1024];
        FILE *f;
        snprintf(path, sizeof path, "%s/%02x.jsonl", SPC_VECTOR_DIR, op);
        f = fopen(path, "r");
        if (!f) {
            if (op == 0) {
                printf("skipped: no vectors at %s\n", SPC_VECTOR_DIR);
                return 77;
            }
            printf("cannot read %s\n", path);
            return 1;
        }
        while (fgets(line, sizeof line, f)) {
            int r;
            if (line[0] != '{') continue;
            cases++;
            if (op == 0xEF || op == 0xFF) {
                halt++;
                continue;
            }
            r = run_case(line, path + strlen(SPC_VECTOR_DIR) + 1);
            if (r > 0)
                passed++;
            else if (r < 0)
                io++;
            else
                failed++;
        }
        fclose(f);
    }
    printf("%d cases: %d passed, %d failed, %d skipped for touching $F0-$FF, %d skipped for SLEEP and STOP\n",
           cases, passed, failed, io, halt);
    return failed || !passed ? 1 : 0;
}
