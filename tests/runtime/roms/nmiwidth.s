; An NMI handler that relies on the widths of the code it interrupts: the
; main loop runs with 16-bit index registers, and the handler loads X with
; a 16-bit immediate without setting them. It keeps X at $12, the widths it
; runs with at $14 and those of the P pushed on its entry (the main loop's)
; at $15, and makes X the backdrop's colour. Read with 8-bit X, as the
; default roots read a handler, the load is LDX #$00 and a NOP ($EA): X is
; 0 and the picture black. nmiwidth.toml gives the handler's entry x = 16.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  backdrop_start
        rep #$10
        .i16
@loop:  ldx #$1234
        stx $16
        bra @loop

        .res $8100 - *, $FF
nmi:    pha
        php
        pla
        and #$30
        sta $14                 ; M and X as the handler runs
        lda 2,s
        and #$30
        sta $15                 ; M and X as the main loop had them
        ldx #$EA00
        stx $12
        stz $2121
        lda $12
        sta $2122
        lda $13
        sta $2122
        lda $4210               ; acknowledge
        pla
        rti

header "NMI WIDTHS"
vectors $8100, 0
