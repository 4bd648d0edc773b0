; The sound at the console's level: a BRR source whose samples are all
; 7 << 12 >> 1 = 14336 in 15 bits (28672 at the console's scale), played
; at pitch $1000 (the kernel's four weights at fraction 0 sum to 2044:
; 28672 * 2044 >> 11 = 28616) at the full envelope (28616 * 2047 >> 11 =
; 28602), at volume 127 on the left and -128 on the right (28378 and
; -28602) and main volume 127. Parts of 100 ms, timed by timer 0 in counts
; of 10 ms:
; - one voice: 28378 * 127 >> 7 = 28156, -28602 * 127 >> 7 = -28379;
; - two voices, whose sums clamp in the mix: 32767 * 127 >> 7 = 32511,
;   -32768 * 127 >> 7 = -32512;
; - one voice again for 50 ms, the second's key off first;
; - the voice with its echo (a buffer of 4 bytes, coefficient 7 at 127,
;   echo volume 127, no feedback), which clamps at the output: 32767 and
;   -32768;
; - its echo alone, main volume 0: the echo mix read back halved, 14189
;   and -14301, through the filter (* 127 >> 6) 28156 and -28379, at the
;   echo volume 27936 and -28158;
; then a key off. The main CPU only sends the program and waits.
.include "fixture.inc"

sound_main

; The SPC700 program, as bytes.
SPC_ORG = $0200

spc_program:
; The directory at $0200: source 0, one block looping on itself.
        .word SPC_ORG + full - spc_program, SPC_ORG + full - spc_program
full:   .byte $C3               ; range 12, loop, end: 16 samples of 7
        .byte $77, $77, $77, $77, $77, $77, $77, $77
spc_start:
        dsp_set $6D, $80        ; echo buffer at $8000
        dsp_set $7D, $00        ; of 4 bytes: the echo a sample late
        dsp_set $6C, $00        ; FLG: on, sound, echo writes
        dsp_set $0C, $7F        ; main volume
        dsp_set $1C, $7F
        dsp_set $2C, $00        ; no echo yet
        dsp_set $3C, $00
        dsp_set $0D, $00        ; no feedback
        dsp_set $7F, $7F        ; FIR: coefficient 7 alone, the input read now
        dsp_set $4D, $00
        dsp_set $5D, >SPC_ORG   ; the directory
        dsp_set $5C, $00        ; no key off
        dsp_set $00, $7F        ; voice 0: 127 left, -128 right, a source sample a sample
        dsp_set $01, $80
        dsp_set $02, $00
        dsp_set $03, $10
        dsp_set $04, $00
        dsp_set $05, $8F        ; attack at once, sustain at full
        dsp_set $06, $E0
        dsp_set $10, $7F        ; voice 1: the same
        dsp_set $11, $80
        dsp_set $12, $00
        dsp_set $13, $10
        dsp_set $14, $00
        dsp_set $15, $8F
        dsp_set $16, $E0
        ram_set $FA, 80         ; timer 0: 80 steps of 128 cycles, 10 ms
        ram_set $F1, $01
        wait_ms 50
        dsp_set $4C, $01        ; one voice
        wait_ms 100
        dsp_set $4C, $02        ; two voices
        wait_ms 100
        dsp_set $5C, $02        ; one voice again
        wait_ms 50
        dsp_set $5C, $00
        dsp_set $2C, $7F        ; with its echo
        dsp_set $3C, $7F
        dsp_set $4D, $01
        wait_ms 100
        dsp_set $0C, $00        ; its echo alone
        dsp_set $1C, $00
        wait_ms 100
        dsp_set $5C, $01
stay:   .byte $2F, $FE          ; bra stay
spc_end:

header "SOUND LEVEL"
vectors 0, 0
