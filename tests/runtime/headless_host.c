/* A host of the headless runner built as a library of its own (with
   SNES_RT_LIBRARY): it registers the game's module, then hands over. */
#include "snes_rt.h"

int snes_headless_main(int argc, char **argv);

int main(int argc, char **argv) {
    snes_rt_module_init();
    return snes_headless_main(argc, argv);
}
