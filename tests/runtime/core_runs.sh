#!/usr/bin/env bash
# The runtime as a game uses it: builds the test frontend (core_runner.c)
# with the test game's C (game/) under one compiler, runs it on the test
# game's ROM and checks each row of the table below: arguments, exit code,
# standard output, standard error and the bytes of the WRAM dump.
#   core_runs.sh [--via RUNNER] <work dir> <variant> <rom> -- <compiler> [flags...]
# The variant is plain, trace (built with SNES_RT_TRACE), library (built
# with SNES_RT_LIBRARY) or thread (built with SNES_RT_THREAD_CONTEXTS; the
# rows of contexts, the whole report and the picture); the flags carry the
# include folders and the compiler's warnings-as-errors options. RUNNER
# (wine, for the Windows cross compiler) starts the frontend. The rows keep
# their records as runs_lib.sh says.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) variant=$2 rom=$(realpath "$3")
shift 4
here=$(cd "$(dirname "$0")" && pwd)
runner=$work/runner.exe

defines=(-DSNES_RT_TICK -DSNES_RT_CHECKS)
case $variant in
plain) ;;
trace) defines+=(-DSNES_RT_TRACE) ;;
thread) defines+=(-DSNES_RT_THREAD_CONTEXTS) ;;
library) defines+=(-DSNES_RT_LIBRARY) ;;
*)
    echo "unknown variant $variant" >&2
    exit 2
    ;;
esac
"$@" "${defines[@]}" -I "$here/game" "$here/core_runner.c" "$here/game/rom_00.c" \
    "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$runner" || exit 1

# ROM files around the test game's image, as the rows name them.
roms=../../roms
mkdir -p "$work/roms"
head -c 512 /dev/zero >"$work/roms/headed.sfc" && cat "$rom" >>"$work/roms/headed.sfc"
cat "$rom" >"$work/roms/long.sfc" && head -c 256 /dev/zero >>"$work/roms/long.sfc"
head -c 32767 "$rom" >"$work/roms/short.sfc"
dump=(--dump wram.bin)
# shellcheck source=runs_lib.sh
. "$here/runs_lib.sh"

# ---- the table ----
# Scenarios (the byte at $00): 00 frames, 01 timing, 02 DMA, 03 STP, 04 BRK,
# 05 COP, 06 unresolved jump, 07 width mismatch, 08 unsupported function,
# 09 RTS from reset, 0A reset runs into data, 0B context at no function,
# 0C context returns, 0D too many contexts, 0E nested IRQs, 0F two tasks,
# 10 long NMI handler, 11 WAI and the IRQ, 12 what the picture does not
# model. WRAM: $02 NMIs, $04 main loop
# count, $06 IRQs (16-bit each); see game.s for the rest.

case_ --contexts "60 frames and the whole report" 0 "$rom" --set 0=00 --frames 60
out_is <<'EOF'
== report ==
stop: frames reached
frames: 60
nmis: 60
irqs: 0
context switches: 0
blocks: 302
registers:
  $4200 reads=0 writes=1 last=80
  $4210 reads=60 writes=0 last=00
dma: none
EOF
err_is ""
bytes 02 3C00

case_ "DMA moves data, counts and reports each channel" 7 "$rom" --set 0=02
out_is <<'EOF'
STP
== report ==
stop: STP
frames: 0
nmis: 0
irqs: 0
context switches: 0
blocks: 2
registers:
  $2180 reads=4 writes=24 last=5A
  $2181 reads=0 writes=2 last=00
  $2182 reads=0 writes=1 last=01
  $2183 reads=0 writes=1 last=00
  $420B reads=0 writes=2 last=04
  $420C reads=0 writes=1 last=05
  $4300 reads=0 writes=1 last=00
  $4301 reads=0 writes=1 last=80
  $4302 reads=0 writes=1 last=10
  $4303 reads=0 writes=1 last=E0
  $4304 reads=0 writes=1 last=00
  $4305 reads=0 writes=1 last=00
  $4306 reads=0 writes=1 last=00
  $4310 reads=0 writes=1 last=08
  $4311 reads=0 writes=1 last=80
  $4312 reads=0 writes=1 last=10
  $4313 reads=0 writes=1 last=E0
  $4314 reads=0 writes=1 last=00
  $4315 reads=0 writes=1 last=00
  $4316 reads=0 writes=1 last=00
  $4320 reads=0 writes=1 last=80
  $4321 reads=0 writes=1 last=80
  $4322 reads=0 writes=1 last=04
  $4323 reads=0 writes=1 last=02
  $4324 reads=0 writes=1 last=7E
  $4325 reads=0 writes=1 last=00
  $4326 reads=0 writes=1 last=00
dma ch0: 1
dma ch0 bytes: 16
dma ch1: 1
dma ch1 bytes: 8
dma ch2: 1
dma ch2 bytes: 4
hdma ch0: 1
hdma ch2: 1
EOF
bytes 0100 102132435465768798A9BACBDCEDFE0F5A5A5A5A5A5A5A5A0000
bytes 0200 1021324300

# The report of a run that stopped in its first frame, up to its registers:
# the cause and the blocks.
report_head() {
    printf '== report ==\nstop: %s\nframes: 0\nnmis: 0\nirqs: 0\ncontext switches: 0\n' "$1"
    printf 'blocks: %s\nregisters:\n' "$2"
}

# The same report of a run that touched no register.
early_report() {
    report_head "$@"
    printf 'dma: none\n'
}

# Stops of the generated code: each with its message, stop line and code.
for row in "03 STP" "04 BRK" "05 COP"; do
    read -r scenario stop <<<"$row"
    case_ "$stop stops with code 7" 7 "$rom" --set "0=$scenario"
    out_is <<<"$(echo "$stop" && early_report "$stop" 2)"
done

case_ "an unknown indirect target stops with code 5" 5 "$rom" --set 0=06
out_has <<'EOF'
UNRESOLVED site=008707 target=001234
== report ==
stop: unresolved indirect jump
EOF

case_ "a block entered with other widths stops with code 6" 6 "$rom" --set 0=07
out_has <<'EOF'
FLAG_MISMATCH 008806 (cpu has M=16 X=16)
== report ==
stop: register width mismatch
blocks: 3
EOF

case_ "a stub stops with code 9" 9 "$rom" --set 0=08
out_has <<'EOF'
UNSUPPORTED 008980
== report ==
stop: unsupported function
EOF

case_ "a reset routine ending in RTS loses its return" 14 "$rom" --set 0=09
out_has <<'EOF'
LOST_RETURN to 0000 with S=2001
== report ==
stop: return to an address no call expects
EOF

case_ --only trace "a lost return names the last block" 14 "$rom" --set 0=09
out_has <<'EOF'
LOST_RETURN to 0000 with S=2001
last block 008A00 A=0012 X=0012 Y=0000 DB=00
== report ==
EOF

case_ "a reset routine that runs out returns" 11 "$rom" --set 0=0A
out_is <<<"$(early_report "reset returned" 2)"

case_ --contexts "a context at an address with no function" 10 "$rom" --set 0=0B
out_has <<'EOF'
context entry 00C000 is not the entry of a function
== report ==
stop: context entry is not a function
context switches: 1
EOF

case_ --contexts "a context whose function returns" 12 "$rom" --set 0=0C
out_has <<'EOF'
the context started at 008D80 returned
== report ==
stop: context returned
context switches: 1
EOF

case_ --contexts "a sixth execution context" 13 "$rom" --set 0=0D
out_has <<'EOF'
more than 5 execution contexts
== report ==
stop: too many execution contexts
context switches: 4
EOF

case_ --contexts "a fifth nested interrupt" 13 "$rom" --set 0=0E
out_is <<'EOF'
== report ==
stop: interrupts nested too deep
frames: 0
nmis: 0
irqs: 4
context switches: 0
blocks: 2836
registers:
  $4200 reads=0 writes=1 last=20
  $4209 reads=0 writes=1 last=00
  $420A reads=0 writes=1 last=00
dma: none
EOF

# Vectors that lead nowhere, patched over the image.
case_ "an NMI vector with no function" 10 "$rom" --set 0=00 --patch 00FFEA=00C0
out_has <<'EOF'
NMI vector C000 is not the entry of a function
== report ==
stop: interrupt vector is not a function
nmis: 1
EOF

case_ "an IRQ vector with no function" 10 "$rom" --set 0=11 --patch 00FFEE=00C0
out_has <<'EOF'
IRQ vector C000 is not the entry of a function
== report ==
stop: interrupt vector is not a function
irqs: 1
EOF

case_ "a reset vector with no function" 10 "$rom" --patch 00FFFC=00C0
out_has <<'EOF'
reset vector C000 is not the entry of a function
== report ==
stop: interrupt vector is not a function
blocks: 0
EOF

# Timing, with frames of 2620 ticks (10 a line): the NMI at tick 0, the
# vertical blank and the automatic joypad read from there (the read busy for
# 30 ticks, which the NMI handler waits out), and the IRQ at
# 2620 * ((V + 37) % 262) / 262. WRAM $08 is the main loop's count at the
# NMI, $0A at the IRQ, $0C and $0D $4212 at the start of each handler, $0E
# the pad. The NMI handler runs 32 blocks, the IRQ handler 3.
case_ "the IRQ at line 0 comes 370 ticks after the NMI" 0 "$rom" --set 0=0100 --frame-blocks 2620 --frames 3 --pad 1080
out_has <<'EOF'
frames: 3
nmis: 3
irqs: 3
blocks: 7892
EOF
bytes 08 C70852018100801000
case_ "the IRQ at line 225 comes with the NMI, after it" 0 "$rom" --set 0=01E1 --frame-blocks 2620 --frames 3
out_has <<'EOF'
nmis: 3
irqs: 4
EOF
bytes 08 190A00008180
case_ "the IRQ at line 224, the picture's last, is outside the blank" 0 "$rom" --set 0=01E0 --frame-blocks 2620 --frames 3
bytes 08 0700120A8100
case_ "the IRQ at line 100" 0 "$rom" --set 0=0164 --frame-blocks 2620 --frames 3
bytes 08 DF043A058100

case_ "WAI wakes for the IRQ before the NMI" 0 "$rom" --set 0=11 --frames 5
out_has <<'EOF'
frames: 5
nmis: 5
irqs: 5
EOF
bytes 04 0900

case_ "an NMI handler longer than a frame: the frame count waits for it" 0 "$rom" --set 0=10 --frame-blocks 200 --frames 2
out_has <<'EOF'
frames: 2
nmis: 1
blocks: 265
EOF
case_ "an NMI handler longer than a frame: the next NMI right after it" 0 "$rom" --set 0=10 --frame-blocks 200 --frames 3
out_has <<'EOF'
frames: 3
nmis: 3
blocks: 275
EOF

# Two tasks switched by the NMI handler, each on its own execution context,
# each checking its 16-bit X and Y on every pass: $04 and $18 count the
# passes, $1A is X as the handler found it (8 bits wide).
case_ --contexts "tasks switched on RTI keep their registers" 0 "$rom" --set 0=0F --frames 6
out_has <<'EOF'
frames: 6
nmis: 6
context switches: 6
blocks: 120003
EOF
bytes 02 06002C75
bytes 12 0000F51FF50E2B75BC00

# What the picture does not model is warned about after the report's
# counts; the screenshot of a run that stopped before its first frame end
# is the picture drawn so far, 256 x 224.
case_ --contexts "warnings of translation and interlace, and the screenshot" 7 "$rom" --set 0=12 --screenshot shot.png
out_is <<<"$(echo STP && report_head STP 2 && cat <<'EOF'
  $2115 reads=0 writes=1 last=84
  $2133 reads=0 writes=1 last=01
dma: none
warning: VRAM address translation ($2115=84) is not modelled
warning: interlace ($2133=01) is not applied
EOF
)"
err_is ""
if [ $skip = 0 ]; then
    head=$(od -An -tx1 -v -N 24 "$row/shot.png" 2>/dev/null | tr -d ' \n')
    [ "$head" = 89504e470d0a1a0a0000000d4948445200000100000000e0 ] || fail "the picture begins $head"
    [ "$(stat -c %s "$row/shot.png" 2>/dev/null)" = 172334 ] || fail "the picture is not of 172334 bytes"
fi
case_ "a screenshot that cannot be written" 7 "$rom" --set 0=12 --screenshot none/shot.png
out_has <<'EOF'
warning: interlace ($2133=01) is not applied
EOF
err_is "error: cannot write none/shot.png"

# ROM files.
case_ "a copier header is skipped" 7 "$roms/headed.sfc" --set 0=03
out_has <<<"STP"
case_ "an image of any length from 32 KiB on" 7 "$roms/long.sfc" --set 0=03
out_has <<<"STP"
case_ "an image below 32 KiB" 2 "$roms/short.sfc"
err_is "error: $roms/short.sfc: 32767 bytes is not the size of a LoROM image"
out_is </dev/null
case_ "a missing ROM" 2 "$roms/none.sfc"
err_is "error: cannot read $roms/none.sfc"

case_ --only library "a library build without the game module" 15 "$rom" --no-module
out_has <<'EOF'
no game module: snes_rt_register_entry was never called (snes_rt_module_init of the game)
== report ==
stop: no game module registered
EOF
case_ --only library "a library build with the game module" 7 "$rom" --set 0=03
out_has <<<"STP"

finish
