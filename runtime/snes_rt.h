/* snes_rt.h: what the generated C of a game, the game's own hook C and the
   runtime share. The generated code reaches the machine only through the Cpu
   record, the two bus functions and the hooks declared here; everything else
   it needs (flag arithmetic, the stack, wider bus accesses, block moves) is a
   static inline helper below, so a runtime provides only bus_read8,
   bus_write8 and the hooks.

   Build macros:
     SNES_RT_TICK    rt_tick(c) moves the frame clock on (see below); without
                     it rt_tick and rt_wait cost nothing.
     SNES_RT_CHECKS  rt_check_flags compares M and X with what the recompiler
                     assumed and calls rt_flag_mismatch on a difference; the
                     runtime also says, once per interrupt handler, where
                     the game enters it with other widths than it was read
                     with.
     SNES_RT_TRACE   rt_check_flags stores each block's start in rt_block.
     SNES_RT_THREAD_CONTEXTS  the runtime's execution contexts are threads
                     that hand the run over to each other (always on
                     Android), not coroutines; snes_rt_ctx_release is then
                     the host's call on the thread that hands over.

   Calls and jumps between generated functions: a JSR or JSL is
   rt_call(c, f), and a jump into another function is RT_JUMP(c, f), which
   runs in constant native stack on every compiler (see below).

   Two known limits of the model: the stack is not confined to page 1 in
   emulation mode, and the direct page is not wrapped at 8 bits in emulation
   mode. */
#ifndef SNES_RT_H
#define SNES_RT_H

#if defined(__ANDROID__) && !defined(SNES_RT_THREAD_CONTEXTS)
#define SNES_RT_THREAD_CONTEXTS
#endif

/* Some ROMs hold a routine that calls itself on every path (recursion
   without end): its C does the same and ends in a native stack overflow
   when run. That is the game's code, not a fault for the compiler to refuse
   the build over. */
#if defined(__clang__)
#pragma clang diagnostic ignored "-Winfinite-recursion"
#elif defined(__GNUC__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Winfinite-recursion"
#elif defined(_MSC_VER)
#pragma warning(disable : 4717)
#endif

#include <stddef.h>
#include <stdint.h>

/* The 65816 state. There is no program counter: a position in the program
   is a position in the generated C. Save states copy the record whole. */
typedef struct Cpu {
    uint16_t a;   /* C; with 8-bit M the low byte is A, the high byte B is kept */
    uint16_t x;   /* with 8-bit index registers the high byte is 0 */
    uint16_t y;
    uint16_t s;   /* stack pointer, in bank 0 */
    uint16_t d;   /* direct page */
    uint8_t db;   /* data bank */
    uint8_t c, z, v, n, dec, irq; /* flags, 0 or 1 */
    uint8_t e;    /* emulation mode */
    uint8_t m;    /* 1: 8-bit accumulator and memory */
    uint8_t xf;   /* 1: 8-bit index registers */
    uint32_t ret; /* the address the last RTS or RTL pulled, or RT_NO_RET */
} Cpu;

/* No 16-bit return address takes this value. */
#define RT_NO_RET 0xFFFFFFFFu

/* One option of the game's profile, as the generated snes_entry.c carries it. */
typedef struct GameOptDef {
    const char *key;
    const char *label;        /* shown in the player's menu */
    int n;                    /* number of names */
    const char *const *names;
    int def;                  /* index of the default name */
} GameOptDef;

extern const GameOptDef snes_game_opts[];
extern const int snes_game_opt_count;
/* The SPC700 RAM address of the byte whose bits name the voices that play
   sound effects, or -1 (the profile's [audio] sfx_voice_mask). */
extern const int snes_game_sfx_voice_mask;

/* ---- provided by the runtime ---- */

uint8_t bus_read8(uint32_t addr);
void bus_write8(uint32_t addr, uint8_t value);

void rt_poll(Cpu *c);                                      /* one tick of the frame clock */
void rt_unresolved(Cpu *c, uint32_t site, uint32_t target); /* unknown indirect target */
void rt_flag_mismatch(Cpu *c, uint32_t addr);              /* widths other than assumed */
void rt_unsupported(Cpu *c, uint32_t entry);               /* body of an untranslated function */
void rt_wai(Cpu *c);
void rt_rti(Cpu *c);            /* the generated code returns right after it */
void rt_lost_return(Cpu *c);    /* a return that no active call expects */
void rt_stp(Cpu *c);
void rt_brk(Cpu *c);
void rt_cop(Cpu *c);
void rt_wdm(Cpu *c);
void rt_resume(Cpu *c);         /* the main loop's point for save states */

/* The start of the block entered last (set with SNES_RT_TRACE). */
extern uint32_t rt_block;

/* The function that a jump in the trampoline form (RT_JUMP below) asks to
   run next; null when no jump is pending. */
extern void (*rt_next)(Cpu *c);

/* ---- game API, for the game's hook C ---- */

uint16_t joy1_state(void);
int input_label(uint16_t mask, char *out, size_t n);
void ppu_sprite_xoff(int i, int dx);
void ppu_sprite_xoff_clear(void);
int ppu_wide(void);
void ppu_wide_blank(int left, int right);
void ppu_wide_blank_clear(void);
uint16_t ppu_vram_read16(uint16_t word);
void ppu_vram_write16(uint16_t word, uint16_t value);
void snes_set_window_icon(const unsigned *argb, int w, int h);
int game_opt(const char *key, int def);
int rom_overlay(uint32_t addr, const uint8_t *data, size_t n);
const char *rom_dir(void);
const char *game_dir(void);

/* WRAM by its 17-bit offset (7E:0000-7F:FFFF). */
static inline uint8_t wram_read8(uint32_t off) {
    return bus_read8(0x7E0000u + (off & 0x1FFFFu));
}
static inline void wram_write8(uint32_t off, uint8_t v) {
    bus_write8(0x7E0000u + (off & 0x1FFFFu), v);
}

/* ---- module registration ---- */

void snes_rt_module_init(void); /* generated in snes_entry.c */
void snes_rt_register_entry(int (*fn)(Cpu *c, uint32_t addr));
/* fn(addr): the widths the root at addr was read with, as P's M and X bits,
   or -1 (the generated snes_root_widths). */
void snes_rt_register_widths(int (*fn)(uint32_t addr));
void snes_rt_register_options(const GameOptDef *opts, int n);
void snes_rt_register_audio(int sfx_mask_addr);

#ifdef SNES_RT_THREAD_CONTEXTS
/* Null, or the host's call that the thread running the game makes before
   it hands the run to another context's thread. */
extern void (*snes_rt_ctx_release)(void);
#endif

/* ---- block prologue ---- */

/* The tick of the frame clock within its frame, and the tick at which the
   clock next has work (the frame's end, the IRQ's line, or at once while an
   interrupt is pending): a block pays one compare, rt_clock_work the rest.
   rt_poll is a whole tick: the move and the work. */
extern uint32_t rt_clock, rt_clock_due;
void rt_clock_work(Cpu *c);

#ifdef SNES_RT_TICK
#define rt_tick(c)                                           \
    do {                                                     \
        if (++rt_clock >= rt_clock_due) rt_clock_work(c);    \
    } while (0)
/* The turn back of a wait loop, a block that only reads the register at
   addr (bytes 1 or 2) and branches back to its start on what it read: the
   turns that would read the same value, up to the clock's next work, are
   counted (ticks, blocks, reads) without being run. */
void rt_wait(Cpu *c, uint32_t addr, int bytes);
#else
#define rt_tick(c) ((void)(c))
#define rt_wait(c, addr, bytes) ((void)(c))
#endif

/* m and x: 1 for 8-bit, 0 for 16-bit, 2 for not checked. */
#if defined(SNES_RT_CHECKS) || defined(SNES_RT_TRACE)
static inline void rt_check_flags(Cpu *c, uint32_t addr, int m, int x) {
#ifdef SNES_RT_TRACE
    rt_block = addr;
#endif
#ifdef SNES_RT_CHECKS
    if ((m != 2 && c->m != m) || (x != 2 && c->xf != x)) rt_flag_mismatch(c, addr);
#else
    (void)c;
    (void)m;
    (void)x;
#endif
}
#else
#define rt_check_flags(c, addr, m, x) ((void)(c))
#endif

/* ---- calls and jumps between generated functions ----

   A jump into another function must not grow the native stack: a game's
   main loop may jump from function to function for as long as it runs.
   Where the compiler guarantees a tail call (clang's musttail), RT_JUMP is
   that tail call. Elsewhere (gcc, which keeps a plain tail call as a call
   at -O1, clang without musttail, TinyCC, Visual C++) it leaves the target
   in rt_next and returns, and the nearest call (rt_call, or the runtime's
   entry into the generated code) runs it at its own depth. A call therefore
   comes back only when its callee and every function that the callee
   jumped into have returned. The game's hook C calls a generated function
   with rt_call as well. */

/* Runs the pending jumps, one after the other at this depth. */
static inline void rt_run_jumps(Cpu *c) {
    while (rt_next) {
        void (*f)(Cpu *) = rt_next;
        rt_next = 0;
        f(c);
    }
}

#define rt_call(c, f) ((f)(c), rt_next ? rt_run_jumps(c) : (void)0)

#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(musttail)
#define RT_MUSTTAIL 1
#endif
#endif

#ifdef RT_MUSTTAIL
/* A void function returning a void call is an extension that musttail needs. */
#define RT_JUMP(c, f)                                  \
    _Pragma("clang diagnostic push")                   \
    _Pragma("clang diagnostic ignored \"-Wpedantic\"") \
    __attribute__((musttail)) return (f)(c);           \
    _Pragma("clang diagnostic pop")
#else
#define RT_JUMP(c, f)      \
    do {                   \
        (void)(c);         \
        rt_next = (f);     \
        return;            \
    } while (0)
#endif

/* ---- bus access by size: little endian, low byte first ---- */

/* The second byte carries into the next bank. */
static inline uint16_t bus_read16(uint32_t a) {
    uint8_t lo = bus_read8(a & 0xFFFFFFu);
    uint8_t hi = bus_read8((a + 1) & 0xFFFFFFu);
    return (uint16_t)(lo | hi << 8);
}
static inline void bus_write16(uint32_t a, uint16_t v) {
    bus_write8(a & 0xFFFFFFu, (uint8_t)v);
    bus_write8((a + 1) & 0xFFFFFFu, (uint8_t)(v >> 8));
}

/* Direct page and stack: both bytes stay in bank 0. */
static inline uint16_t bus_read16_b0(uint32_t a) {
    uint8_t lo = bus_read8(a & 0xFFFFu);
    uint8_t hi = bus_read8((a + 1) & 0xFFFFu);
    return (uint16_t)(lo | hi << 8);
}
static inline void bus_write16_b0(uint32_t a, uint16_t v) {
    bus_write8(a & 0xFFFFu, (uint8_t)v);
    bus_write8((a + 1) & 0xFFFFu, (uint8_t)(v >> 8));
}

/* A long pointer in bank 0. */
static inline uint32_t bus_read24_b0(uint32_t a) {
    uint32_t lo = bus_read8(a & 0xFFFFu);
    uint32_t mid = bus_read8((a + 1) & 0xFFFFu);
    uint32_t hi = bus_read8((a + 2) & 0xFFFFu);
    return lo | mid << 8 | hi << 16;
}

/* ---- flags ---- */

static inline void rt_nz8(Cpu *c, uint8_t v) {
    c->z = v == 0;
    c->n = (uint8_t)(v >> 7);
}
static inline void rt_nz16(Cpu *c, uint16_t v) {
    c->z = v == 0;
    c->n = (uint8_t)(v >> 15);
}

static inline uint8_t rt_get_p(const Cpu *c) {
    return (uint8_t)(c->n << 7 | c->v << 6 | c->m << 5 | c->xf << 4 | c->dec << 3 | c->irq << 2 |
                     c->z << 1 | c->c);
}

/* In emulation mode bits 5 and 4 leave M and X as they are. */
static inline void rt_set_p(Cpu *c, uint8_t p) {
    c->n = (uint8_t)(p >> 7 & 1);
    c->v = (uint8_t)(p >> 6 & 1);
    c->dec = (uint8_t)(p >> 3 & 1);
    c->irq = (uint8_t)(p >> 2 & 1);
    c->z = (uint8_t)(p >> 1 & 1);
    c->c = (uint8_t)(p & 1);
    if (!c->e) {
        c->m = (uint8_t)(p >> 5 & 1);
        c->xf = (uint8_t)(p >> 4 & 1);
    }
    if (c->xf) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
}

/* REP and SEP: rt_set_p of P with the mask's bits cleared (to 0) or set
   (to 1), written flag by flag so that the constant mask of each site leaves
   only its own stores. */
static inline void rt_mask_p(Cpu *c, uint8_t mask, uint8_t to) {
    if (mask & 0x80) c->n = to;
    if (mask & 0x40) c->v = to;
    if (mask & 0x08) c->dec = to;
    if (mask & 0x04) c->irq = to;
    if (mask & 0x02) c->z = to;
    if (mask & 0x01) c->c = to;
    if (mask & 0x30 && !c->e) {
        if (mask & 0x20) c->m = to;
        if (mask & 0x10) c->xf = to;
    }
    if (c->xf) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
}
static inline void rt_rep(Cpu *c, uint8_t mask) {
    rt_mask_p(c, mask, 0);
}
static inline void rt_sep(Cpu *c, uint8_t mask) {
    rt_mask_p(c, mask, 1);
}

/* Into emulation mode M and X become 8-bit and S moves to page 1; out of it
   nothing else changes until a REP. */
static inline void rt_xce(Cpu *c) {
    uint8_t t = c->c;
    c->c = c->e;
    c->e = t;
    if (c->e) {
        c->m = 1;
        c->xf = 1;
        c->x &= 0xFF;
        c->y &= 0xFF;
        c->s = (uint16_t)(0x100 | (c->s & 0xFF));
    }
}

/* ---- stack, in bank 0 in both modes ---- */

static inline void rt_push8(Cpu *c, uint8_t v) {
    bus_write8(c->s, v);
    c->s = (uint16_t)(c->s - 1);
}
static inline void rt_push16(Cpu *c, uint16_t v) {
    rt_push8(c, (uint8_t)(v >> 8));
    rt_push8(c, (uint8_t)v);
}
static inline uint8_t rt_pull8(Cpu *c) {
    c->s = (uint16_t)(c->s + 1);
    return bus_read8(c->s);
}
static inline uint16_t rt_pull16(Cpu *c) {
    uint8_t lo = rt_pull8(c);
    uint8_t hi = rt_pull8(c);
    return (uint16_t)(lo | hi << 8);
}

/* ---- calls and returns of the generated code ----

   Each call and return site is one call of these, kept out of line by the
   compilers that would copy them into every site: the generated files hold
   thousands of sites, and the copies were much of what a first build spent
   compiling. Each file that calls them keeps its own copy (elsewhere they
   are inline, which every compiler leaves out where nothing calls them). */
#if defined(__GNUC__) && !defined(__TINYC__)
#define RT_OUTLINE static __attribute__((noinline, unused))
#else
#define RT_OUTLINE static inline
#endif

/* JSR and JSL: push the return address (JSL the bank first), run f and the
   jumps it left, and tell whether the return missed this call (S moved, or
   another address was pulled): the caller then returns as well. */
RT_OUTLINE int rt_jsr(Cpu *c, void (*f)(Cpu *c), uint16_t ret) {
    uint16_t s0 = c->s;
    rt_push16(c, ret);
    rt_call(c, f);
    return c->s != s0 || c->ret != ret;
}
RT_OUTLINE int rt_jsl(Cpu *c, void (*f)(Cpu *c), uint8_t bank, uint16_t ret) {
    uint16_t s0 = c->s;
    rt_push8(c, bank);
    rt_push16(c, ret);
    rt_call(c, f);
    return c->s != s0 || c->ret != ret;
}

/* RTS and RTL: pull the return address into ret (RTL drops the bank); the
   generated code returns right after. */
RT_OUTLINE void rt_rts(Cpu *c) {
    c->ret = rt_pull16(c);
}
RT_OUTLINE void rt_rtl(Cpu *c) {
    c->ret = rt_pull16(c);
    (void)rt_pull8(c);
}

/* The frame of an interrupt: P, the return address and, in native mode, the
   program bank. Used by the runtime's rt_rti. */
static inline void rt_rti_pop(Cpu *c) {
    rt_set_p(c, rt_pull8(c));
    (void)rt_pull16(c);
    if (!c->e) (void)rt_pull8(c);
    c->ret = RT_NO_RET;
}

/* ---- loads and logic ---- */

static inline void rt_lda8(Cpu *c, uint8_t v) {
    c->a = (uint16_t)((c->a & 0xFF00) | v);
    rt_nz8(c, v);
}
static inline void rt_lda16(Cpu *c, uint16_t v) {
    c->a = v;
    rt_nz16(c, v);
}
static inline void rt_ldx8(Cpu *c, uint8_t v) {
    c->x = v;
    rt_nz8(c, v);
}
static inline void rt_ldx16(Cpu *c, uint16_t v) {
    c->x = v;
    rt_nz16(c, v);
}
static inline void rt_ldy8(Cpu *c, uint8_t v) {
    c->y = v;
    rt_nz8(c, v);
}
static inline void rt_ldy16(Cpu *c, uint16_t v) {
    c->y = v;
    rt_nz16(c, v);
}

static inline void rt_and8(Cpu *c, uint8_t v) { rt_lda8(c, (uint8_t)(c->a & v)); }
static inline void rt_and16(Cpu *c, uint16_t v) { rt_lda16(c, (uint16_t)(c->a & v)); }
static inline void rt_ora8(Cpu *c, uint8_t v) { rt_lda8(c, (uint8_t)(c->a | v)); }
static inline void rt_ora16(Cpu *c, uint16_t v) { rt_lda16(c, (uint16_t)(c->a | v)); }
static inline void rt_eor8(Cpu *c, uint8_t v) { rt_lda8(c, (uint8_t)(c->a ^ v)); }
static inline void rt_eor16(Cpu *c, uint16_t v) { rt_lda16(c, (uint16_t)(c->a ^ v)); }

/* ---- BIT and compares ---- */

/* On memory n and v come from the operand, not from the result. */
static inline void rt_bit8(Cpu *c, uint8_t v) {
    c->z = (c->a & v & 0xFF) == 0;
    c->n = (uint8_t)(v >> 7 & 1);
    c->v = (uint8_t)(v >> 6 & 1);
}
static inline void rt_bit16(Cpu *c, uint16_t v) {
    c->z = (c->a & v) == 0;
    c->n = (uint8_t)(v >> 15 & 1);
    c->v = (uint8_t)(v >> 14 & 1);
}
/* BIT #imm sets only z. */
static inline void rt_bit_imm8(Cpu *c, uint8_t v) { c->z = ((c->a & 0xFF) & v) == 0; }
static inline void rt_bit_imm16(Cpu *c, uint16_t v) { c->z = (c->a & v) == 0; }

/* CMP, CPX and CPY, the register passed in. */
static inline void rt_cmp8(Cpu *c, uint8_t reg, uint8_t v) {
    c->c = reg >= v;
    rt_nz8(c, (uint8_t)(reg - v));
}
static inline void rt_cmp16(Cpu *c, uint16_t reg, uint16_t v) {
    c->c = reg >= v;
    rt_nz16(c, (uint16_t)(reg - v));
}

/* ---- ADC and SBC, binary or decimal by the D flag; bits is 8 or 16 ---- */

/* Decimal mode: each nibble below the top is adjusted on its
   own, and the overflow flag is taken before the top nibble's adjustment,
   as the 65816 does. */
static inline uint16_t rt_adc_decimal(Cpu *c, uint16_t a, uint16_t v, int bits) {
    uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    uint32_t sign = bits == 8 ? 0x80u : 0x8000u;
    int top = bits / 4 - 1;
    uint32_t carry = c->c;
    uint32_t t, r = 0;
    int i;
    for (i = 0; i < top; i++) {
        t = ((uint32_t)a >> (4 * i) & 0xF) + ((uint32_t)v >> (4 * i) & 0xF) + carry;
        if (t > 9) t += 6;
        carry = t > 0xF;
        r |= (t & 0xF) << (4 * i);
    }
    t = ((uint32_t)a >> (4 * top) & 0xF) + ((uint32_t)v >> (4 * top) & 0xF) + carry;
    r |= t << (4 * top);
    c->v = (~((uint32_t)a ^ v) & ((uint32_t)a ^ r) & sign) != 0;
    if (t > 9) r += 6u << (4 * top);
    c->c = r > mask;
    return (uint16_t)(r & mask);
}

/* The subtraction adds the inverted operand; decimal nibbles that did not
   carry are adjusted down. */
static inline uint16_t rt_sbc_decimal(Cpu *c, uint16_t a, uint16_t v, int bits) {
    int32_t mask = bits == 8 ? 0xFF : 0xFFFF;
    int32_t sign = bits == 8 ? 0x80 : 0x8000;
    int32_t w = ~(int32_t)v & mask;
    int top = bits / 4 - 1;
    int32_t carry = c->c;
    int32_t t, r = 0;
    int i;
    for (i = 0; i < top; i++) {
        t = ((int32_t)a >> (4 * i) & 0xF) + (w >> (4 * i) & 0xF) + carry;
        if (t <= 0xF) t -= 6;
        carry = t > 0xF;
        r |= (t & 0xF) << (4 * i);
    }
    t = ((int32_t)a >> (4 * top) & 0xF) + (w >> (4 * top) & 0xF) + carry;
    r |= t << (4 * top);
    c->v = (~((int32_t)a ^ w) & ((int32_t)a ^ r) & sign) != 0;
    if (r <= mask) r -= 6 << (4 * top);
    c->c = r > mask;
    return (uint16_t)(r & mask);
}

/* a + w + carry cut to the width; sets c and v. Binary SBC is this with the
   operand's bits inverted. */
static inline uint16_t rt_add_binary(Cpu *c, uint32_t a, uint32_t w, int bits) {
    uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    uint32_t sign = bits == 8 ? 0x80u : 0x8000u;
    uint32_t r = a + w + c->c;
    c->v = (~(a ^ w) & (a ^ r) & sign) != 0;
    c->c = r > mask;
    return (uint16_t)(r & mask);
}

/* a + v + carry (a - v - borrow) cut to the width; sets c and v. */
static inline uint16_t rt_adc_core(Cpu *c, uint16_t a, uint16_t v, int bits) {
    if (c->dec) return rt_adc_decimal(c, a, v, bits);
    return rt_add_binary(c, a, v, bits);
}
static inline uint16_t rt_sbc_core(Cpu *c, uint16_t a, uint16_t v, int bits) {
    if (c->dec) return rt_sbc_decimal(c, a, v, bits);
    return rt_add_binary(c, a, ~(uint32_t)v & (bits == 8 ? 0xFFu : 0xFFFFu), bits);
}

static inline void rt_adc8(Cpu *c, uint8_t v) { rt_lda8(c, (uint8_t)rt_adc_core(c, c->a & 0xFF, v, 8)); }
static inline void rt_adc16(Cpu *c, uint16_t v) { rt_lda16(c, rt_adc_core(c, c->a, v, 16)); }
static inline void rt_sbc8(Cpu *c, uint8_t v) { rt_lda8(c, (uint8_t)rt_sbc_core(c, c->a & 0xFF, v, 8)); }
static inline void rt_sbc16(Cpu *c, uint16_t v) { rt_lda16(c, rt_sbc_core(c, c->a, v, 16)); }

/* ---- read-modify-write: take the old value, set flags, return the new ---- */

#define RT_RMW(W, T, BITS)                                                \
    static inline T rt_asl##W(Cpu *c, T v) {                              \
        c->c = (uint8_t)(v >> (BITS - 1) & 1);                            \
        v = (T)(v << 1);                                                  \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_lsr##W(Cpu *c, T v) {                              \
        c->c = (uint8_t)(v & 1);                                          \
        v = (T)(v >> 1);                                                  \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_rol##W(Cpu *c, T v) {                              \
        uint8_t out = (uint8_t)(v >> (BITS - 1) & 1);                     \
        v = (T)(v << 1 | c->c);                                           \
        c->c = out;                                                       \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_ror##W(Cpu *c, T v) {                              \
        uint8_t out = (uint8_t)(v & 1);                                   \
        v = (T)(v >> 1 | (uint32_t)c->c << (BITS - 1));                   \
        c->c = out;                                                       \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_inc##W(Cpu *c, T v) {                              \
        v = (T)(v + 1);                                                   \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_dec##W(Cpu *c, T v) {                              \
        v = (T)(v - 1);                                                   \
        rt_nz##W(c, v);                                                   \
        return v;                                                         \
    }                                                                     \
    static inline T rt_tsb##W(Cpu *c, T v) {                              \
        T a = (T)c->a;                                                    \
        c->z = (a & v) == 0;                                              \
        return (T)(v | a);                                                \
    }                                                                     \
    static inline T rt_trb##W(Cpu *c, T v) {                              \
        T a = (T)c->a;                                                    \
        c->z = (a & v) == 0;                                              \
        return (T)(v & ~a);                                               \
    }

RT_RMW(8, uint8_t, 8)
RT_RMW(16, uint16_t, 16)

/* ---- block moves ---- */

/* MVN (dir 1) and MVP (dir -1): A + 1 bytes from src:X to dst:Y in one call,
   until A wraps to 0xFFFF. The clock counts blocks, and one move may copy
   64 KiB: each whole 256 bytes moved cost a tick after the move, or a loop
   of long moves would take hours to reach a frame limit. */
static inline void rt_block_move(Cpu *c, uint8_t dst, uint8_t src, int dir) {
    uint16_t mask = c->xf ? 0xFF : 0xFFFF;
    uint32_t ticks = ((uint32_t)c->a + 1) >> 8;
    c->db = dst;
    do {
        uint8_t b = bus_read8((uint32_t)src << 16 | c->x);
        bus_write8((uint32_t)dst << 16 | c->y, b);
        c->x = (uint16_t)((c->x + dir) & mask);
        c->y = (uint16_t)((c->y + dir) & mask);
        c->a = (uint16_t)(c->a - 1);
    } while (c->a != 0xFFFF);
    for (; ticks > 0; ticks--) rt_tick(c);
}

#endif
