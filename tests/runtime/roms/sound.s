; Known notes from a small SPC700 program, sent through the boot program:
; a music note (voice 0, 500 Hz, 200 ms, then its key off), a sound effect
; (voice 2, 750 Hz, 200 ms, keyed on while bit 2 of the driver's byte at
; $0010 is set; sound.toml names that byte), and a blip of 16 samples
; (voice 1) with an echo 3 x 512 samples later. Each part starts after 100
; ms of silence; timer 0 counts the time, 10 ms a count. The main CPU only
; sends the program and waits.
.include "fixture.inc"

sound_main

; The SPC700 program, as bytes.
SPC_ORG = $0200
MASK    = $10                   ; the driver's byte of effect voices

spc_program:
; The directory at $0200: source 0 the tone, looping on itself; source 1
; the blip, one block that ends.
        .word SPC_ORG + tone - spc_program, SPC_ORG + tone - spc_program
        .word SPC_ORG + blip - spc_program, SPC_ORG + blip - spc_program
tone:   .byte $C3               ; range 12, loop, end: a square of 16 samples
        .byte $77, $77, $77, $77, $99, $99, $99, $99
blip:   .byte $B1               ; range 11, end: 16 samples of 7168
        .byte $77, $77, $77, $77, $77, $77, $77, $77
spc_start:
        dsp_set $6C, $00        ; FLG: on, sound, echo writes
        dsp_set $0C, $7F        ; main volume
        dsp_set $1C, $7F
        dsp_set $2C, $7F        ; echo volume
        dsp_set $3C, $7F
        dsp_set $0D, $00        ; no feedback
        dsp_set $7F, $40        ; FIR: coefficient 7 alone, the input read now
        dsp_set $4D, $02        ; echo of voice 1
        dsp_set $6D, $80        ; echo buffer at $8000
        dsp_set $7D, $03        ; 3 x 2048 bytes: 1536 samples
        dsp_set $5D, >SPC_ORG   ; the directory
        dsp_set $5C, $00        ; no key off
        dsp_set $00, $60        ; voice 0: 500 Hz, 16 samples a period
        dsp_set $01, $60
        dsp_set $02, $00
        dsp_set $03, $04
        dsp_set $04, $00
        dsp_set $05, $8F        ; attack at once, sustain at full
        dsp_set $06, $E0
        dsp_set $20, $60        ; voice 2: 750 Hz
        dsp_set $21, $60
        dsp_set $22, $00
        dsp_set $23, $06
        dsp_set $24, $00
        dsp_set $25, $8F
        dsp_set $26, $E0
        dsp_set $10, $60        ; voice 1: the blip, a source sample a sample
        dsp_set $11, $60
        dsp_set $12, $00
        dsp_set $13, $10
        dsp_set $14, $01
        dsp_set $15, $8F
        dsp_set $16, $E0
        ram_set $FA, 80         ; timer 0: 80 steps of 128 cycles, 10 ms
        ram_set $F1, $01
        wait_ms 100
        dsp_set $4C, $01        ; the music note
        wait_ms 200
        dsp_set $5C, $01
        wait_ms 100
        dsp_set $5C, $00
        ram_set MASK, $04       ; voice 2 plays an effect
        dsp_set $4C, $04
        wait_ms 200
        dsp_set $5C, $04
        wait_ms 100
        ram_set MASK, $00
        dsp_set $5C, $00
        dsp_set $4C, $02        ; the blip
stay:   .byte $2F, $FE          ; bra stay
spc_end:

header "SOUND NOTES"
vectors 0, 0
