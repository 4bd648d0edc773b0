; The H/V timer IRQ: H 32 and V 100 in $4207-$420A, IRQ mode 3 without NMI;
; the main loop counts its passes at PASSES, and the handler counts the
; IRQs at COUNT and acknowledges each by reading $4211.
.include "fixture.inc"

COUNT   = $10                   ; IRQs handled, 16-bit
PASSES  = $12                   ; passes of the main loop, 16-bit

.segment "CODE"
.org $8000
reset:  native
        lda #32
        sta $4207
        stz $4208
        lda #100
        sta $4209
        stz $420A
        lda #$30
        sta $4200
        cli
        rep #$20
        .a16
@loop:  inc PASSES
        bra @loop

        .res $8180 - *, $FF
        .a8
irq:    rep #$20
        .a16
        pha
        inc COUNT
        sep #$20
        .a8
        lda $4211               ; acknowledge: the line drops
        rep #$20
        .a16
        pla
        rti

header "IRQ"
vectors 0, $8180
