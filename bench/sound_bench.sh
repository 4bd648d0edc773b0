#!/usr/bin/env bash
# Builds sound_bench.c with gcc -O2 and with tcc, as a player may be built,
# and prints the sound side's cost per frame beside its goals.
#   sound_bench.sh <work dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
mkdir -p "$work"
flags=(-DSNES_RT_LIBRARY -I "$here/../runtime" "$here/sound_bench.c")
gcc -std=c11 -Wall -Wextra -Werror -O2 "${flags[@]}" -o "$work/sound_bench_gcc"
tcc -Wall -Werror "${flags[@]}" -o "$work/sound_bench_tcc"
for mode in spc dsp; do
    for cc in gcc tcc; do
        "$work/sound_bench_$cc" $mode
    done
done
