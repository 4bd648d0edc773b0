#!/usr/bin/env bash
# Compiles C test sources against the runtime texts with one compiler.
#   cc_check.sh header <work dir> <source> <compiler> [flags...]
#     compiles <source> once under every macro setting of snes_rt.h
#   cc_check.sh run <work dir> <source> <compiler> [flags...]
#     builds <source> into a program and runs it with the work dir as its
#     argument
# The flags carry the include folders and the warnings-as-errors options of
# the compiler.
set -euo pipefail
mode=$1 work=$2 source=$3
shift 3
mkdir -p "$work"
case $mode in
header)
    settings=("" "-DSNES_RT_TICK" "-DSNES_RT_CHECKS" "-DSNES_RT_TRACE"
        "-DSNES_RT_TICK -DSNES_RT_CHECKS -DSNES_RT_TRACE" "-DSNES_RT_LIBRARY")
    for s in "${settings[@]}"; do
        # shellcheck disable=SC2086 # each setting is a list of words
        if ! "$@" $s -c "$source" -o "$work/header.o"; then
            echo "failed under the setting: ${s:-(none)}" >&2
            exit 1
        fi
    done
    ;;
run)
    "$@" "$source" -o "$work/test.exe"
    "$work/test.exe" "$work"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
