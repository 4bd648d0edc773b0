; The example of the README's guide "Recompiling a game of your own": a
; small game of which code discovery finds little from the reset alone. Its
; NMI handler counts the frames; its main loop runs one of two states
; through a jump table, and each state calls a routine through a pointer
; that it keeps in RAM, with the return address pushed by hand.
.p816
.smart -

FRAMES  = $00                   ; NMIs handled
STATE   = $01                   ; the state of the main loop: 0 title, 1 play
PTR     = $10                   ; the routine that run_ptr calls, 16-bit
TICKS   = $12                   ; how often each routine ran, a byte each

.segment "CODE"
.org $8000
reset:  sei
        clc
        xce                     ; native mode
        rep #$10
        .i16
        ldx #$1FFF
        txs
        sep #$30
        .a8
        .i8
        lda #$80
        sta $4200               ; NMI at every frame end
main:   wai
        lda STATE
        asl a
        tax
        jmp (states,x)

states: .word title, play

title:  lda #<tick_title
        sta PTR
        lda #>tick_title
        sta PTR + 1
        jsr run_ptr
        lda #1
        sta STATE               ; the title lasts one frame
        jmp main

play:   lda #<tick_play
        sta PTR
        lda #>tick_play
        sta PTR + 1
        jsr run_ptr
        jmp main

; Calls the routine at PTR: its RTS comes back to `back`, whose address
; (minus one, as JSR pushes it) is pushed by hand.
run_ptr:
        pea back - 1
        jmp (PTR)
back:   rts

tick_title:
        inc TICKS
        rts

tick_play:
        inc TICKS + 1
        rts

        .res $8100 - *, $FF
nmi:    pha
        lda $4210               ; acknowledge
        inc FRAMES
        pla
        rti

        .res $8110 - *, $FF
irq:    rti

.segment "HEADER"
        .byte "GUIDE EXAMPLE"
        .res 21 - 13, $20
        .byte $20, $00, $05, $00, $01, $00, $00
        .word $FFFF, $0000

.segment "VECTORS"
        .word 0, 0, 0, 0, 0     ; FFE0-FFE8: unused, COP, BRK, ABORT
        .word nmi               ; FFEA: native NMI
        .word 0
        .word irq               ; FFEE: native IRQ
        .word 0, 0, 0, 0, 0, 0  ; FFF0-FFFA
        .word reset             ; FFFC: reset
        .word 0                 ; FFFE
