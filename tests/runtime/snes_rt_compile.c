/* Uses every name of snes_rt.h once, so that each compiler checks every
   helper's body under the macro setting it is given. Compiled only. */
#include "snes_rt.h"

/* The entry predicate handed to snes_rt_register_entry below; it answers nonzero for address 0
   alone, which is enough to give the registration a real function of the expected type. */
static int entry(Cpu *c, uint32_t addr) {
    (void)c;
    return addr == 0;
}

void use_all(Cpu *c);
void callee(Cpu *c);
/* Declared ahead so use_all can name body in RT_JUMP before its static definition further down. */
static void body(Cpu *c);
void use_all(Cpu *c) {
    uint32_t ea;
    uint16_t v;
    char label[16];

    rt_tick(c);
    rt_check_flags(c, 0x008000, 1, 2);
    rt_resume(c);
    /* Each value read is written straight back, so every read helper's result is used and every
       write helper gets a typed argument. */
    v = bus_read16(0x7E0000);
    bus_write16(0x7E0000, v);
    /* The casts cut the direct-page and stack sums to the 16 bits that the _b0 helpers take. */
    v = bus_read16_b0((uint16_t)(c->d + 0x10));
    bus_write16_b0((uint16_t)(c->s + 0x05), v);
    ea = bus_read24_b0(0x0010);
    bus_write8(ea, bus_read8(ea));
    rt_nz8(c, (uint8_t)c->a);
    rt_nz16(c, c->a);
    rt_set_p(c, rt_get_p(c));
    rt_rep(c, 0x30);
    rt_sep(c, 0x20);
    rt_xce(c);
    rt_push8(c, rt_pull8(c));
    rt_push16(c, rt_pull16(c));
    rt_rti_pop(c);
    rt_lda8(c, 0x01);
    rt_lda16(c, 0x0001);
    rt_ldx8(c, 0x01);
    rt_ldx16(c, 0x0001);
    rt_ldy8(c, 0x01);
    rt_ldy16(c, 0x0001);
    rt_and8(c, 0x0F);
    rt_and16(c, 0x0F0F);
    rt_ora8(c, 0x0F);
    rt_ora16(c, 0x0F0F);
    rt_eor8(c, 0x0F);
    rt_eor16(c, 0x0F0F);
    rt_bit8(c, 0x80);
    rt_bit16(c, 0x8000);
    rt_bit_imm8(c, 0x80);
    rt_bit_imm16(c, 0x8000);
    rt_cmp8(c, (uint8_t)c->a, 0x10);
    rt_cmp16(c, c->x, 0x0010);
    rt_adc8(c, 0x01);
    rt_adc16(c, 0x0001);
    rt_sbc8(c, 0x01);
    rt_sbc16(c, 0x0001);
    /* The 8-bit shift and count helpers yield only a byte, so the mask keeps A's high byte while
       the low byte is replaced. */
    c->a = (uint16_t)((c->a & 0xFF00) | rt_asl8(c, (uint8_t)c->a));
    c->a = rt_asl16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_lsr8(c, (uint8_t)c->a));
    c->a = rt_lsr16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_rol8(c, (uint8_t)c->a));
    c->a = rt_rol16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_ror8(c, (uint8_t)c->a));
    c->a = rt_ror16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_inc8(c, (uint8_t)c->a));
    c->a = rt_inc16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_dec8(c, (uint8_t)c->a));
    c->a = rt_dec16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_tsb8(c, (uint8_t)c->a));
    c->a = rt_tsb16(c, c->a);
    c->a = (uint16_t)((c->a & 0xFF00) | rt_trb8(c, (uint8_t)c->a));
    c->a = rt_trb16(c, c->a);
    /* Called with both signs of the last argument so each branch of the helper's body is compiled. */
    rt_block_move(c, 0x7F, 0x7E, 1);
    rt_block_move(c, 0x7F, 0x7E, -1);
    rt_brk(c);
    rt_cop(c);
    rt_stp(c);
    rt_wai(c);
    rt_wait(c, 0x004212, 1);
    rt_wdm(c);
    rt_rti(c);
    rt_unresolved(c, 0x008000, 0);
    rt_unsupported(c, 0x008000);
    rt_lost_return(c);
    if (c->ret != RT_NO_RET) rt_flag_mismatch(c, 0x008000);

    wram_write8(0x10, wram_read8(0x10));
    (void)joy1_state();
    (void)input_label(0x0080, label, sizeof label);
    ppu_sprite_xoff(0, -8);
    ppu_sprite_xoff_clear();
    ppu_wide_blank(ppu_wide(), 0);
    ppu_wide_blank_clear();
    ppu_vram_write16(0, ppu_vram_read16(0));
    snes_set_window_icon(0, 0, 0);
    (void)game_opt("language", snes_game_opt_count > 0 ? snes_game_opts[0].def : 0);
    (void)rom_overlay(0x008000, 0, 0);
    (void)rom_dir();
    (void)game_dir();
    snes_rt_register_entry(entry);
    snes_rt_register_widths(0);
    snes_rt_register_options(snes_game_opts, snes_game_opt_count);
    snes_rt_register_audio(-1);
    snes_rt_module_init();
    rt_call(c, callee);
    rt_run_jumps(c);
    /* RT_JUMP stands here as a braced if body and below as each case's only statement with no
       break, so the macro must compile in both places. */
    if (c->z) {
        RT_JUMP(c, callee);
    }
    switch (c->a) {
    case 1: RT_JUMP(c, callee);
    case 2: RT_JUMP(c, body);
    default: RT_JUMP(c, callee);
    }
}

/* A jump's target that is static, as a hooked function's body is. */
static void body(Cpu *c) {
    rt_tick(c);
    RT_JUMP(c, callee);
}
