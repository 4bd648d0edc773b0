/* The fuzz target of save states. Every input becomes a state file of the
   right size for this build: an input of exactly that size is the file;
   any other is a list of patches laid over a real state of a machine in
   mid-run (each a 3-byte offset, little endian and taken modulo the size,
   a length byte and that many bytes), so that short inputs reach every
   field. The header is then made this build's and this game's, with the
   machine's stack depth, and the file is loaded at the resume point.

   A refused state must leave the machine exactly as it was. An accepted
   one then runs: a frame of the sound processor and the DSP, every
   register read, writes to the ports, and the first rows of a picture
   with HDMA.
   Nothing may crash, read or write out of bounds, or
   trip the undefined-behaviour checks. */
#include "snes_core.inc"

#include "no_game.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static Cpu cpu;
static uint8_t *base;    /* the state of the machine every input starts from */
static size_t base_len;
static uint8_t *file;    /* the state file made of the input */

/* A machine with everything in play: memories filled, a voice playing
   into the echo, HDMA on every channel, the clock mid-frame. */
static void make_machine(void) {
    size_t i;
    static uint8_t image[0x8000];
    for (i = 0; i < sizeof image; i++) image[i] = (uint8_t)(i * 29 + 1);
    rom = image;
    rom_size = sizeof image;
    rom_crc = crc32_update(0, rom, rom_size);
    for (i = 0; i < sizeof wram; i++) wram[i] = (uint8_t)(i * 7 + 3);
    for (i = 0; i < sizeof vram; i++) vram[i] = (uint8_t)(i * 5 + 1);
    for (i = 0; i < sizeof cgram; i++) cgram[i] = (uint8_t)(i * 3) & 0x7F;
    for (i = 0; i < sizeof oam; i++) oam[i] = (uint8_t)(i * 11);
    for (i = 0; i < sizeof aram; i++) aram[i] = (uint8_t)(i * 13 + 7);
    hw[0x2100] = 0x0F;
    hw[0x2105] = 0x09;
    hw[0x212C] = 0x1F;
    hw[0x2131] = 0x3F;
    hw[0x420C] = 0xFF;
    for (i = 0; i < 8; i++) {
        hw[0x4300 + i * 16] = (uint8_t)(i | (i & 1) << 6);
        hw[0x4301 + i * 16] = (uint8_t)(0x0D + i);
        hw[0x4303 + i * 16] = 0x10;
        hw[0x4304 + i * 16] = 0x7E;
        hw[0x4307 + i * 16] = 0x7F;
    }
    spc_reset();
    dsp_reg[0x6C] = 0x1C;
    dsp_reg[0x4D] = 0xFF;
    dsp_reg[0x6D] = 0x80;
    dsp_reg[0x7D] = 0x0F;
    dsp_reg[0x0D] = 0x40;
    dsp_reg[0x0C] = dsp_reg[0x1C] = 0x7F;
    for (i = 0; i < 8; i++) {
        dsp_reg[i * 16] = dsp_reg[i * 16 + 1] = 0x40;
        dsp_reg[i * 16 + 3] = 0x10;
        dsp_reg[i * 16 + 5] = 0xFF;
        dsp_reg[i * 16 + 15] = 0x10;
    }
    kon_latch = 0xFF;
    spc_pc = 0x0200;
    spc_f1 = 0x07;
    spc_advance(frame_len / 2);
    tick_in_frame = frame_len / 2;
    memset(&cpu, 0, sizeof cpu);
    cpu.s = 0x1FF0;
    cpu.m = cpu.xf = 1;
}

static void init(void) {
    (void)run_rom;
    (void)load_rom;
    ctxs[0].used = 1;
    make_machine();
    state_req = 1;
    rt_resume(&cpu);
    if (state_result != 1) abort();
    base = state_data;
    base_len = state_len;
    state_data = NULL;
    state_len = 0;
    file = (uint8_t *)malloc(base_len);
    if (!file) abort();
}

/* Loads these bytes of a state at the resume point; 1 when loaded. */
static int load(const uint8_t *p, size_t n) {
    state_release();
    state_data = (uint8_t *)malloc(n);
    if (!state_data) abort();
    memcpy(state_data, p, n);
    state_len = n;
    state_result = 0;
    state_req = 2;
    rt_resume(&cpu);
    return state_result == 1;
}

/* The input as a state file over the base, with a header that passes. */
static void make_file(const uint8_t *data, size_t size) {
    uint32_t head[3] = {STATE_MAGIC, STATE_FMT, rom_crc};
    if (size == base_len) {
        memcpy(file, data, size);
    } else {
        memcpy(file, base, base_len);
        while (size >= 4) {
            size_t off = (data[0] | (size_t)data[1] << 8 | (size_t)data[2] << 16) % base_len, n = data[3];
            data += 4;
            size -= 4;
            if (n > size) n = size;
            memcpy(file + off, data, n < base_len - off ? n : base_len - off);
            data += n;
            size -= n;
        }
    }
    memcpy(file, head, sizeof head);
    memcpy(file + sizeof head + offsetof(Cpu, s), &cpu.s, sizeof cpu.s);
}

/* What a loaded state meets first: the picture's first rows with HDMA,
   the sound side's frame, the registers read and written. */
static void run_loaded(void) {
    uint32_t a;
    tick_in_frame = (uint32_t)row_due_tick(15);
    ppu_catch_up();
    spc_advance(frame_len);
    for (a = IO_FIRST; a <= IO_LAST; a++) (void)bus_read8(a);
    bus_write8(0x2118, 1);
    bus_write8(0x2119, 2);
    bus_write8(0x2122, 3);
    bus_write8(0x2104, 4);
    bus_write8(0x2180, 5);
    bus_write8(0x4016, 1);
    bus_write8(0x210D, 6);
    bus_write8(0x211B, 7);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!base) init();
    if (!load(base, base_len)) abort();
    make_file(data, size);
    if (!load(file, base_len)) {
        /* Refused: the machine is the base, byte for byte. */
        state_req = 1;
        rt_resume(&cpu);
        if (state_result != 1 || state_len != base_len || memcmp(state_data, base, base_len) != 0) abort();
        return 0;
    }
    run_loaded();
    return 0;
}
