; A game whose future leans on what the hardware keeps from one frame to
; the next, for save states. Its main loop (the resume point of state.toml)
; takes one or two steps of each latch a pass: half a colour, half an OAM
; pair, half a mode 7 value, half of BG1's scroll, a byte of the VRAM, WRAM
; and pad read ports, the counter latch's flip-flop; it reads back what
; these give, with the last pass's product, the sound program's sum and a
; byte of SRAM, and folds each byte into SUM, so that a run at another
; frame is at another place in each of them. BG1 shows this code as its
; map and tiles in the colours the loop writes. An IRQ at line 100 and the
; NMI wake the loop twice a frame. The sound program plays a decaying tone
; keyed on and off by timer 0 and a noise voice modulated by it, both into
; an echo with feedback, and hands the main CPU a running sum of timer 2
; and of what the main CPU sends it. A state that forgets any of this
; gives another SUM, other memories, another picture or other sound after
; it is loaded.
.include "fixture.inc"

SUM     = $10                   ; 16-bit: every byte read back, folded in
PASSES  = $12                   ; 16-bit: passes of the main loop
IRQS    = $14                   ; 16-bit
NMIS    = $16                   ; 16-bit
TMP     = $18                   ; 16-bit
STEPS   = $1A                   ; steps left in this pass

.segment "CODE"
.org $8000
reset:  native
        spc_upload spc_program, spc_end, SPC_ORG, SPC_ORG + spc_start - spc_program

        ; 1 KiB of this code into VRAM from word 0, and into 7F:0000
        ; through the WRAM port: bytes that the read ports give back.
        lda #$80
        sta $2115               ; the address moves after the high byte
        stz $2116
        stz $2117
        lda #$01
        sta $4300               ; A to B, two registers
        lda #$18
        sta $4301               ; $2118/$2119
        stz $4310               ; A to B, one register
        lda #$80
        sta $4311               ; $2180
        stz $2181
        stz $2182
        lda #$01
        sta $2183               ; 7F:0000
        ldx #0
@dma:   stz $4302,x
        lda #$80
        sta $4303,x
        stz $4304,x
        stz $4305,x
        lda #$04
        sta $4306,x             ; 1024 bytes from 00:8000
        txa
        clc
        adc #$10
        tax
        cpx #$20
        bne @dma
        lda #$03
        sta $420B
        ; The read ports back at the start.
        stz $2116
        stz $2117
        stz $2181
        stz $2182
        lda #$01
        sta $2183
        stz $2121               ; CGRAM, OAM from 0
        stz $2102
        stz $2103
        lda #$01                ; the pad latched
        sta $4016
        stz $4016
        lda #$01                ; BG1 in mode 1 from VRAM 0 (this code as its
        sta $2105               ; map and tiles), the colours that the main
        sta $212C               ; loop writes
        lda #$0F
        sta $2100
        lda #100                ; IRQ at line 100, NMI, automatic pad read
        sta $4209
        stz $420A
        lda #$A1
        sta $4200
        cli
        jmp main

        .res $8200 - *, $FF
        .a8
        .i8
main:   wai
        rep #$20
        .a16
        inc PASSES
        sep #$20
        .a8
        lda PASSES              ; one step, or two in every other pass
        and #$01
        inc a
        sta STEPS
@step:  jsr step
        dec STEPS
        bne @step
        lda PASSES              ; the product of the last pass's $4202
        sta $4203
        sta $4202
        lda $4216
        jsr fold
        lda $4217
        jsr fold
        lda f:$700000
        inc a
        sta f:$700000
        jsr fold
        lda PASSES
        and #$0F
        bne @keep
        lda #$01                ; the pad latched again every 16 passes
        sta $4016
        stz $4016
@keep:  jmp main

; One step of each latch, and the bytes read back folded in.
step:   lda $2134               ; the product of the last step's matrix
        jsr fold
        lda $2135
        jsr fold
        lda $2136
        jsr fold
        lda PASSES
        sta $2142               ; to the sound program
        sta $2122               ; half a colour
        sta $2104               ; half an OAM pair
        sta $211B               ; half of mode 7 A
        inc a
        sta $211C               ; mode 7 B, whose high byte the product takes
        sta $210D               ; half of BG1's scroll (and of mode 7's)
        lda $2137               ; the counters latched
        lda $213C               ; H, its low or its high byte
        jsr fold
        lda $2180
        jsr fold
        lda $2139
        jsr fold
        lda $213A
        jsr fold
        lda $4016
        jsr fold
        lda $2140
        jsr fold
        rts

; SUM = SUM * 2 + the carry out + A, so that the order counts.
fold:   rep #$20
        .a16
        and #$00FF
        sta TMP
        lda SUM
        asl a
        adc TMP
        sta SUM
        sep #$20
        .a8
        rts

        .res $8300 - *, $FF
nmi:    rep #$20
        .a16
        pha
        inc NMIS
        sep #$20
        .a8
        lda $4210
        rep #$20
        .a16
        pla
        rti

        .res $8320 - *, $FF
irq:    rep #$20
        .a16
        pha
        inc IRQS
        sep #$20
        .a8
        lda $4211               ; acknowledge: the line drops
        rep #$20
        .a16
        pla
        rti

; The SPC700 program, as bytes.
SPC_ORG = $0200

spc_program:
; The directory: source 0 a square of 16 samples that loops on itself.
        .word SPC_ORG + tone - spc_program, SPC_ORG + tone - spc_program
tone:   .byte $C3
        .byte $77, $77, $77, $77, $99, $99, $99, $99
spc_start:
        dsp_set $0C, $7F        ; main volume
        dsp_set $1C, $7F
        dsp_set $2C, $40        ; echo volume
        dsp_set $3C, $40
        dsp_set $0D, $40        ; feedback
        dsp_set $0F, $40        ; FIR: the two oldest inputs
        dsp_set $1F, $20
        dsp_set $4D, $03        ; echo of voices 0 and 1
        dsp_set $6D, $80        ; echo buffer at $8000
        dsp_set $7D, $02        ; 2 x 2048 bytes
        dsp_set $5D, >SPC_ORG   ; the directory
        dsp_set $00, $40        ; voice 0: the tone, decaying to a low sustain
        dsp_set $01, $40
        dsp_set $02, $00
        dsp_set $03, $04
        dsp_set $04, $00
        dsp_set $05, $FF
        dsp_set $06, $4A
        dsp_set $10, $20        ; voice 1: noise, its pitch modulated by voice 0
        dsp_set $11, $20
        dsp_set $12, $00
        dsp_set $13, $08
        dsp_set $14, $00
        dsp_set $15, $8F
        dsp_set $16, $E0
        dsp_set $3D, $02
        dsp_set $2D, $02
        dsp_set $6C, $1C        ; on, echo writes, noise rate 28
        dsp_set $4C, $03
        .byte $8F, 200, $FA     ; mov $FA, #200: timer 0 counts every 25600 cycles
        .byte $8F, 50, $FC      ; mov $FC, #50: timer 2 every 800
        .byte $8F, $05, $F1     ; mov $F1, #$05: both on
loop:   .byte $E4, $FD          ; mov a, $FD: timer 0's count
        .byte $F0, <(count - key) ; beq count
key:    .byte $E4, $03          ; mov a, $03
        .byte $48, $01          ; eor a, #1
        .byte $C4, $03          ; mov $03, a
        .byte $8F, $5C, $F2     ; mov $F2, #$5C
        .byte $C4, $F3          ; mov $F3, a: key off voice 0 when 1
        .byte $D0, <(count - on) ; bne count
on:     dsp_set $4C, $01        ; else key it on
count:  .byte $E4, $FF          ; mov a, $FF: timer 2's count
        .byte $60               ; clrc
        .byte $84, $F6          ; adc a, $F6: what the main CPU sent
        .byte $84, $00          ; adc a, $00
        .byte $C4, $00          ; mov $00, a
        .byte $C4, $F4          ; mov $F4, a: to the main CPU
        .byte $2F, <(loop - spc_end) ; bra loop
spc_end:

header "SAVE STATES"
vectors $8300, $8320
