#!/usr/bin/env bash
# The picture's benchmark built as a player is built, with gcc -O2 and with
# tcc (the compiler the port falls back to), run on one core.
#   render_bench.sh <work dir> [frames]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1 frames=${2:-300}
mkdir -p "$work"
flags=(-DSNES_RT_TICK -I "$here/../runtime" -I "$here/../tests/runtime/game" -I "$here/../tests/runtime")
gcc -std=c11 -O2 "${flags[@]}" "$here/render_bench.c" -o "$work/render_bench_gcc"
tcc "${flags[@]}" "$here/render_bench.c" -o "$work/render_bench_tcc"
taskset -c 0 "$work/render_bench_gcc" "$frames" gcc 2>/dev/null || "$work/render_bench_gcc" "$frames" gcc
taskset -c 0 "$work/render_bench_tcc" "$((frames / 3))" tcc 2>/dev/null || "$work/render_bench_tcc" "$((frames / 3))" tcc
