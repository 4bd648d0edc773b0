#!/usr/bin/env bash
# The shared ROMs recompiled and run headless, side by side with the
# reference emulator (../shared/tools/lrdump.c over Debian's
# libretro-bsnes-mercury-performance core) for the same frames: frames per
# second of each and their ratio, beside the goals (the recompiled game at
# least 3 times as fast as the emulator built with gcc -O2, at least as
# fast built with tcc). The runners are built as a player is built, with
# SNES_RT_TICK and no width checks; each figure is the best of three runs
# on one core, as other work on the machine only adds time.
#   rom_bench.sh <work dir> <ostrel> [roms dir] [frames]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") roms=${3:-$here/../../shared/roms} frames=${4:-600}
core=/usr/lib/x86_64-linux-gnu/libretro/bsnes_mercury_performance_libretro.so
if [ ! -f "$roms/LIST" ]; then
    echo "rom_bench: no ROM list in $roms; nothing to compare"
    exit 0
fi
roms=$(realpath "$roms")
mkdir -p "$work/src"
one_core=(taskset -c 0)
"${one_core[@]}" true 2>/dev/null || one_core=()

# The emulator, built from the shared tool where its headers and core are.
lrdump=$work/lrdump
if [ ! -x "$lrdump" ] && [ -f "$core" ] && [ -d /usr/include/libretro-common ]; then
    gcc -O2 -I/usr/include/libretro-common "$roms/../tools/lrdump.c" -o "$lrdump" -ldl -lpng >"$work/lrdump.log" 2>&1 ||
        echo "rom_bench: lrdump does not build (see $work/lrdump.log); the emulator's column stays empty"
fi
[ -f "$core" ] || echo "rom_bench: no $core (apt-get install libretro-bsnes-mercury-performance); the emulator's column stays empty"

# best_fps COMMAND...: the best frames per second of three runs of a
# runner, from its frame times.
best_fps() {
    local k best=0 fps
    for k in 1 2 3; do
        "${one_core[@]}" "$@" --frames "$frames" --frame-times "$work/times.txt" >/dev/null 2>&1 || { echo -; return; }
        fps=$(awk '{ t += $1 } END { if (t > 0) printf "%.0f", NR * 1e6 / t; else print 0 }' "$work/times.txt")
        [ "$fps" -gt "$best" ] && best=$fps
    done
    echo "$best"
}

# emulator_fps ROM: the best of three of the emulator's own figure.
emulator_fps() {
    local k best=0 fps
    [ -x "$lrdump" ] && [ -f "$core" ] || { echo -; return; }
    for k in 1 2 3; do
        fps=$("${one_core[@]}" "$lrdump" "$core" "$1" "$frames" "$work/emulator" 2>&1 | sed -n 's/.*fps=\([0-9.]*\).*/\1/p' | tail -n 1)
        [ -n "$fps" ] || { echo -; return; }
        fps=${fps%.*}
        [ "$fps" -gt "$best" ] && best=$fps
    done
    echo "$best"
}

# ratio A B GOAL: A / B with one decimal, marked when below the goal.
ratio() {
    if [ "$1" = - ] || [ "$2" = - ] || [ "$2" = 0 ]; then
        echo -
        return
    fi
    awk -v a="$1" -v b="$2" -v g="$3" 'BEGIN { r = a / b; printf "%.1f%s", r, r < g ? "!" : "" }'
}

printf '%-24s %9s %9s %7s %9s %7s\n' ROM emulator "gcc -O2" ratio tcc ratio
met_gcc=0 met_tcc=0 n=0
while read -r name; do
    name=${name%$'\r'}
    [ -n "$name" ] || continue
    src=$work/src/$name profile=()
    [ -f "$roms/profiles/$name.toml" ] && profile=(--game "$roms/profiles/$name.toml")
    rm -rf "$src"
    if ! "$ostrel" codegen "$roms/$name.sfc" --all -o "$src" "${profile[@]}" >"$src.log" 2>&1; then
        printf '%-24s codegen failed (%s)\n' "$name" "$src.log"
        continue
    fi
    files=(-DSNES_RT_TICK -I "$src" "$src/snes_headless.c" "$src/snes_entry.c" "$src"/rom_*.c)
    gcc -std=c11 -O2 "${files[@]}" -o "$work/$name-gcc" >"$src.gcc.log" 2>&1 || rm -f "$work/$name-gcc"
    tcc "${files[@]}" -o "$work/$name-tcc" >"$src.tcc.log" 2>&1 || rm -f "$work/$name-tcc"
    emu=$(emulator_fps "$roms/$name.sfc")
    fps_gcc=- fps_tcc=-
    [ -x "$work/$name-gcc" ] && fps_gcc=$(best_fps "$work/$name-gcc" "$roms/$name.sfc")
    [ -x "$work/$name-tcc" ] && fps_tcc=$(best_fps "$work/$name-tcc" "$roms/$name.sfc")
    r_gcc=$(ratio "$fps_gcc" "$emu" 3) r_tcc=$(ratio "$fps_tcc" "$emu" 1)
    printf '%-24s %9s %9s %7s %9s %7s\n' "$name" "$emu" "$fps_gcc" "$r_gcc" "$fps_tcc" "$r_tcc"
    n=$((n + 1))
    [[ $r_gcc != - && $r_gcc != *! ]] && met_gcc=$((met_gcc + 1))
    [[ $r_tcc != - && $r_tcc != *! ]] && met_tcc=$((met_tcc + 1))
done <"$roms/LIST"
echo "frames per second over $frames frames; ! marks a ratio below its goal"
echo "gcc -O2: at least 3 times the emulator's speed on $met_gcc of $n ROMs (goal: all)"
echo "tcc:     at least the emulator's speed on $met_tcc of $n ROMs (goal: all)"
