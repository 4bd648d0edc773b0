#!/usr/bin/env bash
# The gate over the whole runtime: every ROM of the shared folder's LIST
# recompiled, built as the headless runner with gcc -O2 and with tcc, and
# run for 600 and 120 frames (rom_runs.sh, once per compiler): each stops
# as expected, keeps WRAM as the accurate emulator does, shows its test's
# PASS lines and no FAIL, matches its reference pictures (and sound, where
# there is a recording), and both builds leave the same records. Prints one
# table of both: ROM, stop code, WRAM bytes that differ, PASS/FAIL lines,
# the match of each picture, the frames per second of each build (of the
# 600-frame run, with the width checks on), and the stop line.
#   rom_gate.sh [--quick] <work dir> <ostrel> <roms dir>
# --quick takes a few ROMs that between them reach the CPU tests' text,
# mode 7, HDMA and sound: the form the test suite runs. Without the roms
# folder the gate is skipped (exit 77).
set -u
quick=()
if [ "$1" = --quick ]; then
    quick=(--only HelloWorld,CPUBRA,RotZoom,PlayBRRSample,WaveHDMA)
    shift
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$2 roms=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$roms" ]; then
    echo "skipped: no folder $roms"
    exit 77
fi
declare -A cc=([gcc]="gcc -std=c11 -O2 -Wall -Wextra -Werror" [tcc]="tcc -Wall -Werror")
failed=0
for name in gcc tcc; do
    # shellcheck disable=SC2086 # the compiler and its flags
    bash "$here/rom_runs.sh" "${quick[@]}" "$work/$name" "$ostrel" "$roms" -- ${cc[$name]} >"$work/$name.log" 2>&1
    code=$?
    grep '^FAIL' "$work/$name.log" | sed "s/^/[$name] /"
    [ $code = 0 ] || { failed=1; [ -s "$work/$name/summary" ] || tail -n 5 "$work/$name.log"; }
done
if ! diff -r "$work/gcc/record" "$work/tcc/record" >"$work/records.diff" 2>&1; then
    echo "FAIL the two builds' records differ: $(head -c 300 "$work/records.diff")"
    failed=1
fi

# The table: the columns of gcc's summary, with tcc's frames per second.
printf '%-24s %4s %6s %5s %7s %7s %8s %8s  %s\n' ROM code wram P/F pic120 pic600 "fps gcc" "fps tcc" stop
paste "$work/gcc/summary" "$work/tcc/summary" 2>/dev/null |
    awk -F'\t' '{ printf "%-24s %4s %6s %5s %7s %7s %8s %8s  %s\n", $1, $2, $3, $4, $5, $6, $7, $15, $8 }'
if [ $failed = 1 ]; then
    echo "the gate failed; each build's whole output is in $work/gcc.log and $work/tcc.log"
    exit 1
fi
echo "all ROMs passed the gate"
