; Mode 7 turned and scaled: A = D = 1.625, B = 0.1875, C = -0.1875, the
; centre at (128, 112) and the scroll at (37, -20). The map is a checker
; of two tiles whose pixels take four colours by (x ^ y) & 3, so that a
; row whose start in the plane is off by a fraction shows other pixels.
; The console drops the low 6 bits of each product of a row's start.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        stz $2121               ; colours 0-4
        ldx #0
@cg:    lda colours,x
        sta $2122
        inx
        cpx #10
        bne @cg
        stz $2115               ; the address moves after the low byte: the map
        stz $2116
        stz $2117
        rep #$10
        .i16
        ldx #0
@map:   txa                     ; tile 1 or 2 by the parity of column + row
        sta $00
        rep #$20
        .a16
        txa
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        sep #$20
        .a8
        eor $00
        and #1
        inc a
        sta $2118
        inx
        cpx #128 * 128
        bne @map
        lda #$80
        sta $2115               ; after the high byte: the characters
        stz $2116
        stz $2117
        ldx #0
@chars: txa                     ; characters 0-2: colour 1 + ((x ^ y) & 3)
        and #7
        sta $00
        txa
        lsr a
        lsr a
        lsr a
        eor $00
        and #3
        inc a
        sta $2119
        inx
        cpx #3 * 64
        bne @chars
        sep #$10
        .i8
        lda #$07
        sta $2105               ; mode 7
        stz $211A               ; the plane repeats
        lda #$A0                ; A = $01A0
        sta $211B
        lda #$01
        sta $211B
        lda #$30                ; B = $0030
        sta $211C
        stz $211C
        lda #$D0                ; C = -$0030
        sta $211D
        lda #$FF
        sta $211D
        lda #$A0                ; D = $01A0
        sta $211E
        lda #$01
        sta $211E
        lda #128                ; centre (128, 112)
        sta $211F
        stz $211F
        lda #112
        sta $2120
        stz $2120
        lda #37                 ; scroll (37, -20)
        sta $210D
        stz $210D
        lda #<-20
        sta $210E
        lda #>-20
        sta $210E
        lda #$01
        sta $212C
        lda #$0F
        sta $2100
@loop:  wai
        bra @loop

colours: .word $0000, $001F, $03E0, $7C00, $7FFF

header "MODE 7 START"
vectors 0, 0
