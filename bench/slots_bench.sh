#!/usr/bin/env bash
# Builds slots_bench.c, the player as a library, with gcc -O2 and SDL2, and
# prints what rewind costs a frame beside the goals.
#   slots_bench.sh <work dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
mkdir -p "$work"
# shellcheck disable=SC2046 # sdl2-config's words
gcc -std=c11 -Wall -Wextra -Werror -O2 -DSNES_RT_TICK -I "$here/../runtime" "$here/slots_bench.c" \
    -o "$work/slots_bench" $(sdl2-config --cflags --libs) -lm
"$work/slots_bench"
