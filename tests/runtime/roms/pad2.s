; The pads read by hand: after the latch ($4016 = 1, then 0) 24 reads of
; each serial port. A pad gives its 16 buttons (none pressed here) and then
; ones. The bits of the last 8 reads of $4016 and of $4017 become the low
; bytes of colours 1 and 2, drawn as BG1's left and right halves: $00FF
; (orange) each on the console; a port that gave zeros leaves its half
; black.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        lda #$01
        sta $4016
        stz $4016
        ldx #16
@skip:  lda $4016
        lda $4017
        dex
        bne @skip
        ldx #8
@bits:  lda $4016
        lsr a
        rol $00
        lda $4017
        lsr a
        rol $01
        dex
        bne @bits
        lda #$01                ; colours 1 and 2
        sta $2121
        lda $00
        sta $2122
        stz $2122
        lda $01
        sta $2122
        stz $2122
        lda #$80
        sta $2115
        stz $2116
        stz $2117
        rep #$30
        .a16
        .i16
        ldx #0                  ; tiles 1 and 2: colours 1 and 2, 2 bpp
@tiles: lda #0
        cpx #8
        bcc @put
        lda #$00FF
        cpx #16
        bcc @put
        lda #$FF00
        cpx #24
        bcc @put
        lda #0
@put:   sta $2118
        inx
        cpx #24
        bne @tiles
        lda #$0400              ; BG1's map at word $0400: the left half
        sta $2116               ; tile 1, the right half tile 2
        ldx #0
@map:   txa
        and #31
        cmp #16
        lda #1
        bcc @m
        lda #2
@m:     sta $2118
        inx
        cpx #1024
        bne @map
        sep #$30
        .a8
        .i8
        stz $2105               ; mode 0
        lda #$04
        sta $2107
        stz $210B
        lda #$01
        sta $212C
        lda #$0F
        sta $2100
@loop:  wai
        bra @loop

header "PAD SERIAL"
vectors 0, 0
