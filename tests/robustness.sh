#!/usr/bin/env bash
# The robustness check of the whole recompiler, and what it found:
#  - the whole-pipeline fuzz target for a given time, over the committed
#    corpus and the seeds (a crash, a time-out past 25 s or an input past
#    2 GiB is a finding);
#  - the compile check over random games (and synthetic ones): each game's
#    whole-ROM C is written with `ostrel codegen --all`, compiled with
#    `gcc -std=c11 -Wall -Werror` and with `tcc` (and checked by clang), and
#    the headless runner built from it runs 60 frames within a time limit.
#    It must stop with one of the runtime's stop codes; a native stack
#    overflow (every JSR is a C call, so unbounded recursion may end so) is
#    counted apart; anything else (a signal, a time-out, a failed compile,
#    an exit code the runtime does not give) is a finding.
# A game that the recompiler refuses with one of its error texts (discovery
# gives up on a ROM whose paths explode past its limit, after a minute or
# more) is listed, not counted as a finding. A build without whole-ROM
# generation runs `ostrel graph` on each game instead. Exit status 1 when
# anything was found.
#
#   robustness.sh [--fuzz-seconds N] [--fuzz-workers N] [--seeds N] [--first-seed N]
#                 [--synth N] [--jobs N] [--build DIR] [--fuzz-build DIR] [--work DIR]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=0 workers=3 seeds=20 first=1 synth=1 jobs=$(nproc)
build=$root/build fuzz_build=$root/build-fuzz work=
while [ $# -gt 0 ]; do
    case $1 in
    --fuzz-seconds) fuzz_seconds=$2 ;;
    --fuzz-workers) workers=$2 ;;
    --seeds) seeds=$2 ;;
    --first-seed) first=$2 ;;
    --synth) synth=$2 ;;
    --jobs) jobs=$2 ;;
    --build) build=$(cd "$2" && pwd) ;;
    --fuzz-build) fuzz_build=$(cd "$2" && pwd) ;;
    --work) work=$2 ;;
    *)
        sed -n '17,18s/^# *//p' "$0" >&2
        exit 2
        ;;
    esac
    shift 2 || exit 2
done
work=${work:-$build/robustness}
mkdir -p "$work"
work=$(cd "$work" && pwd)
findings=0

# ---- the fuzz target ----
if [ "$fuzz_seconds" -gt 0 ]; then
    fuzzer=$fuzz_build/fuzz/pipeline_fuzz
    if [ ! -x "$fuzzer" ] || [ ! -x "$fuzz_build/fuzz/pipeline_seeds" ]; then
        echo "robustness: no $fuzzer (a build with -DOSTREL_FUZZ=ON and clang)" >&2
        exit 2
    fi
    corpus=$work/fuzz-corpus artifacts=$work/fuzz-artifacts
    rm -rf "$artifacts" "$work"/fuzz-*.log
    mkdir -p "$corpus" "$artifacts"
    cp "$root"/fuzz/corpus/pipeline_fuzz/* "$corpus"/ 2>/dev/null
    "$fuzz_build/fuzz/pipeline_seeds" "$corpus" >/dev/null || exit 2
    echo "fuzz: $workers workers for $fuzz_seconds s"
    (cd "$work" && "$fuzzer" -jobs="$workers" -workers="$workers" -max_total_time="$fuzz_seconds" \
        -timeout=25 -rss_limit_mb=2048 -max_len=70000 -dict="$root/fuzz/config.dict" \
        -artifact_prefix="$artifacts/" "$corpus" >"$work/fuzz.log" 2>&1)
    # Each worker's inputs: its closing "Done N runs" line, or its last
    # status line when it was cut short.
    total=0
    for log in "$work"/fuzz-*.log; do
        n=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
        [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$log" | tail -1)
        total=$((total + ${n:-0}))
    done
    echo "fuzz: $total inputs run, corpus of $(ls "$corpus" | wc -l)"
    for f in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
        [ -e "$f" ] || continue
        findings=$((findings + 1))
        why=$("$fuzzer" -timeout=25 -rss_limit_mb=2048 "$f" 2>&1 | grep -m1 -E '^(==[0-9]+==ERROR|ERROR|SUMMARY|[^ ]+ error: )|runtime error' )
        echo "FINDING fuzz $(basename "$f"): ${why:-see $f}"
    done
fi

# ---- the compile check ----
ostrel=$build/ostrel random_game=$build/bench/random_game
if [ $((seeds + synth)) -gt 0 ]; then
    for tool in "$ostrel" "$random_game"; do
        [ -x "$tool" ] || {
            echo "robustness: no $tool (build the project first)" >&2
            exit 2
        }
    done
    guard=$work/stack_guard.so
    gcc -shared -fPIC -O1 -o "$guard" "$root/tests/robustness/stack_guard.c" || exit 2
    # Whole-ROM generation, if this build has it.
    whole=1
    "$random_game" 1 "$work/probe" &&
        "$ostrel" codegen "$work/probe/game.sfc" --all -o "$work/probe/tree" 2>&1 | grep -q 'not available' && whole=0
    [ $whole = 1 ] || echo "compile check: this build has no whole-ROM generation; each game runs through \`ostrel graph\`"
    export ostrel random_game guard whole

    # One game: $1 its label, the rest random_game's arguments before the
    # folder. Leaves "<kind> <detail>" in the game's folder as `result`.
    check_game() {
        local label=$1 dir=$work/games/$1 st
        shift
        rm -rf "$dir"
        result() {
            printf '%s %s\n' "$1" "$2" >"$dir/result"
            [ "$1" = finding ] || rm -rf "$dir/tree" "$dir"/runner*
        }
        "$random_game" "$@" "$dir" || {
            mkdir -p "$dir"
            result finding "random_game failed"
            return
        }
        if [ "$whole" = 0 ]; then
            timeout 900 "$ostrel" graph "$dir/game.sfc" --config "$dir/game.toml" >"$dir/graph.log" 2>&1
            st=$?
        else
            timeout 900 "$ostrel" codegen "$dir/game.sfc" --all --config "$dir/game.toml" -o "$dir/tree" \
                >"$dir/codegen.log" 2>&1
            st=$?
        fi
        local log=$dir/$([ "$whole" = 0 ] && echo graph || echo codegen).log
        case $st in
        0) ;;
        1)
            result refused "$(grep -m1 '^error: ' "$log" || head -1 "$log")"
            return
            ;;
        124)
            result finding "ostrel ran past 900 s"
            return
            ;;
        *)
            result finding "ostrel ended with status $st: $(tail -1 "$log")"
            return
            ;;
        esac
        [ "$whole" = 1 ] || {
            result stop graph
            return
        }
        local t=$dir/tree c_files=()
        # A game whose code was not found at all has no bank files.
        shopt -s nullglob
        c_files=("$t/snes_headless.c" "$t/snes_entry.c" "$t"/rom_*.c "$t"/game/*.c)
        shopt -u nullglob
        # Calls of code that discovery did not decode have no definition
        # (the summary warns of each): stand-ins that stop as an untranslated
        # function would, so that the runner links.
        local names
        names=$(sed -n 's/^warning: .* is called but is not decoded code, so nothing defines \(f_[0-9A-F_]*\)$/\1/p' \
            "$dir/codegen.log")
        if [ -n "$names" ]; then
            {
                echo '#include "snes_rt.h"'
                for f in $names; do
                    echo "void $f(Cpu *c) { rt_unsupported(c, 0x${f:2:2}${f:5:4}); }"
                done
            } >"$dir/undecoded.c"
            c_files+=("$dir/undecoded.c")
            echo "$names" | wc -w >"$dir/undecoded"
        fi
        local defs=(-DSNES_RT_TICK -DSNES_RT_CHECKS -I "$t")
        gcc -std=c11 -Wall -Werror -O1 "${defs[@]}" "${c_files[@]}" -o "$dir/runner" -lm >"$dir/gcc.log" 2>&1 || {
            result finding "gcc: $(grep -m1 -E 'error|warning' "$dir/gcc.log")"
            return
        }
        tcc -std=c11 -Wall -Werror "${defs[@]}" "${c_files[@]}" -o "$dir/runner-tcc" -lm >"$dir/tcc.log" 2>&1 || {
            result finding "tcc: $(grep -m1 -E 'error|warning' "$dir/tcc.log")"
            return
        }
        clang -std=c11 -Wall -Werror -fsyntax-only "${defs[@]}" "${c_files[@]}" >"$dir/clang.log" 2>&1 || {
            result finding "clang: $(grep -m1 -E 'error|warning' "$dir/clang.log")"
            return
        }
        (cd "$dir" && timeout 60 env LD_PRELOAD="$guard" ./runner game.sfc --frames 60 >run.log 2>&1)
        st=$?
        case $st in
        0 | 5 | 6 | 7 | 9 | 10 | 11 | 12 | 13 | 14) result stop "$st" ;;
        99) result overflow "native stack overflow" ;;
        124) result finding "the runner ran past 60 s" ;;
        *)
            if [ $st -gt 128 ]; then
                result finding "the runner died by signal $((st - 128))"
            else
                result finding "the runner ended with status $st: $(tail -1 "$dir/run.log")"
            fi
            ;;
        esac
    }
    export -f check_game
    export work

    rm -rf "$work/games"
    mkdir -p "$work/games"
    {
        for ((s = first; s < first + seeds; s++)); do echo "seed-$s $s"; done
        for ((s = 1; s <= synth; s++)); do echo "synth-$s --synth $s $((s % 4 + 1))"; done
    } | xargs -P "$jobs" -L1 bash -c 'check_game "$@"' _

    declare -A kinds=() stops=()
    for r in "$work"/games/*/result; do
        [ -e "$r" ] || continue
        read -r kind detail <"$r"
        kinds[$kind]=$((${kinds[$kind]:-0} + 1))
        label=$(basename "$(dirname "$r")")
        case $kind in
        stop) stops[$detail]=$((${stops[$detail]:-0} + 1)) ;;
        refused) echo "refused $label: $detail" ;;
        finding)
            findings=$((findings + 1))
            echo "FINDING $label: $detail (in $(dirname "$r"))"
            ;;
        esac
    done
    games=$(ls "$work/games" | wc -l)
    undecoded=$(ls "$work"/games/*/undecoded 2>/dev/null | wc -l)
    [ "$undecoded" = 0 ] ||
        echo "compile check: $undecoded games call code that was not decoded (warned of; linked with stand-ins)"
    line="compile check: $games games: ${kinds[stop]:-0} stopped"
    if [ ${#stops[@]} -gt 0 ]; then
        line+=" ("
        sep=""
        for code in $(printf '%s\n' "${!stops[@]}" | sort -n); do
            line+="$sep${stops[$code]}× $([ "$code" = graph ] && echo "graph built" || echo "code $code")"
            sep=", "
        done
        line+=")"
    fi
    line+=", ${kinds[overflow]:-0} native stack overflows, ${kinds[refused]:-0} refused with an error text, ${kinds[finding]:-0} findings"
    echo "$line"
fi

echo "robustness: $findings findings"
[ $findings = 0 ]
