/* A host of the player built as a library (SNES_RT_LIBRARY) that reads
   back the processors of the thread that runs the game: at the first NMI
   of the test game's scenario 21 it prints "cpus: " and their numbers
   (Linux). Run it with the game, --game-opt scenario=21 and --no-window. */
#define _GNU_SOURCE
#include <sched.h>

#include "play_host.h"

static void probe(void) {
    static int done;
    cpu_set_t set;
    int cpu, n = 0;
    if (done++) return;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        printf("cpus: unknown\n");
        return;
    }
    printf("cpus:");
    for (cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &set)) printf("%s%d", n++ ? "," : " ", cpu);
    printf("\n");
    fflush(stdout);
}

int main(int argc, char **argv) {
    snes_rt_module_init();
    nmi_probe = probe;
    return snes_play_main(argc, argv);
}
