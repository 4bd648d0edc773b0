#!/usr/bin/env bash
# Writes a C program with the codegen_c tool and compiles it, or builds and
# runs it, with one compiler.
#   codegen_check.sh <work dir> compile|run <tool> <tool args...> -- <compiler> [flags...]
# The tool's output file is <work dir>/gen.c. Exit code 77 (nothing to test)
# passes through.
set -euo pipefail
work=$1 action=$2 tool=$3
shift 3
tool_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    tool_args+=("$1")
    shift
done
shift
mkdir -p "$work"
status=0
"$tool" "${tool_args[@]}" "$work/gen.c" || status=$?
[ $status -eq 0 ] || exit $status
case $action in
compile) "$@" -c "$work/gen.c" -o "$work/gen.o" ;;
run)
    "$@" "$work/gen.c" -o "$work/gen.exe"
    "$work/gen.exe"
    ;;
*)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
