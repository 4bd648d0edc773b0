; Brightness and colour written line by line by HDMA: channel 0 (mode 3:
; $2121 twice, $2122 twice) sets the backdrop colour of each line, channel
; 1 (mode 0) the brightness of $2100. Line i has brightness i % 16 and the
; colour red k, green k + 14, blue (k + 28) % 32 for k = i / 16: over the
; 224 rows each brightness 0-15 shows each of the 32 levels of a component.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        stz $2105
        stz $212C               ; nothing but the backdrop
        rep #$20
        .a16
        lda #$2103              ; mode 3 to $2121/$2122
        sta $4300
        lda #.loword(colours)
        sta $4302
        lda #$0000              ; mode 0 to $2100
        sta $4310
        lda #.loword(brights)
        sta $4312
        sep #$20
        .a8
        stz $4304
        stz $4314
        lda #$03
        sta $420C
        lda #$0F
        sta $2100
@loop:  wai
        bra @loop

.define COL(i) ((i / 16) | (((i / 16) + 14) << 5) | ((((i / 16) + 28) & 31) << 10))
colours:
.repeat 225, i
        .byte 1, 0, 0, <COL(i), >COL(i)
.endrepeat
        .byte 0
brights:
.repeat 225, i
        .byte 1, (i .mod 16)
.endrepeat
        .byte 0

header "BRIGHT"
vectors 0, 0
