/* What rewind costs the player a frame: a capture (a state saved at the
   resume point every 4 frames, its difference to the last one made and
   kept in the ring) and a rewind step (a difference applied, the state
   loaded), for a steady game (a counter and a few sprites move) and a busy
   one (32 KiB of WRAM, 16 KiB of VRAM and 4 KiB of sound RAM rewritten
   every frame). The player is built as a library on a machine without a
   game, by slots_bench.sh with gcc -O2; each figure the best of five runs.
   Goals: a capture frame at most
   1 ms, the average over frames at most 0.3 ms. */
#define SNES_RT_LIBRARY
#include "play.c"

#include <time.h>

#include "resume_machine.h"

static Cpu cpu;

static double now_ms(void) {
    struct timespec t;
    timespec_get(&t, TIME_UTC);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void set_up(void) {
    resume_machine(&cpu);
    state_seen = 1;
    no_window = 1;
}

/* One frame of the game's own work on its memories. */
static void play(int busy) {
    uint32_t f = frames, i;
    wram[0] = (uint8_t)f;
    wram[1] = (uint8_t)(f >> 8);
    for (i = 0; i < 64; i++) oam[i * 4] = (uint8_t)(f + i);
    if (!busy) return;
    for (i = 0; i < 0x8000; i++) wram[0x2000 + i] = (uint8_t)(i * f + (i >> 5));
    for (i = 0; i < 0x4000; i++) vram[(f * 0x400 + i) & 0xFFFF] ^= (uint8_t)(i + f);
    for (i = 0; i < 0x1000; i++) aram[0x4000 + i] = (uint8_t)(f * 3 + i);
}

typedef struct Figures {
    double avg, worst;
} Figures;

/* n frames with the rewind key as given: the player's work of each frame
   (its tick, and the request served at the resume point). */
static Figures run_of(int busy, int rewind, int n) {
    Figures r = {0, 0};
    int i;
    for (i = 0; i < n; i++) {
        double t0, ms;
        play(busy);
        frames++;
        t0 = now_ms();
        play_state_tick(rewind, 0);
        if (state_req) rt_resume(&cpu);
        ms = now_ms() - t0;
        r.avg += ms;
        if (ms > r.worst) r.worst = ms;
    }
    r.avg /= n;
    return r;
}

/* The best of five runs, as other work on the machine only adds time. */
static Figures frames_of(int busy, int rewind, int n) {
    Figures best = {0, 0};
    int k;
    for (k = 0; k < 5; k++) {
        Figures f = run_of(busy, rewind, n);
        if (!k || f.avg < best.avg) best.avg = f.avg;
        if (!k || f.worst < best.worst) best.worst = f.worst;
    }
    return best;
}

static void line(const char *what, Figures f) {
    int met = f.worst <= 1.0 && f.avg <= 0.3;
    printf("gcc -O2  %-22s a frame %.3f ms on average (goal 0.3), the worst %.3f ms (goal 1.0)%s\n", what, f.avg,
           f.worst, met ? "" : "  GOAL NOT MET");
}

int main(void) {
    int busy;
    set_up();
    for (busy = 0; busy < 2; busy++) {
        Figures cap, step;
        /* The ring filled first: 150 captures. */
        frames_of(busy, 0, ST_RING * ST_EVERY + 8);
        size_t bytes = 0;
        int i;
        cap = frames_of(busy, 0, 1200);
        for (i = 0; i < ST_RING; i++) bytes += st_ring[i].n;
        /* Each run steps back 20 captures of the 150. */
        step = frames_of(busy, 1, 40);
        line(busy ? "busy game, captures:" : "steady game, captures:", cap);
        line(busy ? "busy game, rewind:" : "steady game, rewind:", step);
        printf("         the ring: %d differences of %.1f KiB on average, states of %u bytes\n", ST_RING,
               (double)bytes / ST_RING / 1024.0, (unsigned)st_full_len);
        st_ring_clear();
    }
    return 0;
}
