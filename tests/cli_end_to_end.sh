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
check "no arguments: usage length" 22 "$(wc -l <"$work/err")"

# --help anywhere: the usage on standard output, success; an unknown option
# is named before the usage, a failure.
for args in "--help" "info --help" "info $demo -h"; do
    # shellcheck disable=SC2086 # the words of the arguments
    run "$ostrel" $args
    check "$args: usage on stdout, exit 0" "0:usage:::22" "$code:$(head -n 1 "$work/out"):$err:$(wc -l <"$work/out")"
done
run "$ostrel" info "$demo" --bogus
check "unknown option: named, then the usage" "1::unknown option --bogus:usage:" \
    "$code:$out:$(sed -n 1p "$work/err"):$(sed -n 2p "$work/err")"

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
check "discover: exit code and summary" "0:233 instructions reachable, 0 unresolved indirect sites (3 roots, 0 tables configured)" "$code:$err"
check "discover: a line per instruction" "233:00:8000  78          SEI" "$(wc -l <"$work/out"):$(head -n 1 "$work/out")"
run "$ostrel" graph "$demo"
check "graph: totals" "0:functions:   8:" "$code:$(head -n 1 "$work/out"):$err"
run "$ostrel" graph "$demo" 7E:0000
check "graph outside code" "1::7E:0000 is not in any function" "$code:$out:$err"

# The port role, chosen by the executable's name or by the word "port": no
# profile is found beside these copies, so the port says the ROM is unknown.
# Under wine the program's streams are pipes with no console behind them,
# so the port takes a dropped ROM's way and answers in its window: there
# only the exit code shows.
want_port="2:error: unknown ROM: CRC32 9E556981"
[ ${#runner[@]} -gt 0 ] && want_port="2:"
export VANNIC_CACHE="$work/cache"
cp "$ostrel" "$work/VANNIC.exe"
run "$work/VANNIC.exe" "$demo"
check "port-named: no recompiler usage" "" "$(grep -c usage: "$work/err" | grep -v '^0$')"
check "port-named: reaches the port role" "$want_port" "$code:$(head -n 1 "$work/err")"
run "$ostrel" port "$demo"
check "ostrel port: reaches the port role" "$want_port" "$code:$(head -n 1 "$work/err")"
unset VANNIC_CACHE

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

# Any other failure to write the results is said, not reported as success.
if [ "$sep" = / ]; then
    for command in "disasm $demo 8000" "codegen $demo 8000"; do
        # shellcheck disable=SC2086 # the words of the command
        "$ostrel" $command >/dev/full 2>"$work/err"
        check "full disk: $command" "1:error: cannot write to standard output: No space left on device (os error 28)" \
            "$?:$(cat "$work/err")"
    done
fi

# Inputs no read may wait on for ever or fill memory with, and outputs that
# cannot be made: each is refused in one line naming the file. The reads run
# under a memory limit, where reading a huge file whole would abort, and a
# time limit, where a read that waits would hang the test.
guard=()
[ "$sep" = / ] && guard=(timeout 30 bash -c 'ulimit -v 500000 && exec "$0" "$@"')
refused() {  # name, expected message, arguments of the program
    local name=$1 want=$2
    shift 2
    run "${guard[@]}" "$ostrel" "$@"
    check "$name" "1::$want" "$code:$out:$err"
}
truncate -s 17M "$work/big.sfc"
truncate -s 17M "$work/big.toml"
truncate -s 3G "$work/huge.sfc"
: >"$work/afile"
refused "folder as ROM" "cannot read $work: not a regular file" info "$work"
refused "17 MiB ROM" "ROM too large (17825792 bytes)" info "$work/big.sfc"
refused "3 GiB ROM" "ROM too large (3221225472 bytes)" info "$work/huge.sfc"
refused "17 MiB profile" "cannot read $work/big.toml: file too large (17825792 bytes, at most 16777216 allowed)" \
    info "$demo" --game "$work/big.toml"
refused "17 MiB configuration" \
    "cannot read $work/big.toml: file too large (17825792 bytes, at most 16777216 allowed)" \
    discover "$demo" --config "$work/big.toml"
refused "folder as profile" "cannot read $work: not a regular file" info "$demo" --game "$work"
refused "output below a file" "$work/afile/sub: $under_a_file" codegen "$demo" --all -o "$work/afile/sub"
refused "output two below a file" "$work/afile/sub/deeper: $under_a_file" \
    codegen "$demo" --all -o "$work/afile/sub/deeper"
if [ "$sep" = / ]; then
    mkfifo "$work/fifo"
    refused "named pipe as ROM" "cannot read $work/fifo: not a regular file" info "$work/fifo"
    refused "device as ROM" "cannot read /dev/zero: not a regular file" info /dev/zero
    refused "named pipe as profile" "cannot read $work/fifo: not a regular file" info "$demo" --game "$work/fifo"
    refused "device as configuration" "cannot read /dev/zero: not a regular file" \
        graph "$demo" --config /dev/zero
fi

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

# scripts/run as a newcomer meets it, in a clone of its own whose setup and
# build are done (stand-ins that do nothing): the demo runs silent under the
# width checks and ends with the port's command for it; a ROM that no
# profile names ends with the profile to write, which then names it.
if [ "$sep" = / ]; then
    clone=$work/clone
    mkdir -p "$clone/scripts" "$clone/demo" "$clone/games" "$clone/build/demo" "$work/stand-ins"
    source_dir=$(dirname "$0")/..
    cp "$source_dir/scripts/run" "$clone/scripts/"
    cp "$source_dir/demo/demo.toml" "$clone/demo/"
    cp "$source_dir/games/ostrel_demo.toml" "$clone/games/"
    cp "$ostrel" "$clone/build/ostrel"
    cp "$demo" "$clone/build/demo/demo.sfc"
    printf '#!/bin/sh\n' | tee "$clone/scripts/setup" >"$work/stand-ins/cmake"
    chmod +x "$clone/scripts/setup" "$work/stand-ins/cmake"
    PATH=$work/stand-ins:$PATH run_in "$clone" scripts/run
    check "scripts/run, the demo: nothing before the run's report" "0:== report ==" \
        "$code:$(sed -n '/^building /{n;p;q}' "$work/out")"
    check "scripts/run, the demo: the port's command" "    build/ostrel port build/demo/demo.sfc --game \
games/ostrel_demo.toml" "$(tail -n 1 "$work/out")"

    # Another ROM: the demo under another title.
    python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[0x7FC0] = 0x58
open(sys.argv[2], "wb").write(d)' "$demo" "$clone/other game.sfc"
    other_crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' \
        "$clone/other game.sfc")
    PATH=$work/stand-ins:$PATH run_in "$clone" scripts/run "other game.sfc"
    check "scripts/run, a ROM that no profile names: the profile to write, then the port's command" \
        "no game profile names this ROM (crc32 $other_crc), and the port plays only a ROM that one names.
To play it in a window through the port, write games/other_game.toml with these lines:
    [game]
    id = \"other_game\"
    name = \"other_game\"
    crc32 = \"$other_crc\"
(the port finds it in games/ of the folder it is started in; give a profile kept elsewhere
with --game FILE), and then:
    build/ostrel port ./other\\ game.sfc" "$(tail -n 9 "$work/out")"
    sed -n 's/^    //p' "$work/out" | sed -n '/^\[game\]$/,/^crc32/p' >"$clone/games/other_game.toml"
    run_in "$clone" build/ostrel info "other game.sfc"
    check "scripts/run, a ROM that no profile names: the profile written names it" "identified:  other_game" \
        "$(sed -n 3p "$work/out")"
fi

finish
