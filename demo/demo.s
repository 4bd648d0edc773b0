; The project's own demo game: a LoROM image of 32 KiB. It draws the line
; "OSTREL DEMO" on background 1 (mode 1) over a colour gradient that HDMA
; writes into the backdrop colour line by line, bounces a 16x16 sprite
; round the screen (its OAM copied by DMA in every vertical blank), and has
; the sound processor play a short tone: a small SPC700 program sent
; through the boot ROM's transfer protocol. A sound processor that does not
; answer costs a bounded wait and leaves the demo silent.
;
; VRAM (word addresses): background characters at $0000 (each glyph at its
; ASCII code, so the text's bytes are its tile numbers), the background map
; at $1000, sprite characters at $2000.
;
; Registers are written by number, each with its name or purpose beside it.
; A stays 8-bit and X and Y 16-bit outside the short stretches marked.

.p816
.smart -

.segment "ZEROPAGE"
frame:  .res 2                  ; frames since the screen went on
ball_dx: .res 1                 ; the ball's step per frame: +-2 across,
ball_dy: .res 1                 ; +-1 down

.segment "BSS"
; The copy of OAM that the NMI handler sends: 128 sprites of 4 bytes, then
; 32 bytes of their ninth X bits and sizes. Sprite 0 is the ball.
oam_copy:
ball_x: .res 1
ball_y: .res 1
ball_tile: .res 1
ball_attr: .res 1
        .res 544 - 4

.segment "CODE"

reset:
        sei
        clc
        xce                     ; native mode
        rep #$38                ; 16-bit A, X and Y; binary arithmetic
        .a16
        .i16
        ldx #$1FFF
        txs
        lda #$0000
        tcd                     ; direct page at 0
        stz frame
        sep #$20
        .a8
        lda #$8F
        sta $2100               ; INIDISP: forced blank while we set up
        stz $4200               ; NMITIMEN: no NMI, no pad reading yet
        stz $420C               ; HDMAEN: no HDMA yet

        ; The registers that would change the picture if left as the power
        ; came on: mosaic, BG1 scroll, windows, sub screen, colour math,
        ; interlace.
        stz $2106               ; MOSAIC
        stz $210D               ; BG1HOFS, written twice
        stz $210D
        stz $210E               ; BG1VOFS, written twice
        stz $210E
        stz $2123               ; W12SEL
        stz $2124               ; W34SEL
        stz $2125               ; WOBJSEL
        stz $212D               ; TS: nothing on the sub screen
        stz $212E               ; TMW
        stz $212F               ; TSW
        stz $2130               ; CGWSEL
        stz $2131               ; CGADSUB: no colour math
        stz $2133               ; SETINI: 224 lines, no interlace

        ; All of VRAM to zero, so that every tile and map entry we do not
        ; write is blank: DMA channel 0 from one fixed zero byte, 64 KiB.
        lda #$80
        sta $2115               ; VMAIN: step after the high byte
        stz $2116               ; VMADD = 0
        stz $2117
        lda #$09
        sta $4300               ; DMAP0: fixed source, to two registers
        lda #$18
        sta $4301               ; BBAD0: VMDATAL and VMDATAH
        ldx #zero_byte
        stx $4302               ; A1T0: the zero byte
        stz $4304               ; A1B0: bank 0
        stz $4305               ; DAS0: 0 means 65536 bytes
        stz $4306
        lda #$01
        sta $420B               ; MDMAEN: channel 0

        jsr load_tiles

        ; The text into the background map: row 13, column 10.
        ldx #$11AA
        stx $2116               ; VMADD
        ldy #0
text_char:
        lda text,y
        beq text_done
        sta $2118               ; tile number: the character's code
        stz $2119               ; palette 0, priority 0, no flips
        iny
        bra text_char
text_done:

        ; Colours: the backdrop before HDMA takes over, the text's and the
        ; ball's (BGR, 5 bits each, low byte first).
        stz $2121               ; CGADD: colour 0, the top of the gradient
        stz $2122
        lda #$20
        sta $2122
        lda #1                  ; colour 1 of background palette 0: white
        sta $2121
        lda #$FF
        sta $2122
        lda #$7F
        sta $2122
        lda #129                ; colour 1 of sprite palette 0: yellow
        sta $2121
        lda #$FF
        sta $2122
        lda #$03
        sta $2122

        ; Mode 1 with BG1 and sprites on the main screen.
        lda #$01
        sta $2105               ; BGMODE: mode 1, 8x8 tiles
        lda #$10
        sta $2107               ; BG1SC: map at $1000, 32x32
        stz $210B               ; BG12NBA: characters at $0000
        lda #$61
        sta $2101               ; OBSEL: 16x16 and 32x32, characters at $2000
        lda #$11
        sta $212C               ; TM: BG1 and sprites

        ; Every sprite below the picture (Y 240), then the ball.
        lda #$F0
        ldx #0
hide_sprite:
        sta oam_copy,x
        inx
        cpx #512
        bne hide_sprite
clear_high:
        stz oam_copy,x          ; ninth X bits 0, small size
        inx
        cpx #544
        bne clear_high
        lda #40
        sta ball_x
        sta ball_y
        stz ball_tile           ; tile 0 and 1 above 16 and 17
        lda #$30
        sta ball_attr           ; priority 3, palette 0, no flips
        lda #2
        sta ball_dx
        lda #1
        sta ball_dy
        jsr copy_oam

        ; The gradient: HDMA channel 1 writes colour 0 once every 8 lines,
        ; as CGADD twice, then CGDATA twice.
        lda #$03
        sta $4310               ; DMAP1: two registers, each written twice
        lda #$21
        sta $4311               ; BBAD1: CGADD, then CGDATA
        ldx #gradient
        stx $4312               ; A1T1: the table
        stz $4314               ; A1B1: bank 0
        lda #$02
        sta $420C               ; HDMAEN: channel 1

        lda #$0F
        sta $2100               ; INIDISP: screen on, full brightness
        lda $4210               ; RDNMI: drop a flag raised before now
        lda #$80
        sta $4200               ; NMITIMEN: NMI at every vertical blank

        jsr play_tone

main_loop:
        wai                     ; the NMI handler has sent the OAM copy
        jsr move_ball
        bra main_loop

; Copies 1-bit tiles into VRAM as colour 1 of 4-bit tiles (planes 2 and 3
; stay as cleared). Each record of `tiles`: the VRAM word address, then 8
; rows; $FFFF ends the list.
load_tiles:
        .a8
        .i16
        ldx #0
tile_record:
        rep #$20
        .a16
        lda tiles,x
        bmi tiles_done
        sta $2116               ; VMADD
        sep #$20
        .a8
        inx
        inx
        ldy #8
tile_row:
        lda tiles,x
        sta $2118               ; plane 0: the row's pixels
        stz $2119               ; plane 1: none
        inx
        dey
        bne tile_row
        bra tile_record
tiles_done:
        .a16
        sep #$20
        .a8
        rts

; OAM from its copy, by DMA channel 0: only in vertical blank or forced
; blank.
copy_oam:
        .a8
        .i16
        stz $2102               ; OAMADD = 0
        stz $2103
        stz $4300               ; DMAP0: one register, source steps
        lda #$04
        sta $4301               ; BBAD0: OAMDATA
        ldx #oam_copy
        stx $4302               ; A1T0
        stz $4304               ; A1B0: bank 0 (work RAM's first 8 KiB)
        ldx #544
        stx $4305               ; DAS0
        lda #$01
        sta $420B               ; MDMAEN: channel 0
        rts

; One step of the ball; it turns at the edges of the 256x224 picture.
move_ball:
        .a8
        .i16
        lda ball_x
        clc
        adc ball_dx
        sta ball_x
        beq turn_x              ; left edge
        cmp #240                ; right edge: 256 - 16
        bne move_y
turn_x:
        lda #0
        sec
        sbc ball_dx
        sta ball_dx
move_y:
        lda ball_y
        clc
        adc ball_dy
        sta ball_y
        beq turn_y              ; top edge
        cmp #208                ; bottom edge: 224 - 16
        bne moved
turn_y:
        lda #0
        sec
        sbc ball_dy
        sta ball_dy
moved:
        rts

; Sends `spc_program` to the sound processor's boot ROM and starts it. The
; boot ROM shows $AA, $BB in ports 0 and 1 when it is ready; a block starts
; with its address in ports 2 and 3, a non-zero port 1 and $CC in port 0;
; each byte goes to port 1 with its index in port 0, which the boot ROM
; echoes; an address with a zero port 1 and an index past the last byte's
; plus one starts the program. A wait that lasts too long ends the
; transfer: without an answer there is no sound, but no hang either.
play_tone:
        .a8
        .i16
        rep #$20
        .a16
        ldx #16384              ; tries: some 80 ms on the console
wait_ready:
        lda $2140               ; APUIO0 and APUIO1
        cmp #$BBAA
        beq spc_ready
        dex
        bne wait_ready
        sep #$20
        .a8
        rts
spc_ready:
        .a16
        sep #$20
        .a8
        ldx spc_load
        stx $2142               ; APUIO2, APUIO3: where the block goes
        lda #$01
        sta $2141               ; APUIO1: a block follows
        lda #$CC
        sta $2140               ; APUIO0: begin
        jsr wait_echo
        bcs spc_quiet
        ldy #0
spc_byte:
        lda spc_program,y
        sta $2141               ; the byte
        tya
        sta $2140               ; its index, low 8 bits
        jsr wait_echo
        bcs spc_quiet
        iny
        cpy spc_size
        bne spc_byte
        ldx spc_entry
        stx $2142               ; where the program starts
        stz $2141               ; no more blocks
        tya
        inc a
        sta $2140               ; the last index plus two
        jsr wait_echo
spc_quiet:
        rts

; Waits until APUIO0 reads A; carry clear when it did, set when the sound
; processor did not answer in time.
wait_echo:
        .a8
        .i16
        phx
        ldx #16384              ; tries: far longer than an answer takes
echo_try:
        cmp $2140
        beq echo_seen
        dex
        bne echo_try
        plx
        sec
        rts
echo_seen:
        plx
        clc
        rts

nmi:
        rep #$30
        .a16
        .i16
        pha
        phx
        phy
        inc frame
        sep #$20
        .a8
        lda $4210               ; RDNMI: acknowledge the NMI
        jsr copy_oam
        rep #$30
        .a16
        ply
        plx
        pla
        rti

ignore:
        rti                     ; interrupts the demo does not use

; ---- Data (bank 0, after the code) ----

zero_byte:
        .byte 0

text:
        .byte "OSTREL DEMO", 0

; The 1-bit tiles for `load_tiles`: the letters of the text, each at its
; code, then the four tiles of the ball, a face:
;   .....######.....
;   ...##########...
;   ..############..
;   .##############.
;   .###..####..###.
;   ####..####..####
;   ################
;   ################
;   ################
;   ###.########.###
;   .###.######.###.
;   .####......####.
;   ..############..
;   ...##########...
;   .....######.....
;   ................
tiles:
        .word 'D' * 16
        .byte %11111000, %11001100, %11000110, %11000110
        .byte %11000110, %11001100, %11111000, %00000000
        .word 'E' * 16
        .byte %11111110, %11000000, %11000000, %11111100
        .byte %11000000, %11000000, %11111110, %00000000
        .word 'L' * 16
        .byte %11000000, %11000000, %11000000, %11000000
        .byte %11000000, %11000000, %11111110, %00000000
        .word 'M' * 16
        .byte %11000110, %11101110, %11111110, %11010110
        .byte %11000110, %11000110, %11000110, %00000000
        .word 'O' * 16
        .byte %01111100, %11000110, %11000110, %11000110
        .byte %11000110, %11000110, %01111100, %00000000
        .word 'R' * 16
        .byte %11111100, %11000110, %11000110, %11111100
        .byte %11011000, %11001100, %11000110, %00000000
        .word 'S' * 16
        .byte %01111100, %11000110, %11000000, %01111100
        .byte %00000110, %11000110, %01111100, %00000000
        .word 'T' * 16
        .byte %11111110, %00111000, %00111000, %00111000
        .byte %00111000, %00111000, %00111000, %00000000
        .word $2000             ; ball, top left (tile 0)
        .byte %00000111, %00011111, %00111111, %01111111
        .byte %01110011, %11110011, %11111111, %11111111
        .word $2010             ; top right (tile 1)
        .byte %11100000, %11111000, %11111100, %11111110
        .byte %11001110, %11001111, %11111111, %11111111
        .word $2100             ; bottom left (tile 16)
        .byte %11111111, %11101111, %01110111, %01111000
        .byte %00111111, %00011111, %00000111, %00000000
        .word $2110             ; bottom right (tile 17)
        .byte %11111111, %11110111, %11101110, %00011110
        .byte %11111100, %11111000, %11100000, %00000000
        .word $FFFF

; HDMA table of the gradient: 28 bands of 8 lines, from dark blue at the
; top to a lighter violet blue; each band writes 0, 0 to CGADD and its
; colour to CGDATA.
gradient:
        .repeat 28, i
        .byte 8, 0, 0
        .word (i / 2) | (i / 4) << 5 | (8 + i * 2 / 3) << 10
        .endrepeat
        .byte 0

; The sound program and how `play_tone` sends it: the SPC700 address of the
; block, its size and where the program starts.
SPC_ORG = $0200
spc_load:
        .word SPC_ORG
spc_size:
        .word spc_end - spc_program
spc_entry:
        .word SPC_ORG + spc_start - spc_program

; SPC700 code and data, as bytes. At $0200 the sample directory (DIR $02):
; sample 0 starts and loops at the sample below. The sample is one BRR
; block of 16 steps, a square wave; it loops on itself.
spc_program:
        .word SPC_ORG + spc_sample - spc_program, SPC_ORG + spc_sample - spc_program
spc_sample:
        .byte $C3               ; shift 12, filter 0, loop, end
        .byte $44, $44, $44, $44, $CC, $CC, $CC, $CC
; The program: set the DSP registers from the table (register, value),
; which ends by keying voice 0 on; let timer 0 count 16 periods of 32 ms;
; key the voice off and stay idle.
spc_start:
        .byte $CD, $00          ; mov x, #0
spc_set_reg:
        .byte $F5               ; mov a, !dsp_table+x
        .word SPC_ORG + spc_dsp_table - spc_program
        .byte $C4, $F2          ; mov $F2, a       (DSP address)
        .byte $3D               ; inc x
        .byte $F5               ; mov a, !dsp_table+x
        .word SPC_ORG + spc_dsp_table - spc_program
        .byte $C4, $F3          ; mov $F3, a       (DSP data)
        .byte $3D               ; inc x
        .byte $C8, spc_dsp_end - spc_dsp_table ; cmp x, #table size
        .byte $D0, <(spc_set_reg - spc_regs_set) ; bne spc_set_reg
spc_regs_set:
        .byte $8F, $00, $FA     ; mov $FA, #0      (timer 0: 8 kHz / 256)
        .byte $8F, $01, $F1     ; mov $F1, #$01    (start timer 0)
        .byte $8D, 16           ; mov y, #16
spc_tick:
        .byte $E4, $FD          ; mov a, $FD       (periods since last read)
        .byte $F0, <(spc_tick - spc_tick_seen) ; beq spc_tick
spc_tick_seen:
        .byte $FE, <(spc_tick - spc_ticks_done) ; dbnz y, spc_tick
spc_ticks_done:
        .byte $8F, $5C, $F2     ; mov $F2, #$5C    (KOFF)
        .byte $8F, $01, $F3     ; mov $F3, #$01    (voice 0)
        .byte $2F, $FE          ; bra to itself
spc_dsp_table:
        .byte $6C, $20          ; FLG: out of reset, sound on, no echo writes
        .byte $5C, $00          ; KOFF: none
        .byte $2D, $00          ; PMON: no pitch modulation
        .byte $3D, $00          ; NON: no noise
        .byte $4D, $00          ; EON: no echo
        .byte $0C, $7F          ; MVOLL
        .byte $1C, $7F          ; MVOLR
        .byte $2C, $00          ; EVOLL
        .byte $3C, $00          ; EVOLR
        .byte $5D, >SPC_ORG     ; DIR: the directory at the block's start
        .byte $00, $60          ; V0VOLL
        .byte $01, $60          ; V0VOLR
        .byte $02, $85          ; V0PITCHL: $0385, 440 Hz for 16 steps
        .byte $03, $03          ; V0PITCHH
        .byte $04, $00          ; V0SRCN: sample 0
        .byte $05, $8F          ; V0ADSR1: envelope on, fastest attack
        .byte $06, $E0          ; V0ADSR2: sustain at full level
        .byte $4C, $01          ; KON: voice 0
spc_dsp_end:
spc_end:

.segment "HEADER"
        .byte "OSTREL DEMO"     ; title, 21 bytes padded with blanks
        .res 21 - 11, $20
        .byte $20               ; map mode: LoROM
        .byte $00               ; cartridge: ROM only
        .byte $05               ; ROM size: 32 KiB
        .byte $00               ; no SRAM
        .byte $01               ; country
        .byte $00               ; maker
        .byte $00               ; version
        .word $FFFF, $0000      ; checksum complement and checksum (not checked)

.segment "VECTORS"
        .word 0, 0              ; FFE0, FFE2: unused
        .word ignore            ; FFE4: native COP
        .word ignore            ; FFE6: native BRK
        .word ignore            ; FFE8: native ABORT
        .word nmi               ; FFEA: native NMI
        .word 0                 ; FFEC: unused
        .word ignore            ; FFEE: native IRQ
        .word 0, 0              ; FFF0, FFF2: unused
        .word ignore            ; FFF4: emulation COP
        .word 0                 ; FFF6: unused
        .word ignore            ; FFF8: emulation ABORT
        .word ignore            ; FFFA: emulation NMI
        .word reset             ; FFFC: reset
        .word ignore            ; FFFE: emulation IRQ and BRK
