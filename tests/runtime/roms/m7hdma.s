; A mode 7 plane whose every register HDMA writes line by line, as a
; perspective floor does: the matrix A-D and the centre through
; $211B-$2120 (two bytes each through the shared latch), the scroll through
; $210D/$210E (which set the mode 7 scroll through the same latch), and the
; settings $211A (flips and what lies outside the plane) in bands of 16
; lines. The plane: tile t's pixel (i, j) has colour t * 8 + j * 8 + i + 1
; (wrapping at 256, 0 left out), the map tile at (x, y) is x * 3 + y * 5;
; colour c is red c & 31, green c >> 3, blue 31 - (c & 31). Each row's
; texels depend on the row's own values, its line number and the console's
; rounding of the row's start.
.include "fixture.inc"

.segment "ZEROPAGE"
tx:     .res 2
ty:     .res 2

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        stz $2121
        ldx #0
@cg:    txa                     ; colour x: red x & 31, green x >> 3
        asl
        asl
        asl
        asl
        asl
        sta $2122
        txa
        lsr
        lsr
        lsr
        lsr
        lsr
        lsr
        sta tx
        txa
        and #31
        eor #31                 ; blue 31 - (x & 31)
        asl
        asl
        ora tx
        sta $2122
        inx
        bne @cg
        lda #$80
        sta $2115               ; the address moves after the high byte
        stz $2116
        stz $2117
        rep #$30
        .a16
        .i16
        ldx #0                  ; word x: map entry (low), pixel (high)
@vram:  txa
        and #127
        sta tx                  ; map x
        txa
        lsr
        lsr
        lsr
        lsr
        lsr
        lsr
        lsr
        sta ty                  ; map y
        lda tx
        asl
        clc
        adc tx
        sta tx                  ; x * 3
        lda ty
        asl
        asl
        clc
        adc ty
        clc
        adc tx                  ; + y * 5
        and #$00FF
        sta tx
        txa                     ; the pixel: tile (x >> 6), pixel x & 63
        lsr
        lsr
        lsr
        and #$01F8              ; tile * 8
        sta ty
        txa
        and #63
        clc
        adc ty
        inc a                   ; + 1
        and #$00FF
        bne @some
        inc a                   ; never 0: transparent only off the plane
@some:  xba
        ora tx
        sta $2118
        inx
        cpx #16384
        bne @vram
        ; Channels 0-3 in mode 3 (two registers, twice each): A/B, C/D,
        ; X/Y, HOFS/VOFS; channel 4 in mode 0: $211A.
        ldx #0
@ch:    lda chans,x
        sta $4300,x
        lda chans + 2,x
        sta $4302,x
        txa
        clc
        adc #16
        tax
        cpx #80
        bne @ch
        sep #$20
        .a8
        stz $4304
        stz $4314
        stz $4324
        stz $4334
        stz $4344
        lda #7
        sta $2105               ; mode 7
        lda #$01
        sta $212C               ; the plane on the main screen
        lda #$1F
        sta $420C
        lda #$0F
        sta $2100
@loop:  wai
        bra @loop

chans:  .byte $03, $1B
        .word .loword(t_ab)
        .res 12
        .byte $03, $1D
        .word .loword(t_cd)
        .res 12
        .byte $03, $1F
        .word .loword(t_xy)
        .res 12
        .byte $03, $0D
        .word .loword(t_ofs)
        .res 12
        .byte $00, $1A
        .word .loword(t_set)

; Line i's values (16 bits; the centre and scroll use their low 13).
.define MA(i) (($0100 + (i) * 3) & $FFFF)
.define MB(i) (((i) * 7 - $0100) & $FFFF)
.define MC(i) (($0040 - (i) * 5) & $FFFF)
.define MD(i) (($0180 - (i) * 2) & $FFFF)
.define CX(i) (($0080 + (i)) & $1FFF)
.define CY(i) (($0070 - (i) * 3) & $1FFF)
.define HO(i) (((i) * 5 + $0F00) & $1FFF)
.define VO(i) (($1F00 + (i)) & $1FFF)
t_ab:
.repeat 225, i
        .byte 1, <MA(i), >MA(i), <MB(i), >MB(i)
.endrepeat
        .byte 0
t_cd:
.repeat 225, i
        .byte 1, <MC(i), >MC(i), <MD(i), >MD(i)
.endrepeat
        .byte 0
t_xy:
.repeat 225, i
        .byte 1, <CX(i), >CX(i), <CY(i), >CY(i)
.endrepeat
        .byte 0
t_ofs:
.repeat 225, i
        .byte 1, <HO(i), >HO(i), <VO(i), >VO(i)
.endrepeat
        .byte 0
; Bands of 16 lines: the flips step through 0-3, what lies outside the
; plane through repeat, repeat, transparent, tile 0 every 64 lines.
t_set:
.repeat 14, k
        .byte 16, ((k / 4) .mod 4) << 6 | (k .mod 4)
.endrepeat
        .byte 0

header "M7HDMA"
vectors 0, 0
