/* What saving and loading a state cost, as the player's rewind pays them
   every few frames: a machine with every memory in use, saved and loaded
   at its resume point, each the best of five runs of 200. Built by
   state_bench.sh with gcc -O2 (the goal: at most 1 ms each) and with tcc,
   as the runtime's library form, which needs no game. */
#include "snes_core.inc"

#include <time.h>

#include "resume_machine.h"

#ifdef __TINYC__
#define COMPILER "tcc"
#else
#define COMPILER "gcc -O2"
#endif

static const double goal_ms = 1.0;
static Cpu cpu;

static void set_up(void) {
    resume_machine(&cpu);
}

/* Milliseconds of processor time per request: the best of five runs of
   200, as other work on the machine only adds time. */
static double per_request(int req) {
    double best = 0;
    int k, i;
    for (k = 0; k < 5; k++) {
        clock_t t0 = clock();
        double ms;
        for (i = 0; i < 200; i++) {
            state_req = req;
            rt_resume(&cpu);
            if (state_result != 1) {
                printf("%s failed: %s\n", req == 1 ? "save" : "load", state_msg);
                exit(1);
            }
        }
        ms = (double)(clock() - t0) * 1000.0 / CLOCKS_PER_SEC / 200.0;
        if (!k || ms < best) best = ms;
    }
    return best;
}

static void print(const char *what, double ms) {
    printf("%-8s %s a state of %u bytes: %.3f ms (goal %.1f ms)%s\n", COMPILER, what, (unsigned)state_len, ms,
           goal_ms, ms <= goal_ms ? "" : "  GOAL NOT MET");
}

int main(void) {
    double save_ms, load_ms;
    (void)run_rom;
    (void)load_rom;
    set_up();
    save_ms = per_request(1);
    load_ms = per_request(2);
    print("save", save_ms);
    print("load", load_ms);
    return 0;
}
