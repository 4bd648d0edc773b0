/* The machine of the test programs that run generated functions: a flat
   16 MiB memory behind the two bus functions, and the CPU as a call from
   outside the generated code finds it. Each program allocates mem. */
#ifndef FLAT_BUS_H
#define FLAT_BUS_H

#include <stdint.h>
#include <string.h>

#include "snes_rt.h"

void (*rt_next)(Cpu *c);

static uint8_t *mem;
uint8_t bus_read8(uint32_t addr) { return mem[addr & 0xFFFFFF]; }
void bus_write8(uint32_t addr, uint8_t value) { mem[addr & 0xFFFFFF] = value; }

/* Clears the memory; S at the top of page 1, native mode, 8-bit widths. */
static void flat_reset(Cpu *c) {
    memset(mem, 0, 1u << 24);
    memset(c, 0, sizeof *c);
    c->s = 0x01FF;
    c->m = 1;
    c->xf = 1;
    c->ret = RT_NO_RET;
}

#endif
