; An NMI counter: the main loop waits in WAI and counts its passes, the NMI
; handler counts the NMIs. Run with nmi.toml, and without a profile, where
; nothing names the handler.
.include "fixture.inc"

COUNT   = $10                   ; NMIs handled, 16-bit
PASSES  = $12                   ; passes of the main loop

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $4200               ; NMI at every frame end
@loop:  wai
        inc PASSES
        bra @loop

        .res $8100 - *, $FF
nmi:    rep #$20
        .a16
        pha
        inc COUNT
        sep #$20
        .a8
        lda $4210               ; acknowledge
        rep #$20
        .a16
        pla
        rti

header "NMI COUNTER"
vectors $8100, 0
