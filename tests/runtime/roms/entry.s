; Two functions for the entry dispatch: the reset at $8000 calls the one at
; $9000, which leaves $5A in $10. Nothing starts at $A000, though bytes that
; would write $10 lie there.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        jsr store
        stp

.res $9000 - *
store:  lda #$5A
        sta $10
        rts

.res $A000 - *
        lda #$A5
        sta $10
        rts

header "ENTRY"
vectors 0, 0
