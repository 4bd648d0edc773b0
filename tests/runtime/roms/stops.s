; The ways a run stops in the generated code, one chosen by the byte at
; SELECT, which the runner pokes at the first frame end: 0 STP, 1 BRK,
; 2 COP, 3 the reset routine runs out into data (stops.toml says it is not
; code), 4 a jump through a pointer that no table names, 5 the reset
; routine ends in RTS.
.include "fixture.inc"

SELECT  = $10
PTR     = $12                   ; 16-bit

.segment "CODE"
.org $8000
reset:  native
        rep #$20
        .a16
        lda #$9000
        sta PTR
        sep #$20
        .a8
        wai                     ; no NMI: the frame just ends, with the poke
        lda SELECT
        beq do_stp
        cmp #1
        beq do_brk
        cmp #2
        beq do_cop
        cmp #3
        beq runs_out
        cmp #5
        beq do_rts
        bra do_jump

        .res $8040 - *, $FF
do_stp: stp

        .res $8048 - *, $FF
do_brk: brk $00

        .res $8050 - *, $FF
do_cop: cop $00

        .res $8058 - *, $FF
runs_out:
        nop
        .byte $00, $00          ; data, not code

        .res $8060 - *, $FF
do_jump:
        jmp (PTR)               ; to $9000, which no table names

        .res $8068 - *, $FF
do_rts: rts                     ; nothing called the reset

header "STOPS"
vectors 0, 0
