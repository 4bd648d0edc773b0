#!/usr/bin/env bash
# The shared ROMs recompiled and run headless, side by side with the
# reference emulator (../shared/tools/lrdump.c over Debian's
# libretro-bsnes-mercury-performance core) for the same frames: frames per
# second of CPU time (user and system) of each and their ratio, the time of
# a run of a tenth of the frames taken off so that neither side's start
# counts, beside the goals (the recompiled game at least 3 times as
# fast as the emulator built with gcc -O2, at least as fast built with
# tcc). The runners are built as a player is built, with SNES_RT_TICK and
# no width checks, and once more with SNES_RT_NO_ROW_MEMO, which draws
# every row of every frame: what a game whose whole screen moves costs.
# Each figure is the best of several rounds, the five programs of a ROM
# taking turns within a round, on one core: other work on the machine only
# adds time, and takes it from all of them alike.
#   rom_bench.sh <work dir> <ostrel> [roms dir] [frames] [rounds]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") roms=${3:-$here/../../shared/roms} frames=${4:-600} rounds=${5:-3}
short=$((frames / 10))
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

# cpu_secs COMMAND...: the CPU time the command took, in seconds, or -
# when it failed.
cpu_secs() {
    local t
    t=$( { TIMEFORMAT='%3U %3S'; time "${one_core[@]}" "$@" >/dev/null 2>&1; } 2>&1) || { echo -; return; }
    awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.3f", p[1] + p[2] }'
}

# least A B: the smaller of two times, - counting as none.
least() {
    if [ "$1" = - ]; then echo "$2"; elif [ "$2" = - ]; then echo "$1"; else
        awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'
    fi
}

# fps LONG SHORT: frames per second between a run of all frames and one of
# a tenth of them.
fps() {
    if [ "$1" = - ] || [ "$2" = - ]; then echo -; return; fi
    awk -v f="$frames" -v s="$short" -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (a > b ? (f - s) / (a - b) : 0) }'
}

# ratio A B GOAL: A / B with one decimal, marked when below the goal.
ratio() {
    if [ "$1" = - ] || [ "$2" = - ] || [ "$2" = 0 ]; then
        echo -
        return
    fi
    awk -v a="$1" -v b="$2" -v g="$3" 'BEGIN { r = a / b; printf "%.1f%s", r, r < g ? "!" : "" }'
}

kinds=(gcc tcc gcc-all tcc-all)
declare -A flags=([gcc]="-DSNES_RT_TICK" [tcc]="-DSNES_RT_TICK" [gcc-all]="-DSNES_RT_TICK -DSNES_RT_NO_ROW_MEMO"
    [tcc-all]="-DSNES_RT_TICK -DSNES_RT_NO_ROW_MEMO")
declare -A goal=([gcc]=3 [tcc]=1 [gcc-all]=3 [tcc-all]=1)
declare -A met
for k in "${kinds[@]}"; do met[$k]=0; done
printf '%-24s %8s | %7s %5s %7s %5s | %7s %5s %7s %5s\n' "" "" "row memo" "" "" "" "every row" "drawn" "" ""
printf '%-24s %8s | %7s %5s %7s %5s | %7s %5s %7s %5s\n' ROM emulator "gcc -O2" ratio tcc ratio "gcc -O2" ratio tcc ratio
n=0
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
    files=(-I "$src" "$src/snes_headless.c" "$src/snes_entry.c" "$src"/rom_*.c)
    for k in "${kinds[@]}"; do
        if [[ $k == gcc* ]]; then cc=(gcc -std=c11 -O2); else cc=(tcc); fi
        # shellcheck disable=SC2086 # the flags are words
        "${cc[@]}" ${flags[$k]} "${files[@]}" -o "$work/$name-$k" >"$src.$k.log" 2>&1 || rm -f "$work/$name-$k"
    done
    declare -A long=() brief=() best=()
    for k in emu "${kinds[@]}"; do long[$k]=- brief[$k]=-; done
    for ((r = 0; r < rounds; r++)); do
        for k in emu "${kinds[@]}"; do
            for n_frames in "$frames" "$short"; do
                if [ "$k" = emu ]; then
                    if [ ! -x "$lrdump" ] || [ ! -f "$core" ]; then continue; fi
                    t=$(cpu_secs "$lrdump" "$core" "$roms/$name.sfc" "$n_frames" "$work/emulator")
                else
                    [ -x "$work/$name-$k" ] || continue
                    t=$(cpu_secs "$work/$name-$k" "$roms/$name.sfc" --frames "$n_frames")
                fi
                if [ "$n_frames" = "$frames" ]; then long[$k]=$(least "${long[$k]}" "$t"); else brief[$k]=$(least "${brief[$k]}" "$t"); fi
            done
        done
    done
    for k in emu "${kinds[@]}"; do best[$k]=$(fps "${long[$k]}" "${brief[$k]}"); done
    line=$(printf '%-24s %8s |' "$name" "${best[emu]}")
    for k in "${kinds[@]}"; do
        r=$(ratio "${best[$k]}" "${best[emu]}" "${goal[$k]}")
        line+=$(printf ' %7s %5s' "${best[$k]}" "$r")
        [ "$k" = tcc ] && line+=" |"
        [[ $r != - && $r != *! ]] && met[$k]=$((met[$k] + 1))
    done
    echo "$line"
    n=$((n + 1))
done <"$roms/LIST"
echo "frames per second of CPU time over $frames frames less $short, best of $rounds rounds; ! marks a ratio below its goal"
echo "gcc -O2: at least 3 times the emulator's speed on ${met[gcc]} of $n ROMs with the row memo, ${met[gcc-all]} drawing every row (goal: all)"
echo "tcc:     at least the emulator's speed on ${met[tcc]} of $n ROMs with the row memo, ${met[tcc-all]} drawing every row (goal: all)"
