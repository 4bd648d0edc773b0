#!/usr/bin/env bash
# The headless runner as a person preparing a profile uses it: builds
# runtime/headless.c (written out as snes_headless.c) with the test game's
# C (game/, with the game's own C in game/game) under one compiler, runs it
# on the test game's ROM and checks each row of the table below: arguments,
# exit code, standard output, standard error and the files the run wrote
# (dumps, picture, sound, frame times).
#   headless_runs.sh [--via RUNNER] <work dir> <variant> <rom> -- <compiler> [flags...]
# The variant is plain, trace (built with SNES_RT_TRACE, so that traces name
# their blocks), library (built with SNES_RT_LIBRARY and started by
# headless_host.c) or thread (built with SNES_RT_THREAD_CONTEXTS: the rows
# with contexts, sound and pictures); the flags carry the include folders and the compiler's
# warnings-as-errors options. RUNNER (wine, for the Windows cross compiler)
# starts the runner. The rows keep their records as runs_lib.sh says.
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
runtime=$(cd "$here/../../runtime" && pwd)
runner=$work/runner.exe

defines=(-DSNES_RT_TICK -DSNES_RT_CHECKS)
host=()
case $variant in
plain) ;;
trace) defines+=(-DSNES_RT_TRACE) ;;
thread) defines+=(-DSNES_RT_THREAD_CONTEXTS) ;;
library)
    defines+=(-DSNES_RT_LIBRARY)
    host=("$here/headless_host.c")
    ;;
*)
    echo "unknown variant $variant" >&2
    exit 2
    ;;
esac
"$@" "${defines[@]}" -I "$here/game" "$runtime/headless.c" "${host[@]}" \
    "$here/game/rom_00.c" "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$runner" || exit 1

# The ROM as the rows name it, and a folder of the game's own files.
roms=../../roms
mkdir -p "$work/roms" "$work/data"
cp "$rom" "$work/roms/game.sfc"
# A name outside ASCII and outside any one ANSI code page.
odd=$'\xc3\xb1and\xc3\xba \xce\xbb \xe6\x97\xa5'
cp "$rom" "$work/roms/$odd.sfc"
printf 'notes of the game\nsecond line\n' >"$work/data/notes.txt"
game=$roms/game.sfc
dump=(--dump .)
# shellcheck source=runs_lib.sh
. "$here/runs_lib.sh"

# The usage text, with the program's path as the system gives it; the
# record keeps that path as "runner.exe", the same on every system.
usage_is() {
    [ $skip = 1 ] && return
    local self
    self=$(sed -n '1s/^usage: \(.*\) <rom> .*/\1/p' <<<"$err")
    [[ $self == *runner.exe ]] || fail "the usage names the program '$self'"
    local want
    want=$(printf '%s\n' \
        "usage: $self <rom> [--frames N] [--frame-blocks N] [--dump DIR] [--screenshot FILE] [--wav FILE] [--wide N]" \
        "       [--trace-frames A-B] [--trace-reads] [--watch ADDR]..." \
        "       [--press BUTTONS@A-B]... [--poke ADDR=BYTES@N]... [--game-opt KEY=NUMBER]... [--game-dir DIR]" \
        "       [--frame-times FILE] [--state-save FILE@N] [--state-load FILE@N]")
    [ "$err" = "$want" ] || fail "$(printf 'stderr\n--- expected\n%s\n--- actual\n%s' "$want" "$err")"
    [ -z "$out" ] || fail "stdout is '$out', expected nothing"
    local text
    text=$(<"$row/stderr")
    printf '%s\n' "${text/"$self"/runner.exe}" >"$row/stderr"
}

# text_at OFFSET TEXT: the WRAM dump holds TEXT and its end at this offset.
text_at() {
    bytes "$1" "$(printf '%s' "$2" | od -An -tx1 -v | tr -d ' \n')00"
}

# The block that a trace line names: the one given in trace builds, none
# in the others.
blk() {
    if [ "$variant" = trace ]; then echo "00:$1"; else echo "00:0000"; fi
}

# The size of a file of the row, or nothing.
size_of() {
    stat -c %s "$row/$1" 2>/dev/null
}

# ---- the command line ----
# Scenarios (the option "scenario", which the game's C puts at $00): 0
# frames, 3 STP, 2 DMA through the WRAM port, 19 pads and a poked byte, 20
# reads of $4210; see game.s and game/hooks.c for the WRAM they leave.

case_ --bare "no argument" 2
usage_is
case_ "only options" 2 --frames 5
usage_is
case_ "--frames 0" 2 "$game" --frames 0
usage_is
case_ "--frame-blocks that is not a number" 2 "$game" --frame-blocks 10x
usage_is
case_ "an unknown option" 2 "$game" --fast
usage_is
case_ "a second ROM" 2 "$game" "$game"
usage_is
case_ --bare "an option without its value" 2 "$game" --dump
usage_is
# One malformed value of each option that is read by its own reader.
for bad in "--press a@1-2" "--poke 10=@3" "--watch 80:0010" "--trace-frames 5-3" "--game-opt difficulty=2" \
    "--state-save @5" "--state-load x@5a"; do
    # shellcheck disable=SC2086 # the option and its value
    case_ "malformed: $bad" 2 "$game" $bad
    usage_is
done
case_ "the same values well formed" 0 "$game" --frames 1 --press A@1-2 --poke 10=01@3 --watch 7E:0010 \
    --trace-frames 3-5 --game-opt difficulty=1 --state-save x@5 --state-load x@5

case_ "--wide that is not a multiple of 8" 2 "$game" --wide 12
err_is "error: --wide takes a multiple of 8 from 0 to 96"
out_is </dev/null
case_ "--wide above 96" 2 "$game" --wide 104
err_is "error: --wide takes a multiple of 8 from 0 to 96"
case_ "--music-volume above 100" 2 "$game" --music-volume 101
err_is "error: --music-volume takes a number from 0 to 100"
case_ "--sfx-volume empty" 2 "$game" --sfx-volume ""
err_is "error: --sfx-volume takes a number from 0 to 100"
case_ "volumes from 0 to 100" 0 "$game" --frames 1 --music-volume 0 --sfx-volume 100
case_ "a frame-times file that cannot be written" 2 "$game" --frame-times none/times.txt
err_is "error: cannot write none/times.txt"
case_ "a WAV file that cannot be written" 2 "$game" --wav none/sound.wav
err_is "error: cannot write none/sound.wav"
# Files may grow to 1 KiB only (and going past that is not a signal): the
# frame times stop short of their 1000 lines, which is reported at the end.
started_by=("${via[@]}")
via=(bash -c 'trap "" XFSZ; ulimit -f 1 && exec "$@"' limit "${started_by[@]}")
case_ --bare "a frame-times file that cannot be written whole" 2 "$game" --frames 1000 --frame-blocks 100 \
    --frame-times times.txt
via=("${started_by[@]}")
err_is "error: cannot write times.txt"
rm -f "$row/times.txt"
# Every output written at the end that a file size limit of 64 KiB cuts
# short fails the run with 2, naming the file; no short file is left. The
# dump's first files fit (VRAM is 64 KiB), WRAM does not.
via=(bash -c 'trap "" XFSZ; ulimit -f 64 && exec "$@"' limit "${started_by[@]}")
for output in "--dump .:./wram.bin" "--screenshot shot.png:shot.png" "--wav sound.wav:sound.wav"; do
    # shellcheck disable=SC2086 # the option and its value
    case_ --bare "an output cut short: ${output%%:*}" 2 "$game" --frames 60 ${output%%:*}
    err_is "error: cannot write ${output#*:}"
    [ $skip = 1 ] || [ ! -e "$row/${output#*:}" ] || [ "${output#*:}" = sound.wav ] ||
        fail "${output#*:} is left cut short"
    rm -f "$row/sound.wav"
done
via=("${started_by[@]}")
case_ "an empty dump folder" 2 "$game" --frames 1 --dump ""
usage_is
case_ "a missing ROM" 2 "$roms/none.sfc"
err_is "error: cannot read $roms/none.sfc"
# A folder for the game's files is taken whole or refused, never cut to
# another folder's name.
long_dir=$(printf 'g%.0s' {1..4096})
case_ "a game folder longer than a path can be" 2 "$game" --game-dir "$long_dir"
err_is "error: $long_dir: the path is too long"

# ---- runs ----

# The runner's own command line; a library's host gives its arguments as
# it has them (on Windows in the ANSI code page, which has no name for
# these).
if [ "$variant" != library ]; then
    case_ "paths outside ASCII" 0 "$roms/$odd.sfc" --frames 2 --dump . --wav "$odd.wav" --screenshot "$odd.png" \
        --frame-times "$odd.txt"
    text_at 0610 "$roms/"
    for file in "$odd.wav" "$odd.png" "$odd.txt" wram.bin; do
        [ $skip = 1 ] || [ -s "$row/$file" ] || fail "$file was not written"
    done
    [ $skip = 1 ] || rm -f "$row/$odd.txt"
fi

case_ --contexts "60 frames: the report, the dump, the sound and the frame times" 0 "$game" --frames 60 \
    --wav sound.wav --frame-times times.txt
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
wav: 31948 samples written
EOF
err_is ""
bytes 02 3C00
if [ $skip = 0 ]; then
    for file in vram.bin:65536 cgram.bin:512 oam.bin:544 ppu_regs.bin:64 wram.bin:131072 sound.wav:127836; do
        [ "$(size_of "${file%:*}")" = "${file#*:}" ] || fail "${file%:*} is not of ${file#*:} bytes"
    done
    # The header and its two sizes; the game sends the sound processor
    # nothing, so its DSP stays muted as after a reset and the samples are
    # silent.
    python3 - "$row/sound.wav" <<'PY' || fail "the WAV file"
import struct, sys
data = open(sys.argv[1], "rb").read()
head = struct.unpack("<4sI4s4sIHHIIHH4sI", data[:44])
want = (b"RIFF", len(data) - 8, b"WAVE", b"fmt ", 16, 1, 2, 32000, 128000, 4, 16, b"data", len(data) - 44)
if head != want or any(data[44:]):
    print(head, "expected", want, "and silence")
    sys.exit(1)
PY
    # One line a frame of whole microseconds; the times differ from run to
    # run, so they leave the record.
    lines=$(grep -c -E $'^[0-9]+\r?$' "$row/times.txt")
    [ "$lines" = 60 ] && [ "$(wc -l <"$row/times.txt")" = 60 ] || fail "times.txt has $lines lines of times"
    rm -f "$row/times.txt"
fi

case_ "STP stops with code 7 and the report" 7 "$game" --game-opt scenario=3 --wav sound.wav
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
dma: none
wav: 0 samples written
EOF

# Outputs written at the end of the run fail it before its first frame:
# a folder that is not there, or a file where the folder should be ($game).
for output in "--dump none:none/vram.bin" "--dump $game:$game/vram.bin" \
    "--screenshot none/shot.png:none/shot.png" "--screenshot $game/shot.png:$game/shot.png" \
    "--wav $game/sound.wav:$game/sound.wav"; do
    # shellcheck disable=SC2086 # the option and its value
    case_ "an output that cannot be written: ${output%%:*}" 2 "$game" --game-opt scenario=3 ${output%%:*}
    err_is "error: cannot write ${output#*:}"
    out_is </dev/null
done

case_ "--wide 96 widens the picture to 448 columns" 7 "$game" --game-opt scenario=3 --wide 96 --screenshot shot.png
if [ $skip = 0 ]; then
    head=$(od -An -tx1 -v -N 24 "$row/shot.png" 2>/dev/null | tr -d ' \n')
    [ "$head" = 89504e470d0a1a0a0000000d49484452000001c0000000e0 ] || fail "the picture begins $head"
fi

# ---- scripting ----
# Scenario 19: the NMI handler keeps the pad ($40, 16 bits a frame) and the
# byte at $30 ($60, a byte a frame) at each of its first 16 runs; the n-th
# NMI comes at the frame end that makes the frame count n.
case_ "presses and pokes" 0 "$game" --game-opt scenario=19 --frames 8 --press A+START@3-4 --press R@4-4 \
    --press B@0-0 --poke 7E:0030=AB@3 --poke 30=CD01@5 --poke 7E:0031=EE@0
bytes 40 00000000801090100000000000000000
bytes 60 0000ABABCDCDCDCD
bytes 30 CD01
bytes 0604 0080

# Watched bytes change inside the window only: by the NMI handler through
# the direct page (00:0002 is 7E:0002), by DMA through the WRAM port, by
# the game's C.
case_ "a watch inside the trace window" 0 "$game" --frames 5 --watch 0002 --watch 7E:0003 --trace-frames 2-3
out_has <<EOF
trace write frame 2 block $(blk F120) wram 00002: 01 -> 02
trace write frame 3 block $(blk F120) wram 00002: 02 -> 03
== report ==
EOF
[ $skip = 1 ] || [ "$(grep -c '^trace' <<<"$out")" = 2 ] || fail "other trace lines: $out"
case_ "a watch without the trace window" 0 "$game" --frames 5 --watch 0002
[ $skip = 1 ] || ! grep -q '^trace' <<<"$out" || fail "trace lines without a window"
case_ "a watch of writes through the WRAM port" 7 "$game" --game-opt scenario=2 --watch 7E:0100 --watch 0108 \
    --watch 7F:0100 --trace-frames 0-0
out_has <<EOF
trace write frame 0 block $(blk 8300) wram 00100: 00 -> 10
trace write frame 0 block $(blk 8300) wram 00108: 00 -> 98
STP
EOF
case_ "a watch of the game's C" 0 "$game" --frames 1 --game-opt difficulty=hard --watch 0600 --trace-frames 0-0
out_has <<'EOF'
trace write frame 0 block 00:0000 wram 00600: 00 -> 01
EOF

# Scenario 20 reads $4210 once a block: at 600 blocks a frame, each frame's
# first read finds the NMI flag.
case_ "the read trace of two frames" 0 "$game" --game-opt scenario=20 --frame-blocks 600 --frames 4 \
    --trace-reads --trace-frames 1-2
out_has <<EOF
trace read frame 1 block $(blk 9600) reg \$4210 = C2 x1
trace read frame 1 block $(blk 9600) reg \$4210 = 42 x599
trace read frame 2 block $(blk 9600) reg \$4210 = C2 x1
trace read frame 2 block $(blk 9600) reg \$4210 = 42 x599
== report ==
  \$4210 reads=2398 writes=0 last=00
EOF
[ $skip = 1 ] || [ "$(grep -c '^trace' <<<"$out")" = 4 ] || fail "other trace lines: $out"
case_ "the read trace up to the stop" 0 "$game" --game-opt scenario=20 --frame-blocks 600 --frames 3 \
    --trace-reads --trace-frames 2-5
out_is <<EOF
trace read frame 2 block $(blk 9600) reg \$4210 = C2 x1
trace read frame 2 block $(blk 9600) reg \$4210 = 42 x599
== report ==
stop: frames reached
frames: 3
nmis: 0
irqs: 0
context switches: 0
blocks: 1800
registers:
  \$4210 reads=1798 writes=0 last=00
dma: none
EOF

# The game's options and folders, as the game's C finds them.
case_ "declared options by name, undeclared ones by number" 0 "$game" --frames 1 --game-opt difficulty=hard \
    --game-opt language=en --game-opt speed=0x10 --game-opt speed=3
bytes 0600 0100
bytes 0602 0300
case_ "declared options by index; defaults" 0 "$game" --frames 1 --game-opt difficulty=1
bytes 0600 0101
bytes 0602 3412
case_ "the ROM's folder, the game's folder and a file in it" 0 "$game" --frames 1 --game-dir ../../data
text_at 0610 "$roms/"
text_at 0650 "../../data/"
text_at 0690 "notes of the game"
case_ "the game's folder is the ROM's when none is given" 0 "$game" --frames 1
text_at 0650 "$roms/"
text_at 0690 ""

# The test game names no resume point, so a state request is never served:
# it is given up 600 frames after it was made, with no reason, and the
# load, due at the same frame, is made only then.
case_ "state requests without a resume point" 0 "$game" --frames 1303 --state-load b.state@100 \
    --state-save a.state@100
out_has <<'EOF'
state save failed at frame 701: 
state load failed at frame 1303: 
== report ==
EOF

# Two tasks on execution contexts of their own, switched at every NMI: the
# same counts, picture and sound whatever the contexts are made of.
case_ --contexts "tasks on two contexts with the picture and the sound" 0 "$game" --game-opt scenario=15 \
    --frames 6 --screenshot shot.png --wav sound.wav
out_has <<'EOF'
frames: 6
context switches: 6
blocks: 120003
EOF
bytes 02 06002C75
bytes 12 0000F51FF50E2B75BC00

finish
