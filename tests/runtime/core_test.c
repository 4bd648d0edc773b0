/* The hardware core in process: the memory map and the CPU-side registers,
   DMA, the frame clock with its interrupts and the execution contexts,
   driven through the bus, rt_poll, rt_wai and rt_rti with handlers written
   in C. Paths that end the run are the subprocess rows' (core_runs.sh).
   Usage: core_test <work dir>, where it writes its ROM files. */
#include "snes_core.inc"

#include "c_check.h"

const GameOptDef snes_game_opts[1] = {{0}};
const int snes_game_opt_count = 0;
const int snes_game_sfx_voice_mask = -1;

/* ---- a ROM image in memory, with the native vectors at fixed handlers ---- */

#define NMI_AT 0x9000
#define IRQ_AT 0x9100
#define TASK_AT 0xA000

static uint8_t image[0x18000];

static void use_image(size_t size) {
    size_t i;
    for (i = 0; i < size; i++) image[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + (i >> 16));
    image[0x7FEA] = NMI_AT & 0xFF;
    image[0x7FEB] = NMI_AT >> 8;
    image[0x7FEE] = IRQ_AT & 0xFF;
    image[0x7FEF] = IRQ_AT >> 8;
    rom = image;
    rom_size = size;
}

/* A machine as a frontend leaves it before a run, the clock at the given
   tick of a frame of 20000, its automatic read done. */
static Cpu cpu;

static void fresh(uint32_t tick) {
    memset(wram, 0, sizeof wram);
    memset(hw, 0, sizeof hw);
    memset(hw_reads, 0, sizeof hw_reads);
    memset(hw_writes, 0, sizeof hw_writes);
    memset(dma_starts, 0, sizeof dma_starts);
    memset(dma_bytes, 0, sizeof dma_bytes);
    memset(hdma_starts, 0, sizeof hdma_starts);
    memset(&cpu, 0, sizeof cpu);
    cpu.s = 0x1FFF;
    cpu.irq = 1;
    cpu.m = cpu.xf = 1;
    frame_len = 20000;
    max_frames = 0xFFFFFFFFu;
    tick_in_frame = clock_mark = spc_tick = tick;
    rt_clock_due = 0; /* the first tick works out the clock's next work */
    frames = 0;
    nmis = irqs = 0;
    nmi_flag = nmi_pending = irq_flag = irq_fired = 0;
    joy_read_done = 1;
    live_pad = live_pad2 = 0;
    wram_port = 0;
    sram_mask = 0x7FFF;
    use_image(0x8000);
}

static void poll_to(uint32_t tick) {
    while (tick_in_frame != tick) rt_poll(&cpu);
}

/* ---- the handlers: what they saw, in order ---- */

typedef struct Event {
    char what;      /* 'N' NMI, 'I' IRQ, 'T' task */
    uint32_t tick;
    uint16_t x, y;
    uint8_t m, xf;
} Event;

static Event events[16];
static int nevents;

enum { PLAIN, ACK, OVERLONG, SWAP, SCRIBBLE };
static int nmi_mode, irq_mode;
static uint16_t swap_s; /* S of the frame the swapping handler left behind */

static void note(Cpu *c, char what) {
    if (nevents < 16) {
        Event *e = &events[nevents];
        e->what = what;
        e->tick = tick_in_frame;
        e->x = c->x;
        e->y = c->y;
        e->m = c->m;
        e->xf = c->xf;
    }
    nevents++;
}

static void nmi_handler(Cpu *c) {
    uint32_t i;
    note(c, 'N');
    if (nmi_mode == OVERLONG)
        for (i = 0; i < frame_len + 5; i++) rt_poll(c);
    if (nmi_mode == SCRIBBLE) {
        /* Handlers leave X and Y as they please with 8-bit index registers. */
        rt_rep(c, 0x10);
        c->x = 0x0077;
        c->y = 0x0066;
    }
    if (nmi_mode == SWAP) {
        /* A task switch: a frame at 0F00 that RTI takes to 00:A000. */
        swap_s = c->s;
        bus_write8(0x0F01, 0x30);
        bus_write8(0x0F02, TASK_AT & 0xFF);
        bus_write8(0x0F03, TASK_AT >> 8);
        bus_write8(0x0F04, 0x00);
        c->s = 0x0F00;
    }
    rt_rti(c);
}

static void irq_handler(Cpu *c) {
    note(c, 'I');
    if (irq_mode == ACK) (void)bus_read8(0x4211);
    rt_rti(c);
}

/* The task started by the swapping NMI: it gives the stack back to the
   interrupted code with an RTI over the NMI's own frame. */
static void task(Cpu *c) {
    note(c, 'T');
    c->s = swap_s;
    rt_rti(c);
}

/* The widths the handlers' roots were read with; -1: they are no roots. */
static int nmi_root = -1, irq_root = -1;

int snes_root_widths(uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case NMI_AT: return nmi_root;
    case IRQ_AT: return irq_root;
    default: return -1;
    }
}

int snes_call_entry(Cpu *c, uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case NMI_AT: nmi_handler(c); return 1;
    case IRQ_AT: irq_handler(c); return 1;
    case TASK_AT: task(c); return 1;
    default: return 0;
    }
}

/* ---- memory map ---- */

static void test_memory_map(void) {
    fresh(0);
    bus_write8(0x7E1234, 0x5A);
    CHECK("low mirror", bus_read8(0x001234), 0x5A);
    CHECK("low mirror, bank 80", bus_read8(0x801234), 0x5A);
    bus_write8(0x3F1FFF, 0x11);
    CHECK("bank 3F writes the mirror", bus_read8(0x7E1FFF), 0x11);
    bus_write8(0x7F0010, 0x22);
    CHECK("bank 7F", bus_read8(0x7F0010), 0x22);
    CHECK("bank 7F is not the mirror", bus_read8(0x000010), 0);
    CHECK("FE:8000", bus_read8(0xFE8000), 0);
    CHECK("FF:1234", bus_read8(0xFF1234), 0);
    CHECK("40:1234", bus_read8(0x401234), 0);
    CHECK("00:2000", bus_read8(0x002000), 0);
    CHECK("00:4400", bus_read8(0x004400), 0);
    CHECK("00:7FFF", bus_read8(0x007FFF), 0);
    CHECK("00:8000", bus_read8(0x008000), image[0]);
    CHECK("C0:FFFF", bus_read8(0xC0FFFF), image[0x7FFF]);
    bus_write8(0x008000, (uint8_t)~image[0]);
    CHECK("the ROM is not written", bus_read8(0x008000), image[0]);
    bus_write8(0x002000, 0x33);
    bus_write8(0x405000, 0x33);
    CHECK("unmapped writes are dropped", bus_read8(0x002000) | bus_read8(0x405000), 0);

    /* Three banks: the image repeats at its own size, not at a power of two. */
    use_image(0x18000);
    CHECK("03:8000", bus_read8(0x038000), image[0]);
    CHECK("83:8001", bus_read8(0x838001), image[1]);
    CHECK("02:8005", bus_read8(0x028005), image[0x10005]);
    CHECK("40:8000", bus_read8(0x408000), image[0x200000 % 0x18000]);
    CHECK("vector", vector(0xFFEA), NMI_AT);
}

static void test_sram(void) {
    fresh(0);
    bus_write8(0x700000, 0x01);
    bus_write8(0x707FFF, 0x02);
    bus_write8(0xF00001, 0x03);
    CHECK("SRAM", bus_read8(0x700000), 0x01);
    CHECK("SRAM top", bus_read8(0x707FFF), 0x02);
    CHECK("banks F0-FD are SRAM too", bus_read8(0x700001), 0x03);
    CHECK("SRAM banks repeat", bus_read8(0x7D0000), 0x01);
    CHECK("ROM above SRAM", bus_read8(0x708000), image[(0x70u << 15) % 0x8000]);
    sram_mask = 0x1FFF; /* an 8 KiB cartridge */
    bus_write8(0x702000, 0x44);
    CHECK("8 KiB SRAM wraps", bus_read8(0x700000), 0x44);
}

static uint8_t file_byte(size_t i) {
    return (uint8_t)(i ^ i >> 8);
}

/* Writes a ROM file of `size` bytes of file_byte, but for the header's SRAM
   size at 0x7FD8 of the image (after `header` bytes). */
static void write_rom(const char *path, size_t size, size_t header, uint8_t sram_size) {
    FILE *f = fopen(path, "wb");
    size_t i;
    for (i = 0; i < size; i++) fputc(i == header + 0x7FD8 ? sram_size : file_byte(i), f);
    fclose(f);
}

static void test_load_rom(const char *dir) {
    static const struct {
        size_t size, header;
        uint8_t sram;
        int ok;
        uint32_t mask;
    } rows[] = {
        {0x8000, 0, 3, 1, 0x1FFF},     /* header byte 3: 8 KiB of SRAM */
        {0x8200, 0x200, 5, 1, 0x7FFF}, /* a copier header is skipped */
        {0x8100, 0, 0, 1, 0x7FFF},     /* any length from 32 KiB on */
        {0x18000, 0, 6, 1, 0x7FFF},    /* more than 32 KiB: the mask stays */
        {0x7FFF, 0, 1, 0, 0x7FFF},
        {0x200, 0x200, 1, 0, 0x7FFF},
        {0, 0, 0, 0, 0x7FFF},
    };
    char path[1100];
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        fresh(0);
        rom = NULL;
        rom_size = 0;
        snprintf(path, sizeof path, "%s/rom-%X.sfc", dir, (unsigned)rows[i].size);
        write_rom(path, rows[i].size, rows[i].header, rows[i].sram);
        CHECK(path, load_rom(path), rows[i].ok);
        CHECK(path, sram_mask, rows[i].mask);
        if (!rows[i].ok) continue;
        CHECK(path, rom_size, rows[i].size - rows[i].header);
        CHECK(path, bus_read8(0x008001), file_byte(rows[i].header + 1));
        CHECK(path, bus_read8(0x8180FF), file_byte(rows[i].header + 0x80FF % rom_size));
        CHECK(path, bus_read8(0x02FFFF), file_byte(rows[i].header + 0x17FFF % rom_size));
    }
    CHECK("the ROM folder", strcmp(rom_dir(), strcat(strcpy(path, dir), "/")), 0);
    CHECK("missing file", load_rom("no such file.sfc"), 0);
    CHECK("a path without a folder", strcmp(rom_dir(), "./"), 0);
    CHECK("a Windows folder", (set_rom_dir("C:\\roms\\a.sfc"), strcmp(rom_dir(), "C:\\roms\\")), 0);
    CHECK("the game folder is the ROM's", strcmp(game_dir(), rom_dir()), 0);
}

static void test_math(void) {
    fresh(0);
    bus_write8(0x4202, 0xFF);
    bus_write8(0x4203, 0xFE);
    CHECK("product", hw[0x4216] | hw[0x4217] << 8, 0xFD02);
    bus_write8(0x4204, 0x34);
    bus_write8(0x4205, 0x12);
    bus_write8(0x4206, 0x10);
    CHECK("quotient", bus_read8(0x4214) | bus_read8(0x4215) << 8, 0x0123);
    CHECK("remainder", bus_read8(0x4216) | bus_read8(0x4217) << 8, 0x0004);
    bus_write8(0x4206, 0);
    CHECK("quotient of a division by 0", bus_read8(0x4214) | bus_read8(0x4215) << 8, 0xFFFF);
    CHECK("remainder of a division by 0", bus_read8(0x4216) | bus_read8(0x4217) << 8, 0x1234);
    bus_write8(0x2105, 0x09);
    CHECK("a register remembers", bus_read8(0x802105), 0x09);
    CHECK("counted reads", hw_reads[0x4214], 2);
    CHECK("counted writes", hw_writes[0x4206], 2);
}

static void test_status(void) {
    static const struct {
        uint32_t tick;
        uint8_t want;
    } rows[] = {
        /* the vertical blank: scanlines 225-261, the first 2824 ticks, the
           joypad read in its first three lines (these ends of lines are in
           their horizontal blanks) */
        {0, 0x81}, {228, 0xC1}, {229, 0xC0}, {2823, 0xC0}, {2824, 0x40}, {2825, 0x00},
        /* the last fifth of each line */
        {2885, 0x00}, {2886, 0x40}, {2900, 0x40}, {2902, 0x00}, {19999, 0x40}, {10000, 0x00},
    };
    size_t i;
    fresh(0);
    for (i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        tick_in_frame = rows[i].tick;
        CHECK("$4212", bus_read8(0x4212), rows[i].want);
    }
    nmi_flag = 1;
    /* Bits 6-4 of $4210 and 6-0 of $4211 are the bus's last byte, $42. */
    CHECK("$4210 after a frame end", bus_read8(0x4210), 0xC2);
    CHECK("$4210 again", bus_read8(0x4210), 0x42);
    irq_flag = 1;
    CHECK("$4211 with the line asserted", bus_read8(0x4211), 0xC2);
    CHECK("$4211 again", bus_read8(0x4211), 0x42);
}

static void test_joypads(void) {
    int i;
    uint16_t got = 0, got2 = 0;
    fresh(0);
    live_pad = 0x80F0; /* B, and A X L R */
    live_pad2 = 0xFFF0;
    bus_write8(0x4016, 1);
    CHECK("latched $4016 is B", bus_read8(0x4016), 1);
    CHECK("latched $4016 again", bus_read8(0x4016), 1);
    CHECK("latched $4017 is pad 2's B", bus_read8(0x4017), 1);
    bus_write8(0x4016, 0);
    live_pad = 0; /* captured at the write */
    for (i = 0; i < 16; i++) {
        got = (uint16_t)(got << 1 | bus_read8(0x4016));
        got2 = (uint16_t)(got2 << 1 | bus_read8(0x4017));
    }
    CHECK("16 bits of pad 1", got, 0x80F0);
    CHECK("16 bits of pad 2", got2, 0xFFF0);
    CHECK("the 17th bit of pad 1", bus_read8(0x4016), 1);
    CHECK("the 17th bit of pad 2", bus_read8(0x4017), 1);
    CHECK("joy1_state", (live_pad = 0x1000, joy1_state()), 0x1000);
}

static void test_auto_read(void) {
    int i;
    fresh(19998);
    hw[0x4200] = 0x01;
    live_pad = 0x8080;
    live_pad2 = 0x0440;
    rt_poll(&cpu);
    CHECK("nothing read before the frame end", hw[0x4218] | hw[0x4219], 0);
    CHECK("no blank at the frame's last tick", bus_read8(0x4212) & 0x80, 0);
    rt_poll(&cpu);
    CHECK("the frame ended", tick_in_frame, 0);
    CHECK("pad 1 read at the start of the blank", hw[0x4218] | hw[0x4219] << 8, 0x8080);
    CHECK("pad 2", hw[0x421A] | hw[0x421B] << 8, 0x0440);
    CHECK("blank and busy", bus_read8(0x4212) & 0x81, 0x81);
    live_pad = 0x0010;
    for (i = 0; i < 100; i++) rt_poll(&cpu);
    CHECK("once a frame", hw[0x4218] | hw[0x4219] << 8, 0x8080);
    hw[0x4200] = 0;
    poll_to(0);
    CHECK("with bit 0 clear the results stay", hw[0x4218] | hw[0x4219] << 8, 0x8080);
}

static void test_wram_port(void) {
    fresh(0);
    bus_write8(0x2181, 0xFF);
    bus_write8(0x2182, 0xFF);
    bus_write8(0x2183, 0x01);
    bus_write8(0x2180, 0xA1);
    bus_write8(0x2180, 0xA2);
    CHECK("7F:FFFF", bus_read8(0x7FFFFF), 0xA1);
    CHECK("then 7E:0000", bus_read8(0x7E0000), 0xA2);
    bus_write8(0x2183, 0x03); /* only bit 0 counts */
    bus_write8(0x2182, 0x00);
    bus_write8(0x2181, 0x00);
    CHECK("read through the port", bus_read8(0x2180), wram[0x10000]);
    CHECK("the port moved on", wram_port, 0x10001);
}

static void test_game_api(void) {
    static const uint8_t bytes[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    char label[8] = "xx";
    fresh(0);
    CHECK("16 bytes ending the image", rom_overlay(0x00FFF0, bytes, 16), 0);
    CHECK("are in place", bus_read8(0x00FFF0) | bus_read8(0x80FFFF) << 8, 0x1001);
    CHECK("one byte more", rom_overlay(0x00FFF0, bytes + 1, 17), 1);
    CHECK("writes nothing", bus_read8(0x00FFF0), 1);
    CHECK("outside the image", rom_overlay(0x018000, bytes, 1), 1);
    CHECK("no data", rom_overlay(0x008000, NULL, 1), 1);
    CHECK("nothing to write", rom_overlay(0x008000, NULL, 0), 0);
    rom = NULL;
    CHECK("no ROM", rom_overlay(0x008000, bytes, 1), 1);
    use_image(0x8000);

    ppu_vram_write16(0x7FFF, 0xBEEF);
    CHECK("VRAM word", ppu_vram_read16(0x7FFF), 0xBEEF);
    CHECK("VRAM bytes", vram[0xFFFE] | vram[0xFFFF] << 8, 0xBEEF);
    CHECK("VRAM word addresses wrap", ppu_vram_read16(0xFFFF), 0xBEEF);

    CHECK("no input label", input_label(0x0080, label, sizeof label), 0);
    CHECK("and an empty text", label[0], 0);
    CHECK("an undeclared option", game_opt("speed", 7), 7);
}

/* ---- DMA ---- */

static void dma_channel(int ch, uint8_t ctrl, uint8_t breg, uint32_t a, uint16_t count) {
    uint32_t base = 0x4300u + (uint32_t)ch * 16;
    bus_write8(base, ctrl);
    bus_write8(base + 1, breg);
    bus_write8(base + 2, (uint8_t)a);
    bus_write8(base + 3, (uint8_t)(a >> 8));
    bus_write8(base + 4, (uint8_t)(a >> 16));
    bus_write8(base + 5, (uint8_t)count);
    bus_write8(base + 6, (uint8_t)(count >> 8));
}

/* The WRAM port's address, $2181-$2183. */
static void set_port(uint32_t a) {
    bus_write8(0x2181, (uint8_t)a);
    bus_write8(0x2182, (uint8_t)(a >> 8));
    bus_write8(0x2183, (uint8_t)(a >> 16));
}

static void test_dma(void) {
    uint32_t i, differ = 0;
    fresh(0);
    /* Count 0: all of bank 7E through the WRAM port into bank 7F. */
    for (i = 0; i < 0x10000; i++) wram[i] = (uint8_t)(i ^ i >> 8);
    set_port(0x10000);
    dma_channel(0, 0x00, 0x80, 0x7E0000, 0);
    bus_write8(0x420B, 0x01);
    for (i = 0; i < 0x10000; i++) differ += wram[0x10000 + i] != wram[i];
    CHECK("65536 bytes copied", differ, 0);
    CHECK("bytes counted", dma_bytes[0], 0x10000);
    CHECK("the count ends at 0", hw[0x4305] | hw[0x4306], 0);
    CHECK("the address wrapped in its bank", hw[0x4302] | hw[0x4303] << 8 | hw[0x4304] << 16, 0x7E0000);
    CHECK("one transfer", dma_starts[0], 1);
    /* A loop of long transfers reaches the frame limit in bounded time. */
    CHECK("a tick per 256 bytes", tick_in_frame, 256);
    fresh(19900);
    dma_channel(0, 0x00, 0x80, 0x7E0000, 0);
    bus_write8(0x420B, 0x01);
    CHECK("ticks up to the frame's end", tick_in_frame, 19999);

    /* Mode 1 to $2118: low and high byte in turn. */
    fresh(0);
    dma_channel(1, 0x01, 0x18, 0x008000, 5);
    bus_write8(0x420B, 0x02);
    CHECK("a short transfer takes no tick", tick_in_frame, 0);
    CHECK("$2118 writes", hw_writes[0x2118], 3);
    CHECK("$2119 writes", hw_writes[0x2119], 2);
    CHECK("$2118 last", hw[0x2118], image[4]);
    CHECK("$2119 last", hw[0x2119], image[3]);
    CHECK("the address after the last byte", hw[0x4312] | hw[0x4313] << 8, 0x8005);

    /* Mode 0 from a fixed address fills; a decrementing one reads down. */
    fresh(0);
    dma_channel(2, 0x08, 0x80, 0x00FFEB, 4); /* NMI_AT >> 8 */
    bus_write8(0x420B, 0x04);
    CHECK("a fill", wram[0] | wram[1] << 8 | wram[2] << 16 | (uint32_t)wram[3] << 24, 0x90909090u);
    CHECK("a fixed address stays", hw[0x4322] | hw[0x4323] << 8, 0xFFEB);
    dma_channel(2, 0x10, 0x80, 0x008003, 3);
    bus_write8(0x420B, 0x04);
    CHECK("decrementing", wram[4] | wram[5] << 8 | wram[6] << 16, image[3] | image[2] << 8 | image[1] << 16);
    CHECK("ends below the last byte", hw[0x4322] | hw[0x4323] << 8, 0x8000);

    /* An A-bus address of FFFF goes on at 0000 of its bank. */
    fresh(0);
    wram[0xFFFF] = 0xE1;
    wram[0x0000] = 0xE2;
    set_port(0x1000);
    dma_channel(3, 0x00, 0x80, 0x7EFFFF, 2);
    bus_write8(0x420B, 0x08);
    CHECK("across the bank's end", wram[0x1000] | wram[0x1001] << 8, 0xE2E1);
    CHECK("ends at 0001", hw[0x4332] | hw[0x4333] << 8 | hw[0x4334] << 16, 0x7E0001);

    /* B bus to A bus: reads of the WRAM port move it on, as the CPU's do. */
    fresh(0);
    wram[0x0200] = 0x71;
    wram[0x0201] = 0x72;
    set_port(0x0200);
    dma_channel(4, 0x80, 0x80, 0x7E0300, 2);
    bus_write8(0x420B, 0x10);
    CHECK("B to A", wram[0x0300] | wram[0x0301] << 8, 0x7271);
    CHECK("$2180 read twice", hw_reads[0x2180], 2);

    /* Through the VRAM port: mode 1 writes a word per two bytes, and reads
       from $2139/$213A go through the prefetch as the CPU's do, so the word
       at a newly set address comes twice. */
    fresh(0);
    bus_write8(0x2115, 0x80);
    bus_write8(0x2116, 0x40);
    bus_write8(0x2117, 0x00);
    dma_channel(0, 0x01, 0x18, 0x008000, 6);
    bus_write8(0x420B, 0x01);
    CHECK("VRAM words", ppu_vram_read16(0x40) | (uint32_t)ppu_vram_read16(0x42) << 16,
          (image[0] | image[1] << 8) | (uint32_t)(image[4] | image[5] << 8) << 16);
    CHECK("the port moved a word per pair", vram_addr, 0x43);
    bus_write8(0x2116, 0x40);
    dma_channel(1, 0x81, 0x39, 0x7E0500, 6);
    bus_write8(0x420B, 0x02);
    CHECK("read back", wram[0x500] | wram[0x501] << 8 | wram[0x502] << 16 | (uint32_t)wram[0x503] << 24,
          (image[0] | image[1] << 8) * 0x10001u);
    CHECK("then the next word", wram[0x504] | wram[0x505] << 8, image[2] | image[3] << 8);
    CHECK("$2139 and $213A read", hw_reads[0x2139] + hw_reads[0x213A], 6);

    /* Two channels in one write: the lower runs first. */
    fresh(0);
    set_port(0x0400);
    dma_channel(5, 0x08, 0x80, 0x008000, 1);
    dma_channel(6, 0x08, 0x80, 0x008001, 1);
    bus_write8(0x420B, 0x60);
    CHECK("channel 5 first", wram[0x0400] | wram[0x0401] << 8, image[0] | image[1] << 8);

    /* A transfer that writes $420B starts none inside itself. */
    fresh(0);
    memset(wram, 0x01, 0x100);
    set_port(0);
    dma_channel(0, 0x88, 0x80, 0x00420B, 0x100);
    bus_write8(0x420B, 0x01);
    CHECK("one transfer", dma_starts[0], 1);
    CHECK("all its bytes", dma_bytes[0], 0x100);

    /* $420C counts HDMA starts and moves nothing. */
    fresh(0);
    dma_channel(0, 0x00, 0x80, 0x008000, 1);
    dma_channel(2, 0x00, 0x80, 0x008000, 1);
    bus_write8(0x420C, 0x05);
    CHECK("hdma ch0", hdma_starts[0], 1);
    CHECK("hdma ch1", hdma_starts[1], 0);
    CHECK("hdma ch2", hdma_starts[2], 1);
    CHECK("no data moved", wram_port | dma_starts[0] | dma_starts[2], 0);
}

/* ---- frame clock and interrupts ---- */

static void clear_events(void) {
    nevents = 0;
    memset(events, 0, sizeof events);
    nmi_mode = irq_mode = PLAIN;
}

static void test_irq_timing(void) {
    static const struct {
        uint8_t v, v_high, mode;
        uint32_t tick; /* when the IRQ comes after the frame's NMI, 0xFFFFFFFF never */
    } rows[] = {
        {0, 0, 0x20, 2824},       /* line 0: 37/262 of the frame after the NMI */
        {100, 0, 0x20, 10458},    /* line 100 */
        {225, 0, 0x20, 0},        /* line 225: with the NMI */
        {224, 0, 0x20, 19923},    /* line 224, the last of the picture */
        {5, 1, 0x20, 2748},       /* line 261, the last of the blank */
        {6, 1, 0x20, 0xFFFFFFFFu},/* line 262 never comes */
        {200, 0, 0x10, 2824},     /* mode 1 (H only) fires once, at line 0 */
        {100, 0, 0x30, 10458},    /* mode 3 at line V */
        {100, 0, 0x00, 0xFFFFFFFFu},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        fresh(19999);
        clear_events();
        irq_mode = ACK;
        cpu.irq = 0;
        hw[0x4200] = rows[i].mode;
        hw[0x4209] = rows[i].v;
        hw[0x420A] = rows[i].v_high;
        rt_poll(&cpu); /* the frame end */
        poll_to(19999);
        CHECK("IRQ count", nevents, rows[i].tick == 0xFFFFFFFFu ? 0 : 1);
        CHECK("IRQ tick", nevents ? events[0].tick : 0xFFFFFFFFu, rows[i].tick);
        CHECK("irqs", irqs, nevents);
    }
}

static void test_nmi_and_irq(void) {
    /* Line 225: the IRQ in the same poll as the NMI, after its RTI. */
    fresh(19999);
    clear_events();
    irq_mode = ACK;
    cpu.irq = 0;
    hw[0x4200] = 0xA0;
    hw[0x4209] = 225;
    rt_poll(&cpu);
    CHECK("two handlers", nevents, 2);
    CHECK("the NMI first", events[0].what, 'N');
    CHECK("then the IRQ", events[1].what, 'I');
    CHECK("in one poll", events[1].tick, 0);
    CHECK("nmis", nmis, 1);
    CHECK("$4210 still set", nmi_flag, 1);
    CHECK("the stack is back", cpu.s, 0x1FFF);

    /* With the I flag set the line stays asserted and nothing runs. */
    fresh(19999);
    clear_events();
    hw[0x4200] = 0x20;
    hw[0x4209] = 225;
    rt_poll(&cpu);
    CHECK("no handler under SEI", nevents, 0);
    CHECK("the line", irq_flag, 1);
    /* Mode 0 drops it at the next poll. */
    hw[0x4200] = 0x00;
    rt_poll(&cpu);
    CHECK("mode 0 drops the line", irq_flag, 0);

    /* A handler that does not read $4211 comes again once I is clear. */
    fresh(19999);
    clear_events();
    hw[0x4200] = 0x20;
    hw[0x4209] = 225;
    rt_poll(&cpu);
    cpu.irq = 0;
    rt_poll(&cpu);
    rt_poll(&cpu);
    CHECK("entered at each poll", nevents, 2);

    /* NMI disabled: the flag is set, nothing runs. */
    fresh(19999);
    clear_events();
    rt_poll(&cpu);
    CHECK("no NMI handler", nevents + nmis, 0);
    CHECK("but $4210", bus_read8(0x4210), 0xC2);
    CHECK("a frame", frames, 1);
}

static void test_long_nmi(void) {
    /* An NMI handler longer than a frame: the next NMI waits for its RTI. */
    fresh(19999);
    clear_events();
    hw[0x4200] = 0x80;
    nmi_mode = OVERLONG;
    rt_poll(&cpu);
    CHECK("one NMI inside", nevents, 1);
    CHECK("pending", nmi_pending, 1);
    CHECK("two frames", frames, 2);
    nmi_mode = PLAIN;
    rt_poll(&cpu);
    CHECK("the second NMI after the first's RTI", nevents, 2);
    CHECK("at the next poll", events[1].tick, 6);
    CHECK("nmis", nmis, 2);

    /* The frame count waits for the last NMI's RTI, but not without end. */
    max_frames = 60;
    in_nmi = 1;
    frames = 60;
    CHECK("the last NMI runs on", frames_done(), 0);
    frames = 119;
    CHECK("for 59 frames more", frames_done(), 0);
    frames = 120;
    CHECK("a handler that never comes back ends the run after 60", frames_done(), 1);
    in_nmi = 0;
    frames = 60;
    CHECK("outside the handler at once", frames_done(), 1);
    max_frames = 0xFFFFFFFFu;
    frames = 120;
    in_nmi = 1;
    CHECK("a run without a frame limit goes on", frames_done(), 0);
    in_nmi = 0;
}

static void test_interrupt_registers(void) {
    /* The interrupted code's 16-bit X and Y come back after the handler,
       which itself runs with 8-bit ones. */
    fresh(19999);
    clear_events();
    hw[0x4200] = 0x80;
    nmi_mode = SCRIBBLE;
    cpu.xf = 0;
    cpu.m = 0;
    cpu.x = 0x1234;
    cpu.y = 0xABCD;
    cpu.dec = 1;
    rt_poll(&cpu);
    CHECK("the handler's X", events[0].x, 0x34);
    CHECK("the handler's Y", events[0].y, 0xCD);
    CHECK("the handler's M", events[0].m, 1);
    CHECK("the handler's X width", events[0].xf, 1);
    CHECK("X back", cpu.x, 0x1234);
    CHECK("Y back", cpu.y, 0xABCD);
    CHECK("widths back", cpu.m | cpu.xf, 0);
    CHECK("decimal back", cpu.dec, 1);
    CHECK("native frame of 4 bytes", wram[0x1FFF] | wram[0x1FFE] | wram[0x1FFD], 0);
    CHECK("the pushed P", wram[0x1FFC], 0x0C);

    /* In emulation mode the frame has 3 bytes and the vector is FFFA. */
    fresh(19999);
    clear_events();
    image[0x7FFA] = IRQ_AT & 0xFF;
    image[0x7FFB] = IRQ_AT >> 8;
    hw[0x4200] = 0x80;
    cpu.e = 1;
    cpu.s = 0x01FF;
    rt_poll(&cpu);
    CHECK("the emulation NMI vector", nevents ? events[0].what : 0, 'I');
    CHECK("emulation stack", cpu.s, 0x01FF);
    CHECK("P pushed at 01FD", wram[0x01FD], 0x34);
}

/* A handler runs with the widths its root was read with, whatever the code
   it interrupts had; the pushed P keeps that code's, and RTI gives them
   back. */
static void test_handler_widths(void) {
    static const struct {
        const char *what;
        int e, root, m, xf; /* the root's widths as P bits; the game's */
        int run_m, run_xf;  /* what the handler runs with */
        uint16_t run_x;
    } cases[] = {
        {"no root: 8-bit, as the default roots", 0, -1, 0, 0, 1, 1, 0x34},
        {"a root read with 16-bit X, from 16-bit code", 0, 0x20, 0, 0, 1, 0, 0x1234},
        {"a root read with 16-bit M and X, from 8-bit code", 0, 0x00, 1, 1, 0, 0, 0x0034},
        {"a root read with 8-bit M and X, from 16-bit code", 0, 0x30, 0, 0, 1, 1, 0x34},
        {"emulation mode: 8-bit, whatever the root says", 1, 0x00, 1, 1, 1, 1, 0x34},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        uint16_t s = cases[i].e ? 0x01FF : 0x1FFF;
        int before = failures;
        uint8_t p;
        fresh(19999);
        clear_events();
        hw[0x4200] = 0x80;
        image[0x7FFA] = NMI_AT & 0xFF;
        image[0x7FFB] = NMI_AT >> 8;
        nmi_root = cases[i].root;
        cpu.e = (uint8_t)cases[i].e;
        cpu.s = s;
        cpu.m = (uint8_t)cases[i].m;
        cpu.xf = (uint8_t)cases[i].xf;
        cpu.x = cases[i].xf ? 0x0034 : 0x1234;
        p = rt_get_p(&cpu);
        rt_poll(&cpu);
        CHECK("the handler ran", nevents, 1);
        CHECK("its M", events[0].m, cases[i].run_m);
        CHECK("its X width", events[0].xf, cases[i].run_xf);
        CHECK("its X", events[0].x, cases[i].run_x);
        CHECK("the pushed P: the game's widths", wram[(uint16_t)(s - (cases[i].e ? 2 : 3))], p);
        CHECK("M back", cpu.m, cases[i].m);
        CHECK("X width back", cpu.xf, cases[i].xf);
        CHECK("X back", cpu.x, cases[i].xf ? 0x0034 : 0x1234);
        if (failures != before) printf("  in the case: %s\n", cases[i].what);
    }
    nmi_root = -1;
}

static void test_wai(void) {
    /* WAI wakes at this frame's IRQ when it is still to come. */
    fresh(500);
    clear_events();
    irq_mode = ACK;
    hw[0x4200] = 0x20;
    hw[0x4209] = 100;
    cpu.irq = 0;
    rt_wai(&cpu);
    CHECK("the IRQ ran", nevents, 1);
    CHECK("at its line", events[0].tick, 10458);
    CHECK("in the same frame", frames, 0);
    rt_wai(&cpu);
    CHECK("then the frame end", frames, 1);
    CHECK("at tick 0", tick_in_frame, 0);
    CHECK("no IRQ in the skip", nevents, 1);

    /* With I set the CPU wakes at the IRQ without a handler, and a second
       WAI with the line still asserted ends at once. */
    fresh(500);
    clear_events();
    hw[0x4200] = 0x20;
    hw[0x4209] = 100;
    rt_wai(&cpu);
    CHECK("woken at the line", tick_in_frame, 10458);
    CHECK("without a handler", nevents, 0);
    rt_wai(&cpu);
    CHECK("at once", tick_in_frame, 10459);

    /* Without an IRQ to come, the frame ends and its NMI comes. */
    fresh(123);
    clear_events();
    hw[0x4200] = 0x80;
    rt_wai(&cpu);
    CHECK("the NMI", nevents ? events[0].what : 0, 'N');
    CHECK("at the frame end", events[0].tick, 0);
    CHECK("one frame", frames, 1);
    CHECK("one block counted", blocks > 0, 1);
}

/* ---- wait loops ---- */

/* A wait loop as the generated code runs it: a block that ticks, reads the
   register and, until the value under the mask is the one waited for,
   branches back to its start, through rt_wait when `skip` is set. */
static void wait_turns(uint32_t addr, int bytes, uint16_t mask, uint16_t until, int skip) {
    for (;;) {
        uint16_t v;
        rt_tick(&cpu);
        v = bytes == 1 ? bus_read8(addr) : bus_read16(addr);
        if ((v & mask) == until) return;
        if (skip) rt_wait(&cpu, addr, bytes);
    }
}

/* What the machine shows after a wait: the clock, the counts and the
   SPC700's state. */
typedef struct WaitEnd {
    uint32_t tick, frames, nmis, irqs, reads, reads2;
    uint64_t blocks;
    uint16_t spc_pc;
    int64_t spc_budget;
    uint8_t spc_a, spc_x;
    int events;
} WaitEnd;

static WaitEnd wait_case(int row, uint32_t addr, int bytes, uint16_t mask, uint16_t until, int skip) {
    WaitEnd e;
    uint32_t off = addr & 0xFFFF;
    fresh(row == 4 ? 0 : 5000);
    clear_events();
    irq_mode = ACK;
    blocks = 0;
    spc_reset();
    if (row == 2) hw[0x4200] = 0x80; /* the frame end's NMI on the way */
    if (row == 3) {                  /* an IRQ at line 100 on the way */
        hw[0x4200] = 0x20;
        hw[0x4209] = 100;
        cpu.irq = 0;
    }
    wait_turns(addr, bytes, mask, until, skip);
    spc_sync();
    e.tick = tick_in_frame;
    e.frames = frames;
    e.nmis = nmis;
    e.irqs = irqs;
    e.reads = hw_reads[off];
    e.reads2 = hw_reads[off + 1];
    e.blocks = blocks;
    e.spc_pc = spc_pc;
    e.spc_budget = spc_budget;
    e.spc_a = spc_a;
    e.spc_x = spc_x;
    e.events = nevents;
    return e;
}

static void test_wait_loops(void) {
    /* Each wait run turn by turn and through rt_wait ends alike: at the same
       tick, with the same blocks, reads, interrupts and SPC700. */
    static const struct {
        const char *what;
        int row;
        uint32_t addr;
        int bytes;
        uint16_t mask, until;
    } rows[] = {
        {"$4212 blank start", 0, 0x004212, 1, 0x80, 0x80},
        {"$4212 blank end", 4, 0x804212, 1, 0x80, 0x00},
        {"$4212 past each horizontal blank", 0, 0x004212, 1, 0xC0, 0x80},
        {"$4212 auto read done, 16 bits", 4, 0x004212, 2, 0x0001, 0x0000},
        {"$4210 NMI flag", 0, 0x004210, 1, 0x80, 0x80},
        {"$4210 NMI flag past an NMI", 2, 0x004210, 1, 0x80, 0x80},
        {"$4210 past an IRQ, 16 bits", 3, 0x004210, 2, 0x0080, 0x0080},
        {"$2140 the boot program's AA", 0, 0x002140, 1, 0xFF, 0xAA},
        {"$2140 AA BB, 16 bits", 0, 0x002140, 2, 0xFFFF, 0xBBAA},
        {"a WRAM byte is not waited on", 0, 0x7E4212, 1, 0x80, 0x00},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        WaitEnd a = wait_case(rows[i].row, rows[i].addr, rows[i].bytes, rows[i].mask, rows[i].until, 0);
        WaitEnd b = wait_case(rows[i].row, rows[i].addr, rows[i].bytes, rows[i].mask, rows[i].until, 1);
        printf("%s\n", rows[i].what);
        CHECK("a wait of many turns", a.reads > 100 || rows[i].addr == 0x7E4212, 1);
        CHECK("the wait's tick", b.tick, a.tick);
        CHECK("its frames", b.frames, a.frames);
        CHECK("its interrupts", b.nmis * 100 + b.irqs * 10 + (unsigned)b.events,
              a.nmis * 100 + a.irqs * 10 + (unsigned)a.events);
        CHECK("its reads", b.reads, a.reads);
        CHECK("its reads of the second byte", b.reads2, a.reads2);
        CHECK("its blocks", b.blocks, a.blocks);
        CHECK("the SPC700's PC", b.spc_pc, a.spc_pc);
        CHECK("the SPC700's credit", b.spc_budget, a.spc_budget);
        CHECK("the SPC700's A and X", b.spc_a << 8 | b.spc_x, a.spc_a << 8 | a.spc_x);
    }
}

static void test_contexts(void) {
    /* A handler that swaps the stack and RTIs over a frame it built starts
       a context there; an RTI at the S of the first handler's frame comes
       back, and the first context finishes its handler. */
    uint32_t switches = ctx_switches;
    fresh(19999);
    clear_events();
    ctx_init_main(); /* as run_rom does: on Windows the thread becomes a fibre */
    ctxs[0].used = 1;
    hw[0x4200] = 0x80;
    nmi_mode = SWAP;
    cpu.xf = 0;
    cpu.x = 0x4321;
    rt_poll(&cpu);
    CHECK("NMI, then the task", nevents, 2);
    CHECK("the task", events[1].what, 'T');
    CHECK("started with the frame's P", events[1].xf, 1);
    CHECK("two switches", ctx_switches - switches, 2);
    CHECK("back in context 0", cur_ctx, 0);
    CHECK("a second context", ctxs[1].used, 1);
    CHECK("the stack is back", cpu.s, 0x1FFF);
    CHECK("X is back", cpu.x, 0x4321);
    CHECK("no handler left", ctxs[0].depth | in_nmi, 0);
}

int main(int argc, char **argv) {
    (void)run_rom;
    if (argc != 2) {
        printf("usage: core_test <work dir>\n");
        return 2;
    }
    test_memory_map();
    test_sram();
    test_load_rom(argv[1]);
    test_math();
    test_status();
    test_joypads();
    test_auto_read();
    test_wram_port();
    test_game_api();
    test_dma();
    test_irq_timing();
    test_nmi_and_irq();
    test_long_nmi();
    test_interrupt_registers();
    test_handler_widths();
    test_wai();
    test_wait_loops();
    test_contexts();
    return check_result();
}
