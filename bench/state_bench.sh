#!/usr/bin/env bash
# Builds state_bench.c with gcc -O2 and with tcc, as a player may be built,
# and prints what saving and loading a state cost beside the goal.
#   state_bench.sh <work dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
mkdir -p "$work"
flags=(-DSNES_RT_LIBRARY -I "$here/../runtime" "$here/state_bench.c")
gcc -std=c11 -Wall -Wextra -Werror -O2 "${flags[@]}" -o "$work/state_bench_gcc"
tcc -Wall -Werror "${flags[@]}" -o "$work/state_bench_tcc"
"$work/state_bench_gcc"
"$work/state_bench_tcc"
