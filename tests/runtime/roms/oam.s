; A sprite table sent whole each vertical blank: the reset sets the OAM
; address once ($2102/$2103 = 0), the NMI handler copies the 544 bytes of
; the table at $0200 through $2104 by DMA, and the main loop moves sprite 0
; one column right and half a row down a frame. Only the console's reload
; of the OAM address at each vertical blank keeps the table in place from
; the second frame on. Run with oam.toml.
.include "fixture.inc"

TABLE   = $0200                 ; 128 sprites of 4 bytes, then 32 bytes

.segment "CODE"
.org $8000
reset:  native
        lda #$80
        sta $2100               ; forced blank
        stz $2121               ; the backdrop dark blue
        lda #$00
        sta $2122
        lda #$50
        sta $2122
        lda #$81                ; sprite palette 0, colour 1: yellow
        sta $2121
        lda #$FF
        sta $2122
        lda #$03
        sta $2122
        lda #$80
        sta $2115               ; the address moves after the high byte
        stz $2116
        stz $2117
        ldx #0                  ; tile 0: colour 1 all over
@tile:  lda #$FF
        cpx #8
        bcc @plane0
        lda #$00
@plane0:
        sta $2118
        stz $2119
        inx
        cpx #16
        bne @tile
        rep #$10
        .i16
        ldx #0                  ; every sprite below the picture
@hide:  stz TABLE,x
        lda #$E0
        sta TABLE + 1,x
        stz TABLE + 2,x
        stz TABLE + 3,x
        inx
        inx
        inx
        inx
        cpx #512
        bne @hide
@high:  stz TABLE,x             ; small, X below 256
        inx
        cpx #544
        bne @high
        sep #$10
        .i8
        lda #40
        sta TABLE + 1           ; sprite 0 at (0, 40)
        lda #$30
        sta TABLE + 3           ; priority 3
        stz $2101               ; 8x8 and 16x16 from word 0
        stz $2102               ; the OAM address, once
        stz $2103
        lda #$10
        sta $212C               ; sprites only
        lda #$0F
        sta $2100
        lda #$80
        sta $4200               ; NMI at each vertical blank
@loop:  wai
        inc TABLE               ; one column right
        lda TABLE
        lsr a
        clc
        adc #40
        sta TABLE + 1           ; and half a row down
        bra @loop

        .res $8100 - *, $FF
nmi:    pha
        stz $4300               ; A to B, one register
        lda #$04
        sta $4301               ; $2104
        lda #<TABLE
        sta $4302
        lda #>TABLE
        sta $4303
        stz $4304
        lda #<544
        sta $4305
        lda #>544
        sta $4306
        lda #$01
        sta $420B
        lda $4210               ; acknowledge
        pla
        rti

header "OAM RELOAD"
vectors $8100, 0
