; The runtime's test game. Each scenario is a function at a fixed address,
; chosen at reset by the byte at $00, which the test runner sets before the
; run, or the game's C from its option "scenario"; the NMI and IRQ handlers
; choose their part the same way. rom_00.c holds the C of this code in the
; form the recompiler writes it, and game/hooks.c the game's own C that the
; profile hooks to the reset.

.p816
.smart -

SCENARIO   = $00        ; set by the runner
ARG        = $01        ; set by the runner: the IRQ line of scenario 1
FRAMES     = $02        ; NMIs handled, 16-bit
COUNT      = $04        ; the main loop's passes, 16-bit
IRQS       = $06        ; IRQs handled, 16-bit
NMI_COUNT  = $08        ; TIMING: COUNT when the NMI came, 16-bit
IRQ_COUNT  = $0A        ; TIMING: COUNT when the IRQ came, 16-bit
NMI_STATUS = $0C        ; TIMING: $4212 as the NMI handler starts
IRQ_STATUS = $0D        ; TIMING: $4212 as the IRQ handler starts
PAD        = $0E        ; TIMING: $4218-$4219 in the NMI handler, 16-bit
PTR        = $10        ; UNRESOLVED: a jump pointer, 16-bit
TASK       = $12        ; TASKS: the running task, 0 or 2
TASK_S     = $14        ; TASKS: each task's S while it waits, 16-bit each
COUNT_B    = $18        ; TASKS: task B's passes, 16-bit
SEEN_X     = $1A        ; TASKS: X as the NMI handler found it, 16-bit
LONG       = $1C        ; LONG_NMI: the long handler has run
POKED      = $30        ; PADS: a byte the test runner pokes
PADS       = $40        ; PADS: $4218-$4219 at each of the first 16 NMIs
POKE_LOG   = $60        ; PADS: POKED at each of the first 16 NMIs

NOWHERE    = $C000      ; no code there

.segment "CODE"
.org $8000

reset:  sei
        clc
        xce                     ; native mode
        rep #$30
        .a16
        .i16
        ldx #$1FFF
        txs
        sep #$30
        .a8
        .i8
        lda SCENARIO
        asl a
        tax
        jmp (scenarios,x)

        .res $8080 - *, $FF
scenarios:
        .word frames, timing, dma, stop_stp, stop_brk, stop_cop, unresolved
        .word mismatch, unsupported, lost, reset_returns, ctx_nowhere
        .word ctx_returns, spawn, nested, tasks, long_nmi, wai_irq, unmodelled
        .word pads, reads, pads, resumed

; 0: the NMI at every frame end, the main loop waiting in WAI.
        .res $8100 - *, $FF
        .a8
        .i8
frames: lda #$80
        sta $4200
@wait:  wai
        bra @wait

; 1: NMI, the IRQ at line ARG and the automatic joypad read; the main loop
; counts its passes, and the handlers note the count and clear it.
        .res $8200 - *, $FF
        .a8
        .i8
timing: lda ARG
        sta $4209
        stz $420A
        lda #$A1
        sta $4200
        rep #$20
        .a16
        cli
@loop:  inc COUNT
        bra @loop

; 2: channel 0 copies `table` through the WRAM port to 7E:0100, channel 1
; adds 8 copies of `fill` from a fixed address, both in one start; then
; channel 2 reads 4 bytes back through the port into 7E:0200.
        .res $8300 - *, $FF
        .a8
        .i8
dma:    stz $2183
        lda #$01
        sta $2182
        stz $2181
        rep #$20
        .a16
        lda #$8000              ; A to B, mode 0, to $2180
        sta $4300
        lda #.loword(table)
        sta $4302
        lda #$0010
        sta $4305
        lda #$8008              ; the same from a fixed address
        sta $4310
        lda #.loword(fill)
        sta $4312
        lda #$0008
        sta $4315
        sep #$20
        .a8
        stz $4304
        stz $4314
        lda #$03
        sta $420B
        stz $2181
        lda #$80                ; B to A, mode 0, from $2180
        sta $4320
        sta $4321
        lda #$7E
        sta $4324
        rep #$20
        .a16
        lda #$0200
        sta $4322
        lda #$0004
        sta $4325
        sep #$20
        .a8
        lda #$04
        sta $420B
        lda #$05                ; HDMA on channels 0 and 2: only counted
        sta $420C
        stp

        .res $8400 - *, $FF
        .a8
        .i8
stop_stp:
        stp

        .res $8500 - *, $FF
        .a8
        .i8
stop_brk:
        brk $00

        .res $8600 - *, $FF
        .a8
        .i8
stop_cop:
        cop $00

; 6: a jump through a pointer to where no known code is.
        .res $8700 - *, $FF
        .a8
        .i8
unresolved:
        rep #$20
        .a16
        lda #$1234
        sta PTR
        jmp (PTR)

; 7: PLP of a status the recompiler cannot know: the next block was made
; for 8-bit M and X, and runs with 16-bit ones.
        .res $8800 - *, $FF
        .a8
        .i8
mismatch:
        lda #$00
        pha
        plp
        bra @next
@next:  lda #$12
        stp

; 8: a call of a function the recompiler could not translate.
        .res $8900 - *, $FF
        .a8
        .i8
unsupported:
        jsr broken
        stp
        .res $8980 - *, $FF
        .a8
        .i8
broken: rts                     ; a stub in the C

; 9: a reset routine that returns with RTS.
        .res $8A00 - *, $FF
        .a8
        .i8
lost:   rts

; 10: a reset routine that runs into data: its C ends there.
        .res $8B00 - *, $FF
        .a8
        .i8
reset_returns:
        nop
        .byte $00, $00          ; data, not code (the game's profile says so)

; 11: an RTI over a frame built by the code starts an execution context,
; here at an address where no function starts.
        .res $8C00 - *, $FF
        .a8
        .i8
ctx_nowhere:
        phk
        pea NOWHERE
        php
        rti

; 12: a context whose function runs to its end.
        .res $8D00 - *, $FF
        .a8
        .i8
ctx_returns:
        phk
        pea ctx_end
        php
        rti
        .res $8D80 - *, $FF
        .a8
        .i8
ctx_end:
        nop
        .byte $00, $00          ; data, not code (the game's profile says so)

; 13: each context starts the next, until there are too many.
        .res $8E00 - *, $FF
        .a8
        .i8
spawn:  phk
        pea spawn
        php
        rti

; 14: an IRQ handler that clears I without reading $4211 is entered again
; and again.
        .res $8F00 - *, $FF
        .a8
        .i8
nested: lda #$20
        stz $4209
        stz $420A
        sta $4200
        cli
@loop:  bra @loop

; 15: two tasks switched by the NMI handler, each on a stack of its own and
; with its own 16-bit X and Y, which it checks on every pass. Task B's stack
; starts as if an NMI had stopped it at its entry: from its S up, the Y, X
; and A that the handler's exit pulls, then P, the address and the bank.
        .res $9000 - *, $FF
        .a8
        .i8
tasks:  rep #$30
        .a16
        .i16
        lda #$0EF5
        sta TASK_S+2
        lda #$DEF0
        sta $0EF6
        lda #$9ABC
        sta $0EF8
        stz $0EFA
        lda #.loword(task_b)
        sta $0EFD
        stz TASK
        sep #$20
        .a8
        stz $0EFC               ; P: 16-bit M and X, I clear
        stz $0EFF               ; bank 0
        lda #$80
        sta $4200
        rep #$30
        .a16
        .i16
        ldx #$1234
        ldy #$5678
        cli
@pass:  inc COUNT
        cpx #$1234
        bne @bad
        cpy #$5678
        beq @pass
@bad:   stp

        .res $9100 - *, $FF
        .a16
        .i16
task_b: inc COUNT_B
        cpx #$9ABC
        bne @bad
        cpy #$DEF0
        beq task_b
@bad:   stp

; 16: the first NMI handler runs for more than a frame of 200 blocks.
        .res $9200 - *, $FF
        .a8
        .i8
long_nmi:
        lda #$80
        sta $4200
@wait:  wai
        bra @wait

; 17: WAI wakes for the IRQ at line 100 and for the NMI; the main loop
; counts the wake-ups.
        .res $9300 - *, $FF
        .a8
        .i8
wai_irq:
        lda #100
        sta $4209
        stz $420A
        lda #$A0
        sta $4200
        cli
@wait:  wai
        rep #$20
        .a16
        inc COUNT
        sep #$20
        .a8
        bra @wait

; 18: what the picture does not model, reported at the end of the run:
; VRAM address translation and interlace.
        .res $9400 - *, $FF
        .a8
        .i8
unmodelled:
        lda #$84
        sta $2115
        lda #$01
        sta $2133
        stp

; 19: the NMI with the automatic joypad read; the NMI handler keeps what
; the pad and POKED hold at each of its first 16 runs.
        .res $9500 - *, $FF
        .a8
        .i8
pads:   lda #$81
        sta $4200
@wait:  wai
        bra @wait

; 21: the main loop of 19, and an NMI handler that keeps the pad and the
; number of NMIs in SRAM, where a player's battery save shows them: the
; words $4218-$4219 at 70:0000 and FRAMES at 70:0002 (the main loop is
; pads' own).

; 20: a main loop that reads $4210, one read a pass.
        .res $9600 - *, $FF
        .a8
        .i8
reads:  lda $4210
        bra reads

; 22: scenario 21's NMI handler, and a main loop whose block at @main is
; the game's resume point (the one place where save states are taken and
; loaded), reached only once 25 NMIs have passed, as a game's main loop is
; after its intro.
        .res $9700 - *, $FF
        .a8
        .i8
resumed:
        lda #$81
        sta $4200
@intro: wai
        lda FRAMES
        cmp #25
        bcc @intro
@main:  wai
        bra @main

        .res $E000 - *, $FF
table:  .byte $10, $21, $32, $43, $54, $65, $76, $87
        .byte $98, $A9, $BA, $CB, $DC, $ED, $FE, $0F
fill:   .byte $5A

; ---- NMI: save A, X and Y, then the scenario's part ----
        .res $F000 - *, $FF
nmi:    rep #$30
        .a16
        .i16
        pha
        phx
        phy
        sep #$30
        .a8
        .i8
        lda SCENARIO
        asl a
        tax
        jmp (nmi_parts,x)
        .res $F040 - *, $FF
nmi_parts:
        .word nmi_count, nmi_timing, nmi_count, nmi_count, nmi_count, nmi_count, nmi_count
        .word nmi_count, nmi_count, nmi_count, nmi_count, nmi_count
        .word nmi_count, nmi_count, nmi_count, nmi_tasks, nmi_long, nmi_count
        .word nmi_count, nmi_pads, nmi_count, nmi_sram, nmi_sram

        .res $F100 - *, $FF
nmi_exit:
        rep #$30
        .a16
        .i16
        ply
        plx
        pla
        rti

        .res $F120 - *, $FF
        .a8
        .i8
nmi_count:
        rep #$20
        .a16
        inc FRAMES
        sep #$20
        .a8
        lda $4210
        jmp nmi_exit

        .res $F140 - *, $FF
        .a8
        .i8
nmi_timing:
        lda $4212
        sta NMI_STATUS
@busy:  lda $4212
        lsr a
        bcs @busy               ; the automatic joypad read is still running
        rep #$20
        .a16
        lda $4218
        sta PAD
        lda COUNT
        sta NMI_COUNT
        stz COUNT
        inc FRAMES
        sep #$20
        .a8
        lda $4210
        jmp nmi_exit

; The task switch: the running task's S is kept, the other's taken.
        .res $F180 - *, $FF
        .a8
        .i8
nmi_tasks:
        rep #$30
        .a16
        .i16
        lda 3,s                 ; the X that the entry pushed
        sta SEEN_X
        inc FRAMES
        sep #$20
        .a8
        lda $4210
        rep #$20
        .a16
        tsc
        ldx TASK
        sta TASK_S,x
        txa
        eor #$0002
        sta TASK
        tax
        lda TASK_S,x
        tcs
        jmp nmi_exit

        .res $F1C0 - *, $FF
        .a8
        .i8
nmi_long:
        rep #$20
        .a16
        inc FRAMES
        sep #$20
        .a8
        lda $4210
        lda LONG
        bne @done
        inc LONG
        ldx #$00                ; 256 passes
@spin:  dex
        bne @spin
@done:  jmp nmi_exit

        .res $F200 - *, $FF
        .a8
        .i8
nmi_pads:
        ldx FRAMES
        cpx #16
        bcs @done
        lda POKED
        sta POKE_LOG,x
        txa
        asl a
        tax
        rep #$20
        .a16
        lda $4218
        sta PADS,x
        sep #$20
        .a8
@done:  rep #$20
        .a16
        inc FRAMES
        sep #$20
        .a8
        lda $4210
        jmp nmi_exit

        .res $F280 - *, $FF
        .a8
        .i8
nmi_sram:
        rep #$20
        .a16
        lda $4218
        sta f:$700000
        inc FRAMES
        lda FRAMES
        sta f:$700002
        sep #$20
        .a8
        lda $4210
        jmp nmi_exit

; ---- IRQ: the same ----
        .res $F400 - *, $FF
irq:    rep #$30
        .a16
        .i16
        pha
        phx
        phy
        sep #$30
        .a8
        .i8
        lda SCENARIO
        asl a
        tax
        jmp (irq_parts,x)
        .res $F440 - *, $FF
irq_parts:
        .word irq_count, irq_timing, irq_count, irq_count, irq_count, irq_count, irq_count
        .word irq_count, irq_count, irq_count, irq_count, irq_count
        .word irq_count, irq_count, irq_nested, irq_count, irq_count, irq_count
        .word irq_count, irq_count, irq_count, irq_count, irq_count

        .res $F500 - *, $FF
irq_exit:
        rep #$30
        .a16
        .i16
        ply
        plx
        pla
        rti

        .res $F520 - *, $FF
        .a8
        .i8
irq_count:
        rep #$20
        .a16
        inc IRQS
        sep #$20
        .a8
        lda $4211
        jmp irq_exit

        .res $F540 - *, $FF
        .a8
        .i8
irq_timing:
        lda $4212
        sta IRQ_STATUS
        rep #$20
        .a16
        lda COUNT
        sta IRQ_COUNT
        stz COUNT
        inc IRQS
        sep #$20
        .a8
        lda $4211
        jmp irq_exit

        .res $F580 - *, $FF
        .a8
        .i8
irq_nested:
        cli
@loop:  bra @loop

; ---- header and vectors ----
        .res $FFC0 - *, $FF
        .byte "OSTREL RUNTIME TEST"
        .res 21 - 19, $20
        .byte $20               ; LoROM
        .byte $02               ; ROM and SRAM
        .byte $05               ; 32 KiB of ROM
        .byte $01               ; 2 KiB of SRAM
        .byte $01, $00, $00
        .word $FFFF, $0000
        .word 0, 0
        .word irq               ; FFE4: native COP (not taken: COP stops)
        .word irq               ; FFE6: native BRK (not taken: BRK stops)
        .word 0
        .word nmi               ; FFEA: native NMI
        .word 0
        .word irq               ; FFEE: native IRQ
        .word 0, 0, 0, 0, 0, 0
        .word reset             ; FFFC
        .word irq               ; FFFE
