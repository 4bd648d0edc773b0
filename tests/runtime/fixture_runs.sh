#!/usr/bin/env bash
# Small ROMs, one per behaviour of the console that a game leans on, and the
# demo ROM through the whole chain as a person preparing a game goes it:
# "ostrel codegen --all" with the ROM's profile (roms/NAME.toml, given with
# --config, where it needs one), the written tree built as the headless
# runner under one compiler (tree_lib.sh), and runs whose exit code,
# standard output and dumps each row of the table below checks; none writes
# to standard error.
#   fixture_runs.sh [--via RUNNER] <work dir> <ostrel> <fixture roms dir> <demo rom> -- <compiler> [flags...]
# The fixture ROMs are those that roms/*.s assemble to. RUNNER (wine, for
# the Windows cross compiler) starts the runners. The rows keep their
# records as runs_lib.sh says, the same for every compiler's build.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") fixtures=$(realpath "$3") demo=$(realpath "$4")
shift 5
here=$(cd "$(dirname "$0")" && pwd)
profiles=$here/roms
cc=("$@")
variant=$(basename "$1")
dump=(--dump .)

rm -rf "$work/src" "$work/bin" "$work/roms"
mkdir -p "$work/src" "$work/bin" "$work/roms"
cp "$fixtures"/*.sfc "$work/roms/" && cp "$demo" "$work/roms/demo.sfc" || exit 1
# The ROMs as the rows name them, from their own folders.
r=../../roms

# shellcheck source=runs_lib.sh
. "$here/runs_lib.sh"
# shellcheck source=tree_lib.sh
. "$here/tree_lib.sh"

# tree NAME ROM [PROFILE]: generates and builds the runner of the rows that
# follow, from ROM with the profile, or with none.
tree() {
    local profile=()
    [ $# -gt 2 ] && profile=(--config "$3")
    runner=$work/bin/$1.exe
    if ! tree_build "$ostrel" "$work/roms/$2" "$work/src/$1" "$runner" "${profile[@]}" -- "${cc[@]}"; then
        name="the tree of $1"
        fail "$tree_error"
    fi
}

# word_at_least OFFSET MIN: the 16-bit word of the WRAM dump at this
# offset (hexadecimal) is MIN (decimal) or more.
word_at_least() {
    [ $skip = 1 ] && return
    local got
    got=$(od -An -tu2 -v -j $((16#$1)) -N 2 "$row/wram.bin" 2>/dev/null | tr -d ' ')
    [ "${got:-0}" -ge "$2" ] || fail "the word at \$$1 is '$got', expected $2 or more"
}

# picture_is FILE REFERENCE: the row's picture has the reference's pixels.
picture_is() {
    [ $skip = 1 ] && return
    local why
    why=$(python3 "$here/same_picture.py" "$2" "$row/$1") || fail "${why:-the picture differs from $2}"
}

# The reports begin with the stop's message, when it has one, and the first
# lines of the report; before them, the checks' line for each interrupt
# handler that the game enters with other widths than it was read with
# (those here set their widths first). The WRAM that each fixture leaves is
# named in its source.

tree nmi nmi.sfc "$profiles/nmi.toml"
case_ "an NMI counter: the 10th frame end and its NMI end the run" 0 $r/nmi.sfc --frames 10
out_starts <<'EOF'
== report ==
stop: frames reached
frames: 10
nmis: 10
irqs: 0
context switches: 0
EOF
bytes 10 0A0009

# Without a profile the interrupt vectors are roots: the handler runs as
# with the profile that names it. A profile's entries take their place, and
# one without the handler stops at the first NMI.
tree nmi-bare nmi.sfc
case_ "an NMI handler that no profile names, found from its vector" 0 $r/nmi.sfc --frames 10
out_starts <<'EOF'
== report ==
stop: frames reached
frames: 10
nmis: 10
EOF
bytes 10 0A0009
printf '[[entry]]\naddr = "00:8000"\nname = "reset"\n' >"$work/reset_only.toml"
tree nmi-reset-only nmi.sfc "$work/reset_only.toml"
case_ "an NMI handler that the profile's entries leave out" 10 $r/nmi.sfc
out_starts <<'EOF'
NMI vector 8100 is not the entry of a function
== report ==
stop: interrupt vector is not a function
frames: 1
nmis: 1
EOF

tree stops stops.sfc "$profiles/stops.toml"
for stop in 00:STP 01:BRK 02:COP; do
    case_ "${stop#*:} stops with code 7" 7 $r/stops.sfc --poke "10=${stop%:*}@1"
    out_starts <<EOF
${stop#*:}
== report ==
stop: ${stop#*:}
frames: 1
nmis: 0
EOF
done
case_ "a reset routine that runs out into data" 11 $r/stops.sfc --poke 10=03@1
out_starts <<'EOF'
== report ==
stop: reset returned
frames: 1
EOF
case_ "a jump through a pointer that no table names" 5 $r/stops.sfc --poke 10=04@1
out_starts <<'EOF'
UNRESOLVED site=008060 target=009000
== report ==
stop: unresolved indirect jump
frames: 1
EOF

case_ "a reset routine that ends in RTS loses its return" 14 $r/stops.sfc --poke 10=05@1
out_starts <<'EOF'
LOST_RETURN to 0000 with S=2001
== report ==
stop: return to an address no call expects
frames: 1
EOF

tree dma dma.sfc
case_ "DMA to VRAM, to CGRAM and through the WRAM port, in one start" 0 $r/dma.sfc --frames 1
out_has <<'EOF'
dma ch0: 1
dma ch0 bytes: 8
dma ch1: 1
dma ch1 bytes: 6
dma ch2: 1
dma ch2 bytes: 4
EOF
bytes_in vram.bin 2000 1122334455667788
bytes_in cgram.bin 20 1F00E003007C
bytes 1FFFE A1B2
bytes 0 C3D4

tree muldiv muldiv.sfc
case_ "multiply, divide and divide by 0" 0 $r/muldiv.sfc --frames 1
bytes 10 A80301FE23010400FFFF3412

# The accurate emulator leaves these bytes: $4210 and $4211 with $42 in
# their undriven bits (so BIT $4210 sets V), X and Y losing their high bytes
# to a PLP that makes them 8-bit and keeping them 16-bit after a PLP back,
# and M and X staying 8-bit through a PLP in emulation mode.
tree flags flags.sfc
case_ "the status ports and P through the stack" 0 $r/flags.sfc --frames 1
bytes 10 4242424242773400780000304242

# The tree's entry dispatch, called by a program of its own (entry_test.c)
# as the runtime calls it: the function at 009000 runs and returns to its
# caller's S; 00A000, where no function starts, runs nothing.
tree_main=$here/entry_test.c tree entry entry.sfc
case_ --bare "snes_call_entry with a function's entry and with an address of none" 0 $r/entry.sfc
out_is <<'EOF'
009000: 1, $10 = 5A, S = 1FFF
00A000: 0, $10 = 00, CPU unchanged, WRAM unchanged
EOF

tree pad pad.sfc "$profiles/pad.toml"
case_ "the pad of each frame in the NMI handler" 0 $r/pad.sfc --frames 8 --press A@3-5 --press START+UP@5-6
out_starts <<'EOF'
== report ==
stop: frames reached
frames: 8
nmis: 8
EOF
bytes 10 00001000
bytes 20 00000000800080008018001800000000

tree irq irq.sfc "$profiles/irq.toml"
case_ "the H/V timer IRQ at line 100, once a frame" 0 $r/irq.sfc --frames 5
out_starts <<'EOF'
the IRQ handler at 008180 is entered from code with M=16 X=8 and was read with M=8 X=8: if it relies on the widths it interrupts, give its [[entry]] m = 16
== report ==
stop: frames reached
frames: 5
nmis: 0
irqs: 5
EOF
out_has <<'EOF'
  $4211 reads=5 writes=0 last=00
EOF
bytes 10 0500
word_at_least 12 1

# Each task gets every other frame of 1000 blocks, about a pass a block.
tree tasks tasks.sfc "$profiles/tasks.toml"
case_ "two tasks on their own stacks, switched by the NMI handler" 0 $r/tasks.sfc --frames 6 --frame-blocks 1000
out_starts <<'EOF'
the NMI handler at 008100 is entered from code with M=16 X=8 and was read with M=8 X=8: if it relies on the widths it interrupts, give its [[entry]] m = 16
== report ==
stop: frames reached
frames: 6
nmis: 6
irqs: 0
context switches: 6
EOF
bytes 14 00000600F51FF50F
word_at_least 10 1000
word_at_least 12 1000

# Known notes from an SPC700 program: their pitch, the music note's
# release, the echo's delay, and the music and the sound effects each at
# its own volume.
wav_check=(python3 "$here/wav_check.py")
wav_notes() {
    [ $skip = 1 ] && return
    "${wav_check[@]}" notes "$row/sound.wav" "$1" >"$row/wav_check" 2>&1 ||
        fail "$(printf 'the notes (%s)\n%s' "$1" "$(cat "$row/wav_check")")"
}
tree sound sound.sfc "$profiles/sound.toml"
case_ "known notes" 0 $r/sound.sfc --frames 60 --wav sound.wav
wav_notes both
case_ "known notes, the sound effects muted" 0 $r/sound.sfc --frames 60 --wav sound.wav --sfx-volume 0
wav_notes music
case_ "known notes, the music muted" 0 $r/sound.sfc --frames 60 --wav sound.wav --music-volume 0
wav_notes sfx

# The console's level and clamping points: a known source at full volume,
# one voice, two that clamp in the mix, the first with its echo, which
# clamps at the output, its echo alone (roms/level.s works the values out).
tree level level.sfc
case_ "the console's level" 0 $r/level.sfc --frames 40 --wav sound.wav
if [ $skip = 0 ] && ! "${wav_check[@]}" levels "$row/sound.wav" 28156,-28379 32511,-32512 28156,-28379 \
    32767,-32768 27936,-28158 >"$row/wav_check" 2>&1; then
    fail "$(printf 'the levels\n%s' "$(cat "$row/wav_check")")"
fi

# Pitch modulation at the console's depth (roms/pmod.s tells what each
# second plays): the spectral centroid of each of its five seconds and the
# level are those of the accurate emulator's sound (lrdump's dump of 420
# frames, measured by wav_check.py spectrum the same way), and so are the
# envelope out and sample out that the sound program sends back. Half or
# twice that depth moves the first or the third second by 15 % or more.
tree pmod pmod.sfc
case_ "pitch modulation" 0 $r/pmod.sfc --frames 420 --wav sound.wav
if [ $skip = 0 ] && ! "${wav_check[@]}" spectrum "$row/sound.wav" 947.8,758.5,758.6,381.1,255.3 -9.43 \
    >"$row/wav_check" 2>&1; then
    fail "$(printf 'the spectrum\n%s' "$(cat "$row/wav_check")")"
fi
bytes 10 7F6F

# An interrupt handler runs with the widths its entry was read with; the
# pushed P keeps the game's, and RTI gives them back. An NMI handler that
# relies on the main loop's 16-bit index registers (roms/nmiwidth.s), read
# as the default roots read a handler, with 8-bit X, loads X wrong (and
# the backdrop black); the checks say once which entry to change, and the
# run goes on. With the profile's x = 16 it is silent, and its WRAM and
# picture are the accurate emulator's after 30 frames.
tree nmiwidth-bare nmiwidth.sfc
case_ "an NMI handler read with 8-bit X that the game enters with 16-bit X" 0 $r/nmiwidth.sfc --frames 30
out_starts <<'EOF'
the NMI handler at 008100 is entered from code with M=8 X=16 and was read with M=8 X=8: if it relies on the widths it interrupts, give its [[entry]] x = 16
== report ==
stop: frames reached
EOF
bytes 12 000030203412
tree nmiwidth nmiwidth.sfc "$profiles/nmiwidth.toml"
case_ "the same handler with the entry's x = 16" 0 $r/nmiwidth.sfc --frames 30 --screenshot shot.png
out_starts <<'EOF'
== report ==
stop: frames reached
EOF
bytes 12 00EA20203412
picture_is shot.png "$here/roms/nmiwidth_30.png"

# A handler that sets its widths first (roms/nmiset.s), entered from 16-bit
# code: right with the default entry, so the checks' line is all that
# tells; WRAM and picture are the emulator's.
tree nmiset nmiset.sfc
case_ "an NMI handler that sets its widths first, entered from 16-bit code" 0 $r/nmiset.sfc --frames 30 \
    --screenshot shot.png
out_starts <<'EOF'
the NMI handler at 008100 is entered from code with M=16 X=16 and was read with M=8 X=8: if it relies on the widths it interrupts, give its [[entry]] m = 16 and x = 16
== report ==
stop: frames reached
EOF
bytes 10 1F7C341200EA7856BC9A
picture_is shot.png "$here/roms/nmiset_30.png"

# Save states. One run saves the state at frame 41; a fresh run loads it at
# frame 26, when every latch that state.s steps is elsewhere, and runs as
# many frames further: from then on the same memories, picture and sound as
# the run that saved it. A refused load (a file of another size, a value out of its
# range, no file) leaves the game as a run without states has it.

# same_as ROW FILE...: each file of this row holds the bytes of that row's.
same_as() {
    local other=$1 f
    shift
    [ $skip = 1 ] && return
    for f in "$@"; do
        cmp -s "$row/$f" "$work/record/$other/$f" || fail "$f differs from row $other's"
    done
}
# sound_tail ROW MS: the last MS milliseconds of sound.wav are that row's.
sound_tail() {
    [ $skip = 1 ] && return
    "${wav_check[@]}" tail "$row/sound.wav" "$work/record/$1/sound.wav" "$2" >"$row/wav_check" 2>&1 ||
        fail "$(printf 'the sound against row %s\n%s' "$1" "$(cat "$row/wav_check")")"
}
# saved_at FILE FRAME: the run saved its state to FILE at FRAME.
saved_at() {
    grep -Eq "^state saved to $1 at frame $2 \([0-9]+ bytes\)\$" <<<"$out" ||
        fail "no line saying that $1 was saved at frame $2"
}
memories=(wram.bin vram.bin cgram.bin oam.bin ppu_regs.bin)
tree state state.sfc "$profiles/state.toml"
# round_trip ROM SAVE_AT FRAMES LOAD_AT SAVE_LABEL LOAD_LABEL: a run of
# FRAMES that saves its state at frame SAVE_AT, and a fresh run that loads
# it at frame LOAD_AT and runs as many frames after it: from then on the
# same memories, picture and last 900 ms of sound. Leaves the saving run's
# row in saved.
round_trip() {
    case_ "$5" 0 "$r/$1" --frames "$3" --state-save s.sst@"$2" --wav sound.wav --screenshot shot.png
    saved_at s.sst "$2"
    saved=${row##*/}
    case_ "$6" 0 "$r/$1" --frames $(($3 - $2 + $4)) --state-load "../$saved/s.sst@$4" --wav sound.wav \
        --screenshot shot.png
    out_has <<EOF
state loaded from ../$saved/s.sst at frame $4
== report ==
EOF
    same_as "$saved" "${memories[@]}" shot.png
    sound_tail "$saved" 900
}
round_trip state.sfc 41 100 26 "a run that saves its state at frame 41" "a fresh run that loads it at frame 26"
case_ "a run without states" 0 $r/state.sfc --frames 85 --wav sound.wav
plain=${row##*/}
# The state one byte short and one byte long, and with its last field (the
# sound processor's 64-bit cycle credit) far out of its range.
state=$work/record/$saved/s.sst
head -c -1 "$state" >"${state%.sst}-short.sst"
{ cat "$state" && printf '\0'; } >"${state%.sst}-long.sst"
{ head -c -8 "$state" && printf '\377\377\377\377\377\377\377\177'; } >"${state%.sst}-damaged.sst"
for refused in "s-short.sst:not a state of this version" "s-long.sst:not a state of this version" \
    "s-damaged.sst:damaged state: spc_budget out of range" "none.sst:not a state of this version"; do
    file=${refused%%:*}
    case_ "refused: $file" 0 $r/state.sfc --frames 85 --state-load "../$saved/$file@26" --wav sound.wav
    out_has <<EOF
state load failed at frame 26: ${refused#*:}
== report ==
EOF
    same_as "$plain" "${memories[@]}" sound.wav
done
case_ "a state that cannot be written: it fails before the first frame" 2 $r/state.sfc --frames 50 \
    --state-save none/s.sst@41
err_is "error: cannot write none/s.sst"
out_is </dev/null
errors_expected=("$row")

# A state goes into a new file, put in place of the old one only when it
# is whole: a write cut short by a file size limit (smaller than a state)
# leaves the old state byte for byte and fails the run, naming the file;
# a link planted at the temporary name is removed, never written through.
# plant NAME: the next row's folder, made, with the good state as NAME.
# File size limits and links are Linux's: under wine these rows are
# skipped, their records stay out of the comparison with the Windows
# build's, and the rows after them keep their numbers on both systems.
plant() {
    next=$work/record/$(printf %02d $((rows + 1)))
    mkdir -p "$next" && cp "$state" "$next/$1"
}
if [ ${#via[@]} = 0 ]; then
    before_linux_rows=$rows
    plant s.sst
    started_by=("${via[@]}")
    via=(bash -c 'trap "" XFSZ; ulimit -f 64 && exec "$@"' limit "${started_by[@]}")
    case_ --bare "a state cut short by a file size limit" 2 $r/state.sfc --frames 50 --state-save s.sst@41
    via=("${started_by[@]}")
    err_is "error: cannot write s.sst"
    errors_expected+=("$row")
    [ $skip = 1 ] || cmp -s "$state" "$row/s.sst" || fail "the old state changed"
    [ $skip = 1 ] || [ ! -e "$row/s.sst.tmp" ] || fail "s.sst.tmp is left"
    plant victim.sst
    ln -s victim.sst "$next/s.sst.tmp"
    case_ --bare "a link planted at the state's temporary name" 0 $r/state.sfc --frames 50 --state-save s.sst@41
    saved_at s.sst 41
    [ $skip = 1 ] || cmp -s "$state" "$row/victim.sst" || fail "the victim changed"
    [ $skip = 1 ] || [ ! -L "$row/s.sst.tmp" ] || fail "the link is left"
    [ $skip = 1 ] || cmp -s "$row/s.sst" "$work/record/$saved/s.sst" || fail "the state saved differs"
    for ((i = before_linux_rows + 1; i <= rows; i++)); do rm -rf "$work/record/$(printf %02d "$i")"; done
    rows=$before_linux_rows
fi

# The demo changes as it grows; its picture and sound go into the record,
# so the compilers' builds must agree on them. Its pictures are those of
# roms/demo_N.png, looked at by eye: the line of text on background 1, the
# sprite and the gradient that HDMA writes into the backdrop; the second
# is what the README's main job leaves in screen.png. The checks find
# nothing to say about the demo.
tree demo demo.sfc "$here/../../demo/demo.toml"
case_ "the demo" 0 $r/demo.sfc --frames 60 --screenshot shot.png --wav sound.wav
out_starts <<'EOF'
== report ==
stop: frames reached
frames: 60
EOF
# Its tone: 440 Hz for the 16 periods of 32 ms that timer 0 counts, then
# the 8 ms of its key off.
if [ $skip = 0 ] && ! "${wav_check[@]}" tone "$row/sound.wav" 440 520 >"$row/wav_check" 2>&1; then
    fail "$(printf 'the tone\n%s' "$(cat "$row/wav_check")")"
fi
# Its sound program goes through the boot program whole, no wait given up:
# the $CC that begins, each of the 89 bytes with its index, and the index
# 90 that starts it.
grep -Eq '^  \$2140 reads=[0-9]+ writes=91 last=5A$' <<<"$out" ||
    fail "the upload of the sound program did not finish: $(grep -F '$2140' <<<"$out")"
picture_is shot.png "$here/roms/demo_60.png"
case_ --bare "the demo as the README's main job runs it" 0 $r/demo.sfc --frames 600 --dump . \
    --screenshot screen.png --wav sound.wav
picture_is screen.png "$here/roms/demo_600.png"
# Its state taken at frame 20, while the tone plays and the ball moves, and
# loaded into a fresh run at frame 8: the same memories, picture and sound
# from then on. The fixture's state is another game's.
fixture_saved=$saved
round_trip demo.sfc 20 80 8 "the demo saves its state at frame 20" "the demo loads it at frame 8"
saved=$fixture_saved
case_ "the fixture's state loaded into the demo" 0 $r/demo.sfc --frames 30 --state-load "../$saved/s.sst@5"
out_has <<'EOF'
state load failed at frame 5: state of another game
== report ==
EOF

# Standard error is for the usage and the errors, which the rows that
# expect them have checked.
for f in "$work"/record/*/stderr; do
    row=${f%/stderr}
    name="row ${row##*/}"
    [[ " ${errors_expected[*]} " == *" $row "* ]] && continue
    [ -s "$f" ] && fail "stderr is '$(head -c 300 "$f")'"
done

finish
