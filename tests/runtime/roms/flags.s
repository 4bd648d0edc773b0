; The status register through the stack and what the CPU's status ports
; leave in P: each result stored in WRAM from $10 on, the values an accurate
; emulator leaves there.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda $4210               ; the NMI flag cleared
        lda $4210               ; $10: bits 6-4 are the bus's last byte, $42
        sta $10
        lda $004210             ; $11: here the bank byte, $00
        sta $11
        ldx #$10
        lda $4200,x             ; $12: indexed, $42 again
        sta $12
        lda $4211               ; $13
        sta $13
        lda $004211             ; $14
        sta $14
        rep #$20                ; $1C-$1D: both in one 16-bit read
        .a16
        lda $4210
        sta $1C
        sep #$20
        .a8
        lda #$00                ; $15: BIT takes V from bit 6
        clv
        bit $4210
        php
        pla
        sta $15
        rep #$10                ; $16-$19: X through a PLP that sets X
        .i16                    ; 8-bit and one that sets it back
        ldx #$1234
        php
        sep #$10
        .i8
        plp
        .i16
        stx $16
        ldy #$5678
        lda #$10
        pha
        plp                     ; P = $10: 8-bit X, Y's high byte gone
        .i8
        rep #$10
        .i16
        sty $18
        php                     ; $1A: P as the PLP left it
        pla
        sta $1A
        sep #$30
        .a8
        .i8
        sec                     ; $1B: in emulation mode a PLP of $00
        xce                     ; keeps M and X 8-bit
        lda #$00
        pha
        plp
        php
        pla
        sta $1B
        clc
        xce
@loop:  wai
        bra @loop

header "FLAGS"
vectors 0, 0
