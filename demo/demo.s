; The project's own demo game: a LoROM image of 32 KiB that switches to
; native mode, sets a background colour, turns the screen on and counts
; frames in its NMI handler.

.p816
.smart -

.segment "ZEROPAGE"
frame:  .res 2                  ; frames since the screen went on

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
        sta $2100               ; forced blank while we set up
        stz $4200               ; no NMI yet
        stz $2121               ; colour 0: a dark blue
        lda #$00
        sta $2122
        lda #$50
        sta $2122
        lda #$0F
        sta $2100               ; screen on, full brightness
        lda #$80
        sta $4200               ; NMI at every vertical blank
main_loop:
        wai
        bra main_loop

nmi:
        rep #$30
        .a16
        .i16
        pha
        inc frame
        sep #$20
        .a8
        lda $4210               ; acknowledge the NMI
        rep #$20
        .a16
        pla
        rti

ignore:
        rti                     ; interrupts the demo does not use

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
