/* The C of game.s in the form the recompiler writes it: a function per
   entry, a block per label with its tick and width check, each
   instruction's C under its address and text; the reset, which the
   profile hooks, as its body and a wrapper. Kept by hand until the
   recompiler writes whole functions. */
#include "snes_funcs.h"

static void f_00_8000_body(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008000, 1, 1);
    // 00:8000 SEI
    c->irq = 1;
    // 00:8001 CLC
    c->c = 0;
    // 00:8002 XCE
    rt_xce(c);
    // 00:8003 REP #$30
    rt_rep(c, 0x30);
    // 00:8005 LDX #$1FFF
    rt_ldx16(c, 0x1FFF);
    // 00:8008 TXS
    c->s = c->e ? (uint16_t)(0x100 | (c->x & 0xFF)) : c->x;
    // 00:8009 SEP #$30
    rt_sep(c, 0x30);
    // 00:800B LDA $00
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x00)));
    // 00:800D ASL A
    c->a = (uint16_t)((c->a & 0xFF00) | rt_asl8(c, (uint8_t)c->a));
    // 00:800E TAX
    c->x = (uint8_t)c->a;
    rt_nz8(c, (uint8_t)c->x);
    // 00:800F JMP ($8080,X)
    {
        uint32_t t = (0x000000 | bus_read16(0x000000 | (uint16_t)(0x8080 + c->x)));
        switch (t) {
        case 0x008100: RT_JUMP(c, f_00_8100);
        case 0x008200: RT_JUMP(c, f_00_8200);
        case 0x008300: RT_JUMP(c, f_00_8300);
        case 0x008400: RT_JUMP(c, f_00_8400);
        case 0x008500: RT_JUMP(c, f_00_8500);
        case 0x008600: RT_JUMP(c, f_00_8600);
        case 0x008700: RT_JUMP(c, f_00_8700);
        case 0x008800: RT_JUMP(c, f_00_8800);
        case 0x008900: RT_JUMP(c, f_00_8900);
        case 0x008A00: RT_JUMP(c, f_00_8A00);
        case 0x008B00: RT_JUMP(c, f_00_8B00);
        case 0x008C00: RT_JUMP(c, f_00_8C00);
        case 0x008D00: RT_JUMP(c, f_00_8D00);
        case 0x008E00: RT_JUMP(c, f_00_8E00);
        case 0x008F00: RT_JUMP(c, f_00_8F00);
        case 0x009000: RT_JUMP(c, f_00_9000);
        case 0x009200: RT_JUMP(c, f_00_9200);
        case 0x009300: RT_JUMP(c, f_00_9300);
        case 0x009400: RT_JUMP(c, f_00_9400);
        case 0x009500: RT_JUMP(c, f_00_9500);
        case 0x009600: RT_JUMP(c, f_00_9600);
        case 0x009700: RT_JUMP(c, f_00_9700);
        default: rt_unresolved(c, 0x00800F, t); return;
        }
    }
}

void f_00_8000(Cpu *c) {
    hk_reset(c);
    RT_JUMP(c, f_00_8000_body);
}

void f_00_8100(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008100, 1, 1);
    // 00:8100 LDA #$80
    rt_lda8(c, 0x80);
    // 00:8102 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
L_00_8105:
    rt_tick(c);
    rt_check_flags(c, 0x008105, 1, 1);
    // 00:8105 WAI
    rt_wai(c);
    // 00:8106 BRA $008105
    goto L_00_8105;
}

void f_00_8200(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008200, 1, 1);
    // 00:8200 LDA $01
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x01)));
    // 00:8202 STA $4209
    bus_write8((((uint32_t)c->db << 16) | 0x4209), (uint8_t)c->a);
    // 00:8205 STZ $420A
    bus_write8((((uint32_t)c->db << 16) | 0x420A), 0);
    // 00:8208 LDA #$A1
    rt_lda8(c, 0xA1);
    // 00:820A STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
    // 00:820D REP #$20
    rt_rep(c, 0x20);
    // 00:820F CLI
    c->irq = 0;
L_00_8210:
    rt_tick(c);
    rt_check_flags(c, 0x008210, 0, 1);
    // 00:8210 INC $04
    {
        uint32_t ea = (uint16_t)(c->d + 0x04);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:8212 BRA $008210
    goto L_00_8210;
}

void f_00_8300(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008300, 1, 1);
    // 00:8300 STZ $2183
    bus_write8((((uint32_t)c->db << 16) | 0x2183), 0);
    // 00:8303 LDA #$01
    rt_lda8(c, 0x01);
    // 00:8305 STA $2182
    bus_write8((((uint32_t)c->db << 16) | 0x2182), (uint8_t)c->a);
    // 00:8308 STZ $2181
    bus_write8((((uint32_t)c->db << 16) | 0x2181), 0);
    // 00:830B REP #$20
    rt_rep(c, 0x20);
    // 00:830D LDA #$8000
    rt_lda16(c, 0x8000);
    // 00:8310 STA $4300
    bus_write16((((uint32_t)c->db << 16) | 0x4300), c->a);
    // 00:8313 LDA #$E000
    rt_lda16(c, 0xE000);
    // 00:8316 STA $4302
    bus_write16((((uint32_t)c->db << 16) | 0x4302), c->a);
    // 00:8319 LDA #$0010
    rt_lda16(c, 0x0010);
    // 00:831C STA $4305
    bus_write16((((uint32_t)c->db << 16) | 0x4305), c->a);
    // 00:831F LDA #$8008
    rt_lda16(c, 0x8008);
    // 00:8322 STA $4310
    bus_write16((((uint32_t)c->db << 16) | 0x4310), c->a);
    // 00:8325 LDA #$E010
    rt_lda16(c, 0xE010);
    // 00:8328 STA $4312
    bus_write16((((uint32_t)c->db << 16) | 0x4312), c->a);
    // 00:832B LDA #$0008
    rt_lda16(c, 0x0008);
    // 00:832E STA $4315
    bus_write16((((uint32_t)c->db << 16) | 0x4315), c->a);
    // 00:8331 SEP #$20
    rt_sep(c, 0x20);
    // 00:8333 STZ $4304
    bus_write8((((uint32_t)c->db << 16) | 0x4304), 0);
    // 00:8336 STZ $4314
    bus_write8((((uint32_t)c->db << 16) | 0x4314), 0);
    // 00:8339 LDA #$03
    rt_lda8(c, 0x03);
    // 00:833B STA $420B
    bus_write8((((uint32_t)c->db << 16) | 0x420B), (uint8_t)c->a);
    // 00:833E STZ $2181
    bus_write8((((uint32_t)c->db << 16) | 0x2181), 0);
    // 00:8341 LDA #$80
    rt_lda8(c, 0x80);
    // 00:8343 STA $4320
    bus_write8((((uint32_t)c->db << 16) | 0x4320), (uint8_t)c->a);
    // 00:8346 STA $4321
    bus_write8((((uint32_t)c->db << 16) | 0x4321), (uint8_t)c->a);
    // 00:8349 LDA #$7E
    rt_lda8(c, 0x7E);
    // 00:834B STA $4324
    bus_write8((((uint32_t)c->db << 16) | 0x4324), (uint8_t)c->a);
    // 00:834E REP #$20
    rt_rep(c, 0x20);
    // 00:8350 LDA #$0200
    rt_lda16(c, 0x0200);
    // 00:8353 STA $4322
    bus_write16((((uint32_t)c->db << 16) | 0x4322), c->a);
    // 00:8356 LDA #$0004
    rt_lda16(c, 0x0004);
    // 00:8359 STA $4325
    bus_write16((((uint32_t)c->db << 16) | 0x4325), c->a);
    // 00:835C SEP #$20
    rt_sep(c, 0x20);
    // 00:835E LDA #$04
    rt_lda8(c, 0x04);
    // 00:8360 STA $420B
    bus_write8((((uint32_t)c->db << 16) | 0x420B), (uint8_t)c->a);
    // 00:8363 LDA #$05
    rt_lda8(c, 0x05);
    // 00:8365 STA $420C
    bus_write8((((uint32_t)c->db << 16) | 0x420C), (uint8_t)c->a);
    // 00:8368 STP
    rt_stp(c);
    return;
    // 00:8369 SBC $FFFFFF,X
    rt_sbc8(c, bus_read8(((0xFFFFFF + c->x) & 0xFFFFFF)));
}

void f_00_8400(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008400, 1, 1);
    // 00:8400 STP
    rt_stp(c);
    return;
}

void f_00_8500(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008500, 1, 1);
    // 00:8500 BRK #$00
    rt_brk(c);
    return;
}

void f_00_8600(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008600, 1, 1);
    // 00:8600 COP #$00
    rt_cop(c);
    return;
}

void f_00_8700(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008700, 1, 1);
    // 00:8700 REP #$20
    rt_rep(c, 0x20);
    // 00:8702 LDA #$1234
    rt_lda16(c, 0x1234);
    // 00:8705 STA $10
    bus_write16_b0((uint16_t)(c->d + 0x10), c->a);
    // 00:8707 JMP ($0010)
    {
        uint32_t t = (0x000000 | bus_read16_b0(0x0010));
        switch (t) {
        default: rt_unresolved(c, 0x008707, t); return;
        }
    }
}

void f_00_8800(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008800, 1, 1);
    // 00:8800 LDA #$00
    rt_lda8(c, 0x00);
    // 00:8802 PHA
    rt_push8(c, (uint8_t)c->a);
    // 00:8803 PLP
    rt_set_p(c, rt_pull8(c));
    // 00:8804 BRA $008806
    goto L_00_8806;
L_00_8806:
    rt_tick(c);
    rt_check_flags(c, 0x008806, 1, 1);
    // 00:8806 LDA #$12
    rt_lda8(c, 0x12);
    // 00:8808 STP
    rt_stp(c);
    return;
}

void f_00_8900(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008900, 1, 1);
    // 00:8900 JSR $8980
    {
        uint16_t s0 = c->s;
        rt_push16(c, 0x8902);
        rt_call(c, f_00_8980);
        if (c->s != s0 || c->ret != 0x8902) return;
    }
    // 00:8903 STP
    rt_stp(c);
    return;
}

void f_00_8980(Cpu *c) {
    rt_unsupported(c, 0x008980);
}

void f_00_8A00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008A00, 1, 1);
    // 00:8A00 RTS
    c->ret = rt_pull16(c);
    return;
}

void f_00_8B00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008B00, 1, 1);
    // 00:8B00 NOP
    return;
}

void f_00_8C00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008C00, 1, 1);
    // 00:8C00 PHK
    rt_push8(c, 0x00);
    // 00:8C01 PEA $C000
    rt_push16(c, 0xC000);
    // 00:8C04 PHP
    rt_push8(c, rt_get_p(c));
    // 00:8C05 RTI
    rt_rti(c);
    return;
}

void f_00_8D00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008D00, 1, 1);
    // 00:8D00 PHK
    rt_push8(c, 0x00);
    // 00:8D01 PEA $8D80
    rt_push16(c, 0x8D80);
    // 00:8D04 PHP
    rt_push8(c, rt_get_p(c));
    // 00:8D05 RTI
    rt_rti(c);
    return;
}

void f_00_8D80(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008D80, 1, 1);
    // 00:8D80 NOP
    return;
}

void f_00_8E00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008E00, 1, 1);
    // 00:8E00 PHK
    rt_push8(c, 0x00);
    // 00:8E01 PEA $8E00
    rt_push16(c, 0x8E00);
    // 00:8E04 PHP
    rt_push8(c, rt_get_p(c));
    // 00:8E05 RTI
    rt_rti(c);
    return;
}

void f_00_8F00(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x008F00, 1, 1);
    // 00:8F00 LDA #$20
    rt_lda8(c, 0x20);
    // 00:8F02 STZ $4209
    bus_write8((((uint32_t)c->db << 16) | 0x4209), 0);
    // 00:8F05 STZ $420A
    bus_write8((((uint32_t)c->db << 16) | 0x420A), 0);
    // 00:8F08 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
    // 00:8F0B CLI
    c->irq = 0;
L_00_8F0C:
    rt_tick(c);
    rt_check_flags(c, 0x008F0C, 1, 1);
    // 00:8F0C BRA $008F0C
    goto L_00_8F0C;
}

void f_00_9000(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009000, 1, 1);
    // 00:9000 REP #$30
    rt_rep(c, 0x30);
    // 00:9002 LDA #$0EF5
    rt_lda16(c, 0x0EF5);
    // 00:9005 STA $16
    bus_write16_b0((uint16_t)(c->d + 0x16), c->a);
    // 00:9007 LDA #$DEF0
    rt_lda16(c, 0xDEF0);
    // 00:900A STA $0EF6
    bus_write16((((uint32_t)c->db << 16) | 0x0EF6), c->a);
    // 00:900D LDA #$9ABC
    rt_lda16(c, 0x9ABC);
    // 00:9010 STA $0EF8
    bus_write16((((uint32_t)c->db << 16) | 0x0EF8), c->a);
    // 00:9013 STZ $0EFA
    bus_write16((((uint32_t)c->db << 16) | 0x0EFA), 0);
    // 00:9016 LDA #$9100
    rt_lda16(c, 0x9100);
    // 00:9019 STA $0EFD
    bus_write16((((uint32_t)c->db << 16) | 0x0EFD), c->a);
    // 00:901C STZ $12
    bus_write16_b0((uint16_t)(c->d + 0x12), 0);
    // 00:901E SEP #$20
    rt_sep(c, 0x20);
    // 00:9020 STZ $0EFC
    bus_write8((((uint32_t)c->db << 16) | 0x0EFC), 0);
    // 00:9023 STZ $0EFF
    bus_write8((((uint32_t)c->db << 16) | 0x0EFF), 0);
    // 00:9026 LDA #$80
    rt_lda8(c, 0x80);
    // 00:9028 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
    // 00:902B REP #$30
    rt_rep(c, 0x30);
    // 00:902D LDX #$1234
    rt_ldx16(c, 0x1234);
    // 00:9030 LDY #$5678
    rt_ldy16(c, 0x5678);
L_00_9034:
    rt_tick(c);
    rt_check_flags(c, 0x009034, 0, 0);
    // 00:9034 INC $04
    {
        uint32_t ea = (uint16_t)(c->d + 0x04);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:9036 CPX #$1234
    rt_cmp16(c, c->x, 0x1234);
    // 00:9039 BNE $009040
    if (!c->z) { goto L_00_9040; }
    rt_tick(c);
    rt_check_flags(c, 0x00903B, 0, 0);
    // 00:903B CPY #$5678
    rt_cmp16(c, c->y, 0x5678);
    // 00:903E BEQ $009034
    if (c->z) { goto L_00_9034; }
L_00_9040:
    rt_tick(c);
    rt_check_flags(c, 0x009040, 0, 0);
    // 00:9040 STP
    rt_stp(c);
    return;
}

void f_00_9100(Cpu *c) {
L_00_9100:
    rt_tick(c);
    rt_check_flags(c, 0x009100, 0, 0);
    // 00:9100 INC $18
    {
        uint32_t ea = (uint16_t)(c->d + 0x18);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:9102 CPX #$9ABC
    rt_cmp16(c, c->x, 0x9ABC);
    // 00:9105 BNE $00910C
    if (!c->z) { goto L_00_910C; }
    rt_tick(c);
    rt_check_flags(c, 0x009107, 0, 0);
    // 00:9107 CPY #$DEF0
    rt_cmp16(c, c->y, 0xDEF0);
    // 00:910A BEQ $009100
    if (c->z) { goto L_00_9100; }
L_00_910C:
    rt_tick(c);
    rt_check_flags(c, 0x00910C, 0, 0);
    // 00:910C STP
    rt_stp(c);
    return;
}

void f_00_9200(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009200, 1, 1);
    // 00:9200 LDA #$80
    rt_lda8(c, 0x80);
    // 00:9202 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
L_00_9205:
    rt_tick(c);
    rt_check_flags(c, 0x009205, 1, 1);
    // 00:9205 WAI
    rt_wai(c);
    // 00:9206 BRA $009205
    goto L_00_9205;
}

void f_00_9300(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009300, 1, 1);
    // 00:9300 LDA #$64
    rt_lda8(c, 0x64);
    // 00:9302 STA $4209
    bus_write8((((uint32_t)c->db << 16) | 0x4209), (uint8_t)c->a);
    // 00:9305 STZ $420A
    bus_write8((((uint32_t)c->db << 16) | 0x420A), 0);
    // 00:9308 LDA #$A0
    rt_lda8(c, 0xA0);
    // 00:930A STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
    // 00:930D CLI
    c->irq = 0;
L_00_930E:
    rt_tick(c);
    rt_check_flags(c, 0x00930E, 1, 1);
    // 00:930E WAI
    rt_wai(c);
    // 00:930F REP #$20
    rt_rep(c, 0x20);
    // 00:9311 INC $04
    {
        uint32_t ea = (uint16_t)(c->d + 0x04);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:9313 SEP #$20
    rt_sep(c, 0x20);
    // 00:9315 BRA $00930E
    goto L_00_930E;
}

void f_00_9400(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009400, 1, 1);
    // 00:9400 LDA #$84
    rt_lda8(c, 0x84);
    // 00:9402 STA $2115
    bus_write8((((uint32_t)c->db << 16) | 0x2115), (uint8_t)c->a);
    // 00:9405 LDA #$01
    rt_lda8(c, 0x01);
    // 00:9407 STA $2133
    bus_write8((((uint32_t)c->db << 16) | 0x2133), (uint8_t)c->a);
    // 00:940A STP
    rt_stp(c);
    return;
}

void f_00_9500(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009500, 1, 1);
    // 00:9500 LDA #$81
    rt_lda8(c, 0x81);
    // 00:9502 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
L_00_9505:
    rt_tick(c);
    rt_check_flags(c, 0x009505, 1, 1);
    // 00:9505 WAI
    rt_wai(c);
    // 00:9506 BRA $009505
    goto L_00_9505;
}

void f_00_9600(Cpu *c) {
L_00_9600:
    rt_tick(c);
    rt_check_flags(c, 0x009600, 1, 1);
    // 00:9600 LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:9603 BRA $009600
    goto L_00_9600;
}

void f_00_9700(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x009700, 1, 1);
    // 00:9700 LDA #$81
    rt_lda8(c, 0x81);
    // 00:9702 STA $4200
    bus_write8((((uint32_t)c->db << 16) | 0x4200), (uint8_t)c->a);
L_00_9705:
    rt_tick(c);
    rt_check_flags(c, 0x009705, 1, 1);
    // 00:9705 WAI
    rt_wai(c);
    // 00:9706 LDA $02
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x02)));
    // 00:9708 CMP #$19
    rt_cmp8(c, (uint8_t)c->a, 0x19);
    // 00:970A BCC $009705
    if (!c->c) { goto L_00_9705; }
L_00_970C:
    rt_tick(c);
    rt_check_flags(c, 0x00970C, 1, 1);
    rt_resume(c);
    // 00:970C WAI
    rt_wai(c);
    // 00:970D BRA $00970C
    goto L_00_970C;
}

void f_00_F000(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x00F000, 1, 1);
    // 00:F000 REP #$30
    rt_rep(c, 0x30);
    // 00:F002 PHA
    rt_push16(c, c->a);
    // 00:F003 PHX
    rt_push16(c, c->x);
    // 00:F004 PHY
    rt_push16(c, c->y);
    // 00:F005 SEP #$30
    rt_sep(c, 0x30);
    // 00:F007 LDA $00
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x00)));
    // 00:F009 ASL A
    c->a = (uint16_t)((c->a & 0xFF00) | rt_asl8(c, (uint8_t)c->a));
    // 00:F00A TAX
    c->x = (uint8_t)c->a;
    rt_nz8(c, (uint8_t)c->x);
    // 00:F00B JMP ($F040,X)
    {
        uint32_t t = (0x000000 | bus_read16(0x000000 | (uint16_t)(0xF040 + c->x)));
        switch (t) {
        case 0x00F120: RT_JUMP(c, f_00_F120);
        case 0x00F140: RT_JUMP(c, f_00_F140);
        case 0x00F180: RT_JUMP(c, f_00_F180);
        case 0x00F1C0: RT_JUMP(c, f_00_F1C0);
        case 0x00F200: RT_JUMP(c, f_00_F200);
        case 0x00F280: RT_JUMP(c, f_00_F280);
        default: rt_unresolved(c, 0x00F00B, t); return;
        }
    }
}

void f_00_F120(Cpu *c) {
    goto L_00_F120;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 1, 1);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F120:
    rt_tick(c);
    rt_check_flags(c, 0x00F120, 1, 1);
    // 00:F120 REP #$20
    rt_rep(c, 0x20);
    // 00:F122 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F124 SEP #$20
    rt_sep(c, 0x20);
    // 00:F126 LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F129 JMP $F100
    goto L_00_F100;
}

void f_00_F140(Cpu *c) {
    goto L_00_F140;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 1, 1);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F140:
    rt_tick(c);
    rt_check_flags(c, 0x00F140, 1, 1);
    // 00:F140 LDA $4212
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4212)));
    // 00:F143 STA $0C
    bus_write8((uint16_t)(c->d + 0x0C), (uint8_t)c->a);
L_00_F145:
    rt_tick(c);
    rt_check_flags(c, 0x00F145, 1, 1);
    // 00:F145 LDA $4212
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4212)));
    // 00:F148 LSR A
    c->a = (uint16_t)((c->a & 0xFF00) | rt_lsr8(c, (uint8_t)c->a));
    // 00:F149 BCS $00F145
    if (c->c) { goto L_00_F145; }
    rt_tick(c);
    rt_check_flags(c, 0x00F14B, 1, 1);
    // 00:F14B REP #$20
    rt_rep(c, 0x20);
    // 00:F14D LDA $4218
    rt_lda16(c, bus_read16((((uint32_t)c->db << 16) | 0x4218)));
    // 00:F150 STA $0E
    bus_write16_b0((uint16_t)(c->d + 0x0E), c->a);
    // 00:F152 LDA $04
    rt_lda16(c, bus_read16_b0((uint16_t)(c->d + 0x04)));
    // 00:F154 STA $08
    bus_write16_b0((uint16_t)(c->d + 0x08), c->a);
    // 00:F156 STZ $04
    bus_write16_b0((uint16_t)(c->d + 0x04), 0);
    // 00:F158 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F15A SEP #$20
    rt_sep(c, 0x20);
    // 00:F15C LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F15F JMP $F100
    goto L_00_F100;
}

void f_00_F180(Cpu *c) {
    goto L_00_F180;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 0, 0);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F180:
    rt_tick(c);
    rt_check_flags(c, 0x00F180, 1, 1);
    // 00:F180 REP #$30
    rt_rep(c, 0x30);
    // 00:F182 LDA $03,S
    rt_lda16(c, bus_read16_b0((uint16_t)(c->s + 0x03)));
    // 00:F184 STA $1A
    bus_write16_b0((uint16_t)(c->d + 0x1A), c->a);
    // 00:F186 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F188 SEP #$20
    rt_sep(c, 0x20);
    // 00:F18A LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F18D REP #$20
    rt_rep(c, 0x20);
    // 00:F18F TSC
    c->a = c->s;
    rt_nz16(c, c->a);
    // 00:F190 LDX $12
    rt_ldx16(c, bus_read16_b0((uint16_t)(c->d + 0x12)));
    // 00:F192 STA $14,X
    bus_write16_b0((uint16_t)(c->d + 0x14 + c->x), c->a);
    // 00:F194 TXA
    c->a = c->x;
    rt_nz16(c, c->a);
    // 00:F195 EOR #$0002
    rt_eor16(c, 0x0002);
    // 00:F198 STA $12
    bus_write16_b0((uint16_t)(c->d + 0x12), c->a);
    // 00:F19A TAX
    c->x = c->a;
    rt_nz16(c, c->x);
    // 00:F19B LDA $14,X
    rt_lda16(c, bus_read16_b0((uint16_t)(c->d + 0x14 + c->x)));
    // 00:F19D TCS
    c->s = c->e ? (uint16_t)(0x100 | (c->a & 0xFF)) : c->a;
    // 00:F19E JMP $F100
    goto L_00_F100;
}

void f_00_F1C0(Cpu *c) {
    goto L_00_F1C0;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 1, 1);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F1C0:
    rt_tick(c);
    rt_check_flags(c, 0x00F1C0, 1, 1);
    // 00:F1C0 REP #$20
    rt_rep(c, 0x20);
    // 00:F1C2 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F1C4 SEP #$20
    rt_sep(c, 0x20);
    // 00:F1C6 LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F1C9 LDA $1C
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x1C)));
    // 00:F1CB BNE $00F1D4
    if (!c->z) { goto L_00_F1D4; }
    rt_tick(c);
    rt_check_flags(c, 0x00F1CD, 1, 1);
    // 00:F1CD INC $1C
    {
        uint32_t ea = (uint16_t)(c->d + 0x1C);
        uint8_t v = bus_read8(ea);
        v = rt_inc8(c, v);
        bus_write8(ea, v);
    }
    // 00:F1CF LDX #$00
    rt_ldx8(c, 0x00);
L_00_F1D1:
    rt_tick(c);
    rt_check_flags(c, 0x00F1D1, 1, 1);
    // 00:F1D1 DEX
    c->x = (uint8_t)(c->x - 1);
    rt_nz8(c, (uint8_t)c->x);
    // 00:F1D2 BNE $00F1D1
    if (!c->z) { goto L_00_F1D1; }
L_00_F1D4:
    rt_tick(c);
    rt_check_flags(c, 0x00F1D4, 1, 1);
    // 00:F1D4 JMP $F100
    goto L_00_F100;
}

void f_00_F200(Cpu *c) {
    goto L_00_F200;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 1, 1);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F200:
    rt_tick(c);
    rt_check_flags(c, 0x00F200, 1, 1);
    // 00:F200 LDX $02
    rt_ldx8(c, bus_read8((uint16_t)(c->d + 0x02)));
    // 00:F202 CPX #$10
    rt_cmp8(c, (uint8_t)c->x, 0x10);
    // 00:F204 BCS $00F216
    if (c->c) { goto L_00_F216; }
    rt_tick(c);
    rt_check_flags(c, 0x00F206, 1, 1);
    // 00:F206 LDA $30
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x30)));
    // 00:F208 STA $60,X
    bus_write8((uint16_t)(c->d + 0x60 + c->x), (uint8_t)c->a);
    // 00:F20A TXA
    c->a = (uint16_t)((c->a & 0xFF00) | (uint8_t)c->x);
    rt_nz8(c, (uint8_t)c->a);
    // 00:F20B ASL A
    c->a = (uint16_t)((c->a & 0xFF00) | rt_asl8(c, (uint8_t)c->a));
    // 00:F20C TAX
    c->x = (uint8_t)c->a;
    rt_nz8(c, (uint8_t)c->x);
    // 00:F20D REP #$20
    rt_rep(c, 0x20);
    // 00:F20F LDA $4218
    rt_lda16(c, bus_read16((((uint32_t)c->db << 16) | 0x4218)));
    // 00:F212 STA $40,X
    bus_write16_b0((uint16_t)(c->d + 0x40 + c->x), c->a);
    // 00:F214 SEP #$20
    rt_sep(c, 0x20);
L_00_F216:
    rt_tick(c);
    rt_check_flags(c, 0x00F216, 1, 1);
    // 00:F216 REP #$20
    rt_rep(c, 0x20);
    // 00:F218 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F21A SEP #$20
    rt_sep(c, 0x20);
    // 00:F21C LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F21F JMP $F100
    goto L_00_F100;
}

static void f_00_F280_body(Cpu *c) {
    goto L_00_F280;
L_00_F100:
    rt_tick(c);
    rt_check_flags(c, 0x00F100, 1, 1);
    // 00:F100 REP #$30
    rt_rep(c, 0x30);
    // 00:F102 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F103 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F104 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F105 RTI
    rt_rti(c);
    return;
L_00_F280:
    rt_tick(c);
    rt_check_flags(c, 0x00F280, 1, 1);
    // 00:F280 REP #$20
    rt_rep(c, 0x20);
    // 00:F282 LDA $4218
    rt_lda16(c, bus_read16((((uint32_t)c->db << 16) | 0x4218)));
    // 00:F285 STA $700000
    bus_write16(0x700000, c->a);
    // 00:F289 INC $02
    {
        uint32_t ea = (uint16_t)(c->d + 0x02);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F28B LDA $02
    rt_lda16(c, bus_read16_b0((uint16_t)(c->d + 0x02)));
    // 00:F28D STA $700002
    bus_write16(0x700002, c->a);
    // 00:F291 SEP #$20
    rt_sep(c, 0x20);
    // 00:F293 LDA $4210
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4210)));
    // 00:F296 JMP $F100
    goto L_00_F100;
}

void f_00_F280(Cpu *c) {
    hk_nmi_sram(c);
    RT_JUMP(c, f_00_F280_body);
}

void f_00_F400(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x00F400, 1, 1);
    // 00:F400 REP #$30
    rt_rep(c, 0x30);
    // 00:F402 PHA
    rt_push16(c, c->a);
    // 00:F403 PHX
    rt_push16(c, c->x);
    // 00:F404 PHY
    rt_push16(c, c->y);
    // 00:F405 SEP #$30
    rt_sep(c, 0x30);
    // 00:F407 LDA $00
    rt_lda8(c, bus_read8((uint16_t)(c->d + 0x00)));
    // 00:F409 ASL A
    c->a = (uint16_t)((c->a & 0xFF00) | rt_asl8(c, (uint8_t)c->a));
    // 00:F40A TAX
    c->x = (uint8_t)c->a;
    rt_nz8(c, (uint8_t)c->x);
    // 00:F40B JMP ($F440,X)
    {
        uint32_t t = (0x000000 | bus_read16(0x000000 | (uint16_t)(0xF440 + c->x)));
        switch (t) {
        case 0x00F520: RT_JUMP(c, f_00_F520);
        case 0x00F540: RT_JUMP(c, f_00_F540);
        case 0x00F580: RT_JUMP(c, f_00_F580);
        default: rt_unresolved(c, 0x00F40B, t); return;
        }
    }
}

void f_00_F520(Cpu *c) {
    goto L_00_F520;
L_00_F500:
    rt_tick(c);
    rt_check_flags(c, 0x00F500, 1, 1);
    // 00:F500 REP #$30
    rt_rep(c, 0x30);
    // 00:F502 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F503 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F504 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F505 RTI
    rt_rti(c);
    return;
L_00_F520:
    rt_tick(c);
    rt_check_flags(c, 0x00F520, 1, 1);
    // 00:F520 REP #$20
    rt_rep(c, 0x20);
    // 00:F522 INC $06
    {
        uint32_t ea = (uint16_t)(c->d + 0x06);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F524 SEP #$20
    rt_sep(c, 0x20);
    // 00:F526 LDA $4211
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4211)));
    // 00:F529 JMP $F500
    goto L_00_F500;
}

void f_00_F540(Cpu *c) {
    goto L_00_F540;
L_00_F500:
    rt_tick(c);
    rt_check_flags(c, 0x00F500, 1, 1);
    // 00:F500 REP #$30
    rt_rep(c, 0x30);
    // 00:F502 PLY
    rt_ldy16(c, rt_pull16(c));
    // 00:F503 PLX
    rt_ldx16(c, rt_pull16(c));
    // 00:F504 PLA
    rt_lda16(c, rt_pull16(c));
    // 00:F505 RTI
    rt_rti(c);
    return;
L_00_F540:
    rt_tick(c);
    rt_check_flags(c, 0x00F540, 1, 1);
    // 00:F540 LDA $4212
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4212)));
    // 00:F543 STA $0D
    bus_write8((uint16_t)(c->d + 0x0D), (uint8_t)c->a);
    // 00:F545 REP #$20
    rt_rep(c, 0x20);
    // 00:F547 LDA $04
    rt_lda16(c, bus_read16_b0((uint16_t)(c->d + 0x04)));
    // 00:F549 STA $0A
    bus_write16_b0((uint16_t)(c->d + 0x0A), c->a);
    // 00:F54B STZ $04
    bus_write16_b0((uint16_t)(c->d + 0x04), 0);
    // 00:F54D INC $06
    {
        uint32_t ea = (uint16_t)(c->d + 0x06);
        uint16_t v = bus_read16_b0(ea);
        v = rt_inc16(c, v);
        bus_write16_b0(ea, v);
    }
    // 00:F54F SEP #$20
    rt_sep(c, 0x20);
    // 00:F551 LDA $4211
    rt_lda8(c, bus_read8((((uint32_t)c->db << 16) | 0x4211)));
    // 00:F554 JMP $F500
    goto L_00_F500;
}

void f_00_F580(Cpu *c) {
    rt_tick(c);
    rt_check_flags(c, 0x00F580, 1, 1);
    // 00:F580 CLI
    c->irq = 0;
L_00_F581:
    rt_tick(c);
    rt_check_flags(c, 0x00F581, 1, 1);
    // 00:F581 BRA $00F581
    goto L_00_F581;
}
