; HDMA switching layers down the screen. BG1 (red) covers columns 0-19 of
; the map, BG2 (green) columns 12-31, over a grey backdrop. Channel 0
; writes the main screen's layers ($212C) from a direct table whose line
; counts are $3C (once, 60 lines), $80 (once, 128 lines), $81 (a line) and
; $85 (a value on each of 5 lines); channel 1 writes BG2's horizontal
; scroll ($210F, twice a line) from an indirect table whose counts are $80
; and $70. A count of $80 is one transfer and 128 lines: the bytes after
; its value are the next count or data, never taken on its later lines.
.include "fixture.inc"

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        stz $2121               ; colours 0-2: grey, red, green
        ldx #0
@cg:    lda colours,x
        sta $2122
        inx
        cpx #6
        bne @cg
        lda #$80
        sta $2115               ; the address moves after the high byte
        rep #$30
        .a16
        .i16
        stz $2116
        ldx #0                  ; tiles 0-2: clear, colour 1, colour 2
@tiles: lda #0
        cpx #16 + 8
        bcs @t2
        cpx #16
        bcc @put
        lda #$00FF              ; plane 0 of tile 1
        bra @put
@t2:    cpx #32
        bcc @put
        cpx #32 + 8
        bcs @put
        lda #$FF00              ; plane 1 of tile 2
@put:   sta $2118
        inx
        cpx #48
        bne @tiles
        lda #$0400
        sta $2116               ; BG1's map at word $0400, then BG2's at $0800
        ldx #0
@map1:  txa
        and #31
        cmp #20
        lda #1
        bcc @m1
        lda #0
@m1:    sta $2118
        inx
        cpx #1024
        bne @map1
        ldx #0
@map2:  txa
        and #31
        cmp #12
        lda #2
        bcs @m2
        lda #0
@m2:    sta $2118
        inx
        cpx #1024
        bne @map2
        sep #$30
        .a8
        .i8
        lda #$01
        sta $2105               ; mode 1
        lda #$04
        sta $2107
        lda #$08
        sta $2108
        stz $210B               ; tiles of BG1 and BG2 from word 0
        lda #$03
        sta $212C
        stz $4300               ; channel 0: direct, one register, $212C
        lda #$2C
        sta $4301
        lda #<layers
        sta $4302
        lda #>layers
        sta $4303
        stz $4304
        lda #$42                ; channel 1: indirect, one register twice, $210F
        sta $4310
        lda #$0F
        sta $4311
        lda #<scrolls
        sta $4312
        lda #>scrolls
        sta $4313
        stz $4314
        stz $4317               ; its data in bank 0
        lda #$03
        sta $420C
        lda #$0F
        sta $2100
@loop:  wai
        bra @loop

colours: .word $2108, $001F, $03E0
layers: .byte $3C, $01          ; BG1, 60 lines
        .byte $80, $02          ; BG2, 128 lines
        .byte $81, $03          ; both, a line
        .byte $85, $01, $02, $01, $02, $00 ; a value a line
        .byte $20, $03          ; both
        .byte $00
scrolls: .byte $80
        .word still
        .byte $70
        .word moved
        .byte $00
still:  .byte $00, $00, $10, $00 ; 0, then 16 were the count taken again
moved:  .byte $E0, $03          ; 992: 32 columns to the right

header "HDMA LINE COUNTS"
vectors 0, 0
