#!/usr/bin/env bash
# The built program as users start it: exit codes, the two streams, the role
# chosen by the executable's name, and info's CRC against zlib's.
# Usage: cli_end_to_end.sh OSTREL DEMO_ROM WORK_DIR [RUNNER...]
# RUNNER (wine, for the Windows build) goes before every start of the program.
set -u
ostrel=$1 demo=$2 work=$3
runner=("${@:4}")
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/end_to_end.sh"

run "$ostrel"
check "no arguments: exit code" 1 "$code"
check "no arguments: stdout" "" "$out"
check "no arguments: usage first line" "usage:" "$(head -n 1 "$work/err")"
check "no arguments: usage length" 21 "$(wc -l <"$work/err")"

run "$ostrel" info "$demo"
check "info: exit code" 0 "$code"
check "info: stderr" "" "$err"
want_crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$demo")
check "info: crc32 equals zlib's" "crc32:       $want_crc" "$(sed -n 2p "$work/out")"

# A copier header is dropped before the CRC.
python3 - "$demo" "$work/headed.smc" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(bytes(0x200) + data)
PY
run "$ostrel" info "$work/headed.smc"
check "copier header: size line" "size:        32768 bytes (copier header stripped)" "$(sed -n 1p "$work/out")"
check "copier header: same crc" "crc32:       $want_crc" "$(sed -n 2p "$work/out")"

head -c $((0x7E00)) "$demo" >"$work/small.sfc"
run "$ostrel" info "$work/small.sfc"
check "small ROM: exit code" 1 "$code"
check "small ROM: message" "ROM too small (32256 bytes)" "$err"

run "$ostrel" info "$work/missing.sfc"
check "missing ROM: exit code" 1 "$code"
check "missing ROM: message" "cannot read $work/missing.sfc: $not_found" "$err"

# The analysing commands: the listing on standard output, the summary on
# standard error; an address in no function fails.
run "$ostrel" discover "$demo"
check "discover: exit code and summary" "0:219 instructions reachable, 0 unresolved indirect sites (1 roots, 0 tables configured)" "$code:$err"
check "discover: a line per instruction" "219:00:8000  78          SEI" "$(wc -l <"$work/out"):$(head -n 1 "$work/out")"
run "$ostrel" graph "$demo"
check "graph: totals" "0:functions:   6:" "$code:$(head -n 1 "$work/out"):$err"
run "$ostrel" graph "$demo" 7E:0000
check "graph outside code" "1::7E:0000 is not in any function" "$code:$out:$err"

# The port role, chosen by the executable's name or by the word "port".
cp "$ostrel" "$work/VANNIC.exe"
run "$work/VANNIC.exe" "$demo"
check "port-named: no recompiler usage" "" "$(grep -c usage: "$work/err" | grep -v '^0$')"
case $err in *"port role"*) ;; *) check "port-named: reaches the port role" "port role" "$err" ;; esac
run "$ostrel" port "$demo"
case $err in *"port role"*) ;; *) check "ostrel port: reaches the port role" "port role" "$err" ;; esac

# A reader that has gone away ends the program quietly: no message, no
# success reported.
pipe_result=$(python3 - "$demo" "${runner[@]}" "$ostrel" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)  # the reader is gone before the first write
p = subprocess.run(sys.argv[2:] + ["info", sys.argv[1]], stdout=w, stderr=subprocess.PIPE)
print(p.returncode, repr(p.stderr))
PY
)
check "closed pipe: exit 1, no message" "1 b''" "$pipe_result"

# Profiles: the games folder of the working folder comes before the one
# beside the program, and a program run in its own folder reads its games
# folder once.
crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$demo")
mkdir -p "$work/bin/games" "$work/elsewhere/games"
program=$(basename "$ostrel")
cp "$ostrel" "$work/bin/$program"
printf '[game]\nid = "demo"\nname = "Beside"\ncrc32 = "%s"\n' "$crc" >"$work/bin/games/demo.toml"
run_in "$work/bin" "./$program" info "$demo"
check "own folder: once, no error" "0:identified:  Beside:" "$code:$(sed -n 3p "$work/out"):$err"
run_in "$work/elsewhere" "$work/bin/$program" info "$demo"
check "beside the program" "identified:  Beside" "$(sed -n 3p "$work/out")"
printf '[game]\nid = "demo"\nname = "Here"\ncrc32 = "%s"\n' "$crc" >"$work/elsewhere/games/demo.toml"
run_in "$work/elsewhere" "$work/bin/$program" info "$demo"
check "working folder first, silently" "0:identified:  Here:" "$code:$(sed -n 3p "$work/out"):$err"

finish
