#!/usr/bin/env bash
# Compiles C test sources against the runtime texts with one compiler.
#   cc_check.sh [--via RUNNER] header <work dir> <source> <compiler> [flags...]
#     compiles <source> once under every macro setting of snes_rt.h
#   cc_check.sh [--via RUNNER] run <work dir> <source> <compiler> [flags...]
#     builds <source> into a program and runs it, started by RUNNER (wine,
#     for the Windows cross compiler) when given, in the folder
#     <work dir>/record with "." as its argument; the folder then also holds
#     its exit code and its two streams (code, stdout, stderr), so that the
#     records of two builds can be compared (same_records.py)
# The flags carry the include folders and the warnings-as-errors options of
# the compiler, and the libraries a program needs.
set -euo pipefail
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mode=$1 work=$2 source=$3
shift 3
mkdir -p "$work"
case $mode in
header)
    settings=("" "-DSNES_RT_TICK" "-DSNES_RT_CHECKS" "-DSNES_RT_TRACE"
        "-DSNES_RT_TICK -DSNES_RT_CHECKS -DSNES_RT_TRACE" "-DSNES_RT_LIBRARY" "-DSNES_RT_THREAD_CONTEXTS")
    for s in "${settings[@]}"; do
        # shellcheck disable=SC2086 # each setting is a list of words
        if ! "$@" $s -c "$source" -o "$work/header.o"; then
            echo "failed under the setting: ${s:-(none)}" >&2
            exit 1
        fi
    done
    ;;
run)
    # shellcheck source=cc_lib.sh
    . "$(dirname "$0")/cc_lib.sh"
    split_cc "$@"
    "${cc[@]}" "$source" -o "$work/test.exe" "${libs[@]}"
    rm -rf "$work/record" && mkdir "$work/record"
    code=0
    (cd "$work/record" && "${via[@]}" ../test.exe . </dev/null >stdout 2>stderr) || code=$?
    echo "$code" >"$work/record/code"
    cat "$work/record/stdout"
    cat "$work/record/stderr" >&2
    exit "$code"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
