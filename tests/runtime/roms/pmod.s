; Pitch modulation: voice 1, a tone, has its pitch modulated by voice 0, a
; loud source kept out of the mix (volume 0), both at full envelope. Every
; second, from 100 ms on, the program keys both on again with other pitch
; registers and another modulator:
;   tone $0400 (500 Hz), a steady +28672: 1.875 times its pitch
;   tone $0600 (750 Hz), a triangle of peak 28672 at $0089 (67 Hz)
;   tone $0800 (1000 Hz), a steady -8192: 0.75 times its pitch
;   tone $0300 (375 Hz), the triangle at $0107 (128 Hz)
;   tone $0200 (250 Hz), the triangle at $01F3 (244 Hz)
; then keys both off. The steady parts move the tone by the modulation's
; depth, the triangles spread it into sidebands; each second's spectrum
; and the level show both. Last, voice 2 plays the steady source for
; 100 ms and the program sends its envelope out ($28) and sample out ($29)
; through ports 0 and 1; the main CPU keeps what the ports show at $0010
; and $0011 of WRAM.
.include "fixture.inc"

.segment "CODE"
.org $8000
        native
        spc_upload spc_program, spc_end, SPC_ORG, SPC_ORG + spc_start - spc_program
copy:   lda $2140
        sta $10
        lda $2141
        sta $11
        bra copy

; The SPC700 program, as bytes.
SPC_ORG = $0200

; step TONE, SOURCE, PITCH: both voices keyed on again, the tone at its
; pitch register TONE, the modulator playing SOURCE at PITCH; a second.
.macro step tone, source, pitch
        dsp_set $12, <tone
        dsp_set $13, >tone
        dsp_set $04, source
        dsp_set $02, <pitch
        dsp_set $03, >pitch
        dsp_set $4C, $03
        wait_ms 1000
.endmacro

spc_program:
; The directory at $0200, every source one block looping on itself: 0 the
; triangle 0 2 4 6 7 6 4 2 0 -2 -4 -6 -7 -6 -4 -2, 1 a steady 7, 2 a
; steady -2 (range 12: 7 << 12 >> 1 = 14336, at the console's scale 28672).
        .word SPC_ORG + tri - spc_program, SPC_ORG + tri - spc_program
        .word SPC_ORG + up - spc_program, SPC_ORG + up - spc_program
        .word SPC_ORG + down - spc_program, SPC_ORG + down - spc_program
tri:    .byte $C3               ; range 12, loop, end
        .byte $02, $46, $76, $42, $0E, $CA, $9A, $CE
up:     .byte $C3
        .byte $77, $77, $77, $77, $77, $77, $77, $77
down:   .byte $C3
        .byte $EE, $EE, $EE, $EE, $EE, $EE, $EE, $EE
spc_start:
        dsp_set $6C, $20        ; FLG: on, sound, no echo writes
        dsp_set $0C, $7F        ; main volume
        dsp_set $1C, $7F
        dsp_set $2C, $00        ; no echo
        dsp_set $3C, $00
        dsp_set $4D, $00
        dsp_set $3D, $00        ; no noise
        dsp_set $5D, >SPC_ORG   ; the directory
        dsp_set $5C, $00        ; no key off
        dsp_set $2D, $02        ; voice 1 modulated by voice 0
        dsp_set $00, $00        ; voice 0: the modulator, not heard
        dsp_set $01, $00
        dsp_set $05, $8F        ; attack at once, sustain at full
        dsp_set $06, $E0
        dsp_set $10, $50        ; voice 1: the tone
        dsp_set $11, $50
        dsp_set $14, $00
        dsp_set $15, $8F
        dsp_set $16, $E0
        dsp_set $20, $00        ; voice 2: the steady source, not heard
        dsp_set $21, $00
        dsp_set $22, $00
        dsp_set $23, $10
        dsp_set $24, $01
        dsp_set $25, $8F
        dsp_set $26, $E0
        ram_set $FA, 80         ; timer 0: 80 steps of 128 cycles, 10 ms
        ram_set $F1, $01
        wait_ms 100
        step $0400, 1, $0100
        step $0600, 0, $0089
        step $0800, 2, $0100
        step $0300, 0, $0107
        step $0200, 0, $01F3
        dsp_set $5C, $03        ; both off
        dsp_set $4C, $04        ; the steady voice
        wait_ms 100
        .byte $8F, $28, $F2     ; mov $F2, #$28
        .byte $E4, $F3          ; mov a, $F3
        .byte $C4, $F4          ; mov $F4, a
        .byte $8F, $29, $F2     ; mov $F2, #$29
        .byte $E4, $F3          ; mov a, $F3
        .byte $C4, $F5          ; mov $F5, a
stay:   .byte $2F, $FE          ; bra stay
spc_end:

header "PITCH MODULATION"
vectors 0, 0
