#!/usr/bin/env bash
# Small ROMs whose pictures the accurate emulator made (roms/NAME_N.png,
# written by the shared tools' lrdump after N frames from power-on), through
# the whole chain as fixture_runs.sh takes its ROMs: "ostrel codegen --all"
# with the ROM's profile (roms/NAME.toml, where it needs one), the written
# tree built as the headless runner under one compiler, and runs whose
# pictures must be the emulator's pixel for pixel, a row lower: row y of
# the runtime's picture is the console's scanline y, for sprites,
# background lines and HDMA alike, where the console's row y is scanline
# y + 1 (same_picture.py --below).
#   picture_runs.sh [--via RUNNER] <work dir> <ostrel> <fixture roms dir> -- <compiler> [flags...]
# RUNNER (wine, for the Windows cross compiler) starts the runners. The rows
# keep their records as runs_lib.sh says, the same for every compiler's
# build.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") fixtures=$(realpath "$3")
shift 4
here=$(cd "$(dirname "$0")" && pwd)
cc=("$@")
variant=$(basename "$work")
dump=()

rm -rf "$work/src" "$work/bin" "$work/roms"
mkdir -p "$work/src" "$work/bin" "$work/roms"
cp "$fixtures/oam.sfc" "$fixtures/hdma.sfc" "$fixtures/mode7.sfc" "$fixtures/pad2.sfc" "$fixtures/m7hdma.sfc" "$fixtures/bright.sfc" \
    "$work/roms/" || exit 1
r=../../roms

# shellcheck source=runs_lib.sh
. "$here/runs_lib.sh"
# shellcheck source=tree_lib.sh
. "$here/tree_lib.sh"

# tree NAME: generates and builds the runner of the rows that follow, from
# roms/NAME.sfc with roms/NAME.toml when there is one.
tree() {
    local profile=()
    [ -f "$here/roms/$1.toml" ] && profile=(--config "$here/roms/$1.toml")
    runner=$work/bin/$1.exe
    if ! tree_build "$ostrel" "$work/roms/$1.sfc" "$work/src/$1" "$runner" "${profile[@]}" -- "${cc[@]}"; then
        name="the tree of $1"
        fail "$tree_error"
    fi
}

# emulator_is NAME_N: the row's shot.png is the emulator's picture
# roms/NAME_N.png, a row lower.
emulator_is() {
    local why
    [ $skip = 1 ] && return
    why=$(python3 "$here/same_picture.py" --below "$here/roms/$1.png" "$row/shot.png") ||
        fail "${why:-the picture differs from $1.png}"
}

# The reset sets the OAM address once; the NMI handler sends the whole
# table through $2104 each vertical blank while sprite 0 moves.
tree oam
for n in 60 600; do
    case_ "a sprite table sent each vertical blank: frame $n" 0 $r/oam.sfc --frames $n --screenshot shot.png
    emulator_is oam_$n
done

# Layers switched down the screen by line counts $3C, $80, $81 and $85, and
# a scroll by an indirect table whose first count is $80: 11 transfers a
# frame, from the second frame on (the first set its channels up too late).
tree hdma
case_ "HDMA line counts: layers and a scroll down the screen" 0 $r/hdma.sfc --frames 60 --screenshot shot.png
out_has <<'EOF2'
hdma line transfers: 649
EOF2
emulator_is hdma_60

# A turned and scaled mode 7 plane, whose rows start in the plane without
# the low bits of their products.
tree mode7
case_ "mode 7 turned and scaled" 0 $r/mode7.sfc --frames 30 --screenshot shot.png
emulator_is mode7_30

# Both pads read by hand past their 16 buttons: ones from either port.
tree pad2
case_ "both pads read by hand past their 16 bits" 0 $r/pad2.sfc --frames 30 --screenshot shot.png
emulator_is pad2_30

# A mode 7 plane whose matrix, centre, scroll and settings HDMA writes
# line by line: each row shows the texels of its own line's values, with
# the row's start rounded as the console rounds it.
tree m7hdma
case_ "mode 7 written line by line by HDMA" 0 $r/m7hdma.sfc --frames 60 --screenshot shot.png
emulator_is m7hdma_60

# The backdrop's colour and the brightness written line by line by HDMA:
# each brightness 0-15 at each level of a component, as the console's
# output scales them.
tree bright
case_ "brightness and colour written line by line by HDMA" 0 $r/bright.sfc --frames 60 --screenshot shot.png
emulator_is bright_60

for f in "$work"/record/*/stderr; do
    row=${f%/stderr}
    name="row ${row##*/}"
    [ -s "$f" ] && fail "stderr is '$(head -c 300 "$f")'"
done

finish
