; The multiply and divide unit: each result copied from $4214-$4217 into
; WRAM from $10 on.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$12                ; $12 x $34 = $03A8
        sta $4202
        lda #$34
        sta $4203
        ldx $4216
        stx $10
        ldx $4217
        stx $11
        lda #$FF                ; $FF x $FF = $FE01
        sta $4202
        sta $4203
        ldx $4216
        stx $12
        ldx $4217
        stx $13
        rep #$20
        .a16
        lda #$1234              ; $1234 / $10 = $0123, remainder 4
        sta $4204
        sep #$20
        .a8
        lda #$10
        sta $4206
        rep #$20
        .a16
        lda $4214
        sta $14
        lda $4216
        sta $16
        lda #$1234              ; by 0: $FFFF, remainder $1234
        sta $4204
        sep #$20
        .a8
        stz $4206
        rep #$20
        .a16
        lda $4214
        sta $18
        lda $4216
        sta $1A
        sep #$20
        .a8
@loop:  wai
        bra @loop

header "MULDIV"
vectors 0, 0
