; An NMI handler that sets its widths first, entered from a main loop with
; 16-bit A and index registers: it runs the same whatever widths it is
; entered with. It keeps $1234 at $12 and $EA00 at $14, makes $7C1F the
; backdrop's colour, and gives the main loop its registers back.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  backdrop_start
        rep #$30
        .a16
        .i16
@loop:  lda #$5678
        ldx #$9ABC
        sta $16
        stx $18
        bra @loop

        .res $8100 - *, $FF
nmi:    rep #$30
        pha
        phx
        lda #$1234
        sta $12
        ldx #$EA00
        stx $14
        lda #$7C1F
        sta $10
        sep #$20
        .a8
        stz $2121
        lda $10
        sta $2122
        lda $11
        sta $2122
        lda $4210               ; acknowledge
        rep #$20
        .a16
        plx
        pla
        rti

header "NMI SETS WIDTHS"
vectors $8100, 0
