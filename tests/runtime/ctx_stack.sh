#!/usr/bin/env bash
# The native stack of an execution context under one compiler: builds
# ctx_stack_test.c, which calls down as many KiB of stack as it is told on
# context 1; 900 KiB fit, 1200 KiB end the process at once with a fault
# (a stack of another size, or one that runs over other memory, fails).
# Without RUNNER, a context whose stack cannot be had stops the run with
# code 13 and its message.
#   ctx_stack.sh [--via RUNNER] <work dir> -- <compiler> [flags...]
# RUNNER (wine, for the Windows cross compiler) starts the program.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
work=$1
shift 2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
"$@" "$here/ctx_stack_test.c" -o "$work/stack.exe" || exit 1
ulimit -c 0 # the fault leaves no core file

fails=0
for row in "900 fits" "1200 faults"; do
    read -r kib want <<<"$row"
    "${via[@]}" "$work/stack.exe" "$kib" </dev/null >"$work/out" 2>"$work/err"
    code=$?
    out=$(tr -d '\r' <"$work/out")
    if [ "$want" = fits ] && { [ $code != 0 ] || [ "$out" != "reached $kib KiB" ]; }; then
        echo "FAIL $kib KiB: exit code $code, output '$out', expected 'reached $kib KiB'"
        fails=$((fails + 1))
    elif [ "$want" = faults ] && { [ $code = 0 ] || [ -n "$out" ]; }; then
        echo "FAIL $kib KiB: exit code $code, output '$out', expected a fault"
        fails=$((fails + 1))
    fi
done
if [ ${#via[@]} = 0 ]; then
    "$work/stack.exe" nomem </dev/null >"$work/out" 2>"$work/err"
    code=$?
    if [ $code != 13 ] || ! grep -qx "cannot make execution context 1: out of memory" "$work/out" ||
        ! grep -qx "stop: too many execution contexts" "$work/out"; then
        echo "FAIL no memory for a stack: exit code $code, output '$(cat "$work/out")'"
        fails=$((fails + 1))
    fi
fi
[ $fails = 0 ] && echo "all rows passed"
[ $fails = 0 ]
