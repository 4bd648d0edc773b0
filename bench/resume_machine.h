/* The machine the state benchmarks save and load: every memory in use and
   the sound side reset, standing at its resume point as context 0, on a
   ROM image of 32 KiB. Included after the runtime's texts. */
#ifndef RESUME_MACHINE_H
#define RESUME_MACHINE_H

static void resume_machine(Cpu *cpu) {
    static uint8_t image[0x8000];
    size_t i;
    rom = image;
    rom_size = sizeof image;
    for (i = 0; i < sizeof wram; i++) wram[i] = (uint8_t)(i * 7 + 3);
    for (i = 0; i < sizeof vram; i++) vram[i] = (uint8_t)(i * 5 + 1);
    for (i = 0; i < sizeof aram; i++) aram[i] = (uint8_t)(i * 13 + 7);
    spc_reset();
    ctxs[0].used = 1;
    cpu->s = 0x1FF0;
    cpu->m = cpu->xf = 1;
}

#endif
