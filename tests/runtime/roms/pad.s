; Pad 1 by the automatic read: the NMI handler copies $4218/$4219 to PAD
; and to the next word of LOG (16 words), one per NMI.
.include "fixture.inc"

PAD     = $10                   ; the last pad read, 16-bit
NEXT    = $12                   ; offset of the next word of LOG
LOG     = $20                   ; the pad at each of the first 16 NMIs

.segment "CODE"
.org $8000
reset:  native
        lda #$81
        sta $4200               ; NMI and the automatic joypad read
@loop:  wai
        bra @loop

        .res $8100 - *, $FF
nmi:    rep #$30
        .a16
        .i16
        pha
        phx
        lda $4218
        sta PAD
        ldx NEXT
        cpx #32
        bcs @full
        sta LOG,x
        inx
        inx
        stx NEXT
@full:  sep #$20
        .a8
        lda $4210
        rep #$30
        .a16
        plx
        pla
        rti

header "PAD"
vectors $8100, 0
