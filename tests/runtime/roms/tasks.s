; Two tasks with a stack each, switched by the NMI handler: task A is the
; reset's loop on the stack at $1FFF, task B a loop at $8200 on the stack
; at $0FFF. The handler pushes A, X and Y, keeps S in SAVED for the running
; task, takes the other task's S and returns over that stack; task B's
; first S leads to a frame built by the reset: zeroed registers, then P,
; the address and the bank for the RTI. Each pass of a task sets the
; backdrop's colour from its count (B's shifted), so the picture's rows
; show which task ran when, and how far it had counted.
.include "fixture.inc"

; The backdrop's colour from A (16-bit), in the pass's one block.
.macro backdrop
        sep #$20
        .a8
        stz $2121
        sta $2122
        xba
        sta $2122
        rep #$20
        .a16
.endmacro

COUNT_A  = $10                  ; task A's passes, 16-bit
COUNT_B  = $12                  ; task B's passes, 16-bit
CURRENT  = $14                  ; the running task, 0 (A) or 2 (B)
SWITCHES = $16                  ; NMIs handled, 16-bit
SAVED    = $18                  ; each task's S while the other runs

.segment "CODE"
.org $8000
reset:  native
        rep #$20
        .a16
        stz $0FF6               ; Y
        stz $0FF8               ; X
        stz $0FFA               ; A
        lda #$0030              ; P: 8-bit A, X and Y, IRQ enabled; PC low
        sta $0FFC
        lda #$0082              ; PC high, bank
        sta $0FFE
        lda #$0FF5
        sta SAVED + 2
        sep #$20
        .a8
        lda #$0F                ; the screen on, full brightness
        sta $2100
        lda #$80
        sta $4200
        rep #$20
        .a16
@loop:  inc COUNT_A
        lda COUNT_A
        backdrop
        bra @loop

        .res $8100 - *, $FF
        .a8
        .i8
nmi:    rep #$30
        .a16
        .i16
        pha
        phx
        phy
        sep #$20
        .a8
        lda $4210
        rep #$20
        .a16
        inc SWITCHES
        ldx CURRENT
        tsc
        sta SAVED,x
        txa
        eor #2
        tax
        stx CURRENT
        lda SAVED,x
        tcs
        ply
        plx
        pla
        rti

        .res $8200 - *, $FF
        .a8
        .i8
task_b: rep #$20
        .a16
@loop:  inc COUNT_B
        lda COUNT_B
        asl a
        asl a
        asl a
        backdrop
        bra @loop

header "TASKS"
vectors $8100, 0
