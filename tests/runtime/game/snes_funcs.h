/* The declarations of the test game's functions, in the form of the
   recompiler's snes_funcs.h. */
#include "snes_rt.h"

/* Each function runs the code whose entry address its name gives, on the Cpu state passed in;
   snes_call_entry reaches them by that address, masked to 24 bits. */
void f_00_8000(Cpu *c);
void f_00_8100(Cpu *c);
void f_00_8200(Cpu *c);
void f_00_8300(Cpu *c);
void f_00_8400(Cpu *c);
void f_00_8500(Cpu *c);
void f_00_8600(Cpu *c);
void f_00_8700(Cpu *c);
void f_00_8800(Cpu *c);
void f_00_8900(Cpu *c);
void f_00_8980(Cpu *c);
void f_00_8A00(Cpu *c);
void f_00_8B00(Cpu *c);
void f_00_8C00(Cpu *c);
void f_00_8D00(Cpu *c);
void f_00_8D80(Cpu *c);
void f_00_8E00(Cpu *c);
void f_00_8F00(Cpu *c);
void f_00_9000(Cpu *c);
void f_00_9100(Cpu *c);
void f_00_9200(Cpu *c);
void f_00_9300(Cpu *c);
void f_00_9400(Cpu *c);
void f_00_9500(Cpu *c);
void f_00_9600(Cpu *c);
void f_00_9700(Cpu *c);
void f_00_F000(Cpu *c);
void f_00_F120(Cpu *c);
void f_00_F140(Cpu *c);
void f_00_F180(Cpu *c);
void f_00_F1C0(Cpu *c);
void f_00_F200(Cpu *c);
void f_00_F280(Cpu *c);
void f_00_F400(Cpu *c);
void f_00_F520(Cpu *c);
void f_00_F540(Cpu *c);
void f_00_F580(Cpu *c);
void hk_reset(Cpu *c);
void hk_nmi_sram(Cpu *c);

/* Returns 1 after calling the function for addr, or 0 when no case matches; snes_root_widths gives
   0x30 for 0x008000 alone and -1 for every other address. */
int snes_call_entry(Cpu *c, uint32_t addr);
int snes_root_widths(uint32_t addr);
