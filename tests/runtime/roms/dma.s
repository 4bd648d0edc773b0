; General-purpose DMA, three channels in one start: channel 0 copies
; `tiles` to VRAM word $1000 in mode 1 ($2118/$2119), channel 1 copies
; `colours` to CGRAM from colour 16 ($2122), channel 2 copies `bytes`
; through the WRAM port to 7F:FFFE, where the port wraps to 7E:0000.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        sta $2115               ; VRAM address moves after the high byte
        stz $2116
        lda #$10
        sta $2117               ; word $1000
        sta $2121               ; colour 16
        lda #$FE
        sta $2181
        lda #$FF
        sta $2182
        lda #$01
        sta $2183               ; 7F:FFFE
        rep #$20
        .a16
        lda #$1801              ; A to B, mode 1, to $2118
        sta $4300
        lda #.loword(tiles)
        sta $4302
        lda #8
        sta $4305
        lda #$2200              ; A to B, mode 0, to $2122
        sta $4310
        lda #.loword(colours)
        sta $4312
        lda #6
        sta $4315
        lda #$8000              ; A to B, mode 0, to $2180
        sta $4320
        lda #.loword(bytes)
        sta $4322
        lda #4
        sta $4325
        sep #$20
        .a8
        stz $4304
        stz $4314
        stz $4324
        lda #$07
        sta $420B
@loop:  wai
        bra @loop

tiles:   .byte $11, $22, $33, $44, $55, $66, $77, $88
colours: .word $001F, $03E0, $7C00
bytes:   .byte $A1, $B2, $C3, $D4

header "DMA"
vectors 0, 0
