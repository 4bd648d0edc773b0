/* play_perf.h: the processors of the thread that runs the game, included
   by snes_play.c before its frame hook. It holds the reading of
   SNES_PERF, the choice of the fastest processors and the pinning, with
   one small set of calls per system (Linux's sched_setaffinity, Windows'
   affinity masks, nothing elsewhere).

   It needs SDL (for the thread's id) and the system's headers that the
   core and SDL already include; snes_play.c defines _GNU_SOURCE first for
   Linux's CPU sets.

   It gives back perf_start, called once at start-up on the thread that
   runs the game, and perf_set, perf_pinned, perf_thread and perf_apply,
   with which the frame hook pins a thread that takes the run over. */
#ifndef PLAY_PERF_H
#define PLAY_PERF_H

/* SNES_PERF chooses the processors that the thread running the game may
   use: "cpus=auto", the default, the fastest of the process's processors
   by the highest frequency the system gives for each (Linux's cpufreq;
   all of them where it gives none, and on Windows), or "cpus=" and a list
   of processor numbers and ranges ("cpus=2,3", "cpus=4-7"). A value that
   cannot be used is warned about once and the default holds; the run
   never fails for it. */
#if defined(__linux__)
#include <sched.h>
typedef cpu_set_t PerfSet;
#define PERF_MAX CPU_SETSIZE
static void perf_add(PerfSet *s, int cpu) {
    CPU_SET((size_t)cpu, s);
}
static int perf_has(const PerfSet *s, int cpu) {
    return CPU_ISSET((size_t)cpu, s) != 0;
}
static int perf_allowed(PerfSet *s) {
    return sched_getaffinity(0, sizeof *s, s) == 0;
}
static void perf_apply(const PerfSet *s) {
    sched_setaffinity(0, sizeof *s, s);
}
/* The highest frequency cpufreq gives for the processor, 0 without one. */
static unsigned long perf_max_freq(int cpu) {
    char path[96];
    unsigned long khz = 0;
    FILE *f;
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_max_freq", cpu);
    f = fopen(path, "r");
    if (!f) return 0;
    if (fscanf(f, "%lu", &khz) != 1) khz = 0;
    fclose(f);
    return khz;
}
#elif defined(_WIN32)
typedef DWORD_PTR PerfSet;
#define PERF_MAX ((int)sizeof(DWORD_PTR) * 8)
static void perf_add(PerfSet *s, int cpu) {
    *s |= (DWORD_PTR)1 << cpu;
}
static int perf_has(const PerfSet *s, int cpu) {
    return (int)(*s >> cpu & 1);
}
static int perf_allowed(PerfSet *s) {
    DWORD_PTR sys;
    return GetProcessAffinityMask(GetCurrentProcess(), s, &sys) != 0;
}
static void perf_apply(const PerfSet *s) {
    SetThreadAffinityMask(GetCurrentThread(), *s);
}
static unsigned long perf_max_freq(int cpu) {
    (void)cpu;
    return 0;
}
#else
/* Elsewhere nothing is pinned and the value is not read. */
typedef unsigned long PerfSet;
#define PERF_MAX 0
static void perf_add(PerfSet *s, int cpu) {
    (void)s;
    (void)cpu;
}
static int perf_has(const PerfSet *s, int cpu) {
    (void)s;
    (void)cpu;
    return 0;
}
static int perf_allowed(PerfSet *s) {
    (void)s;
    return 0;
}
static void perf_apply(const PerfSet *s) {
    (void)s;
}
static unsigned long perf_max_freq(int cpu) {
    (void)cpu;
    return 0;
}
#endif

static PerfSet perf_set;    /* the emulation thread's processors */
static int perf_pinned;     /* perf_set is to be applied */
static SDL_threadID perf_thread; /* the thread that ran the last frame */

/* The fastest of the allowed processors: those of the highest frequency,
   or all of them when one has no frequency. */
static void perf_fastest(const PerfSet *allowed, PerfSet *out) {
    unsigned long top = 0, f;
    int cpu, all = 0;
    memset(out, 0, sizeof *out);
    for (cpu = 0; cpu < PERF_MAX; cpu++) {
        if (!perf_has(allowed, cpu)) continue;
        f = perf_max_freq(cpu);
        if (!f) all = 1;
        if (f > top) top = f;
    }
    for (cpu = 0; cpu < PERF_MAX; cpu++)
        if (perf_has(allowed, cpu) && (all || perf_max_freq(cpu) == top)) perf_add(out, cpu);
}

/* One processor number; its end in *end, -1 when there is none. */
static long perf_number(const char *p, const char **end) {
    long n = 0;
    *end = p;
    if (*p < '0' || *p > '9') return -1;
    while (*p >= '0' && *p <= '9') {
        if (n < 1000000) n = n * 10 + (*p - '0');
        p++;
    }
    *end = p;
    return n;
}

/* Reads SNES_PERF's value into out; 0 with why (of n bytes) when it cannot
   be used. */
static int perf_parse(const char *v, const PerfSet *allowed, PerfSet *out, char *why, size_t n) {
    const char *p;
    memset(out, 0, sizeof *out);
    if (strncmp(v, "cpus=", 5) != 0) {
        snprintf(why, n, "not cpus=auto or cpus= and a list of processors");
        return 0;
    }
    p = v + 5;
    if (!strcmp(p, "auto")) {
        perf_fastest(allowed, out);
        return 1;
    }
    for (;;) {
        long a = perf_number(p, &p), b = a, cpu;
        if (a >= 0 && *p == '-') b = perf_number(p + 1, &p);
        if (a < 0 || b < a || (*p && *p != ',')) {
            snprintf(why, n, "not a list of processor numbers and ranges");
            return 0;
        }
        for (cpu = a; cpu <= b; cpu++) {
            if (cpu >= PERF_MAX || !perf_has(allowed, (int)cpu)) {
                snprintf(why, n, "this process has no processor %ld", cpu);
                return 0;
            }
            perf_add(out, (int)cpu);
        }
        if (!*p) return 1;
        p++;
    }
}

/* Chooses the emulation thread's processors from SNES_PERF and pins the
   calling thread, which runs the game. */
static void perf_start(void) {
    const char *v = getenv("SNES_PERF");
    char why[96];
    PerfSet allowed;
    memset(&allowed, 0, sizeof allowed);
    perf_thread = SDL_ThreadID();
    if (!perf_allowed(&allowed)) return;
    if (!v || !*v || !perf_parse(v, &allowed, &perf_set, why, sizeof why)) {
        if (v && *v) fprintf(stderr, "warning: SNES_PERF=%s: %s; using cpus=auto\n", v, why);
        perf_fastest(&allowed, &perf_set);
    }
    perf_pinned = 1;
    perf_apply(&perf_set);
}

#endif
