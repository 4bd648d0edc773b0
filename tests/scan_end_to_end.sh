#!/usr/bin/env bash
# The scan command as users run it before publishing a folder: a stretch of
# the ROM planted in a binary file and as 0x.. literals in a C file, a save
# state, a clean folder, a missing one, and a named pipe that must not stall
# the walk.
# Usage: scan_end_to_end.sh OSTREL DEMO_ROM WORK_DIR [RUNNER...]
# RUNNER (wine, for the Windows build) goes before every start of the program.
set -u
ostrel=$1 demo=$2 work=$3
# A walk that never ends fails instead of hanging.
runner=(timeout 60 "${@:4}")
rm -rf "$work" && mkdir -p "$work/folder/gen"
source "$(dirname "$0")/end_to_end.sh"

scan() { run "$ostrel" scan "$@"; }

out_dir=$work/folder
printf 'int main(void) { return 0; }\n' >"$out_dir/gen/main.c"
# (Windows keeps its named pipes out of folders; under wine one would be a
# pipe of the Linux machine, nothing a Windows program ever meets.)
[ "$sep" = / ] && mkfifo "$out_dir/pipe.bin"

scan "$demo" "$out_dir"
check "clean folder: exit code" 0 "$code"
check "clean folder: no output" "" "$out$err"

scan "$demo" "$work/no-such-folder"
check "missing folder: exit code" 1 "$code"
check "missing folder: message" "$work/no-such-folder: $folder_not_found" "$err"

# The demo's reset code: 48 varied bytes from ROM offset 0x10.
python3 - "$demo" "$out_dir" <<'PY'
import sys
rom = open(sys.argv[1], "rb").read()
stretch = rom[0x10:0x40]
open(sys.argv[2] + "/gen/tables.c", "w").write(
    "const unsigned char t[] = {0x00, " + ", ".join("0x%02x" % b for b in stretch) + "};\n")
open(sys.argv[2] + "/game.bin", "wb").write(b"not the rom. " * 10 + stretch)
PY

scan "$demo" "$out_dir"
check "binary file: exit code" 1 "$code"
check "binary file: stdout" "" "$out"
check "binary file: message" "$out_dir${sep}game.bin: bytes of the ROM (file offset 130, ROM offset 0x10)" "$err"

rm "$out_dir/game.bin"
scan "$demo" "$out_dir"
check "C literals: exit code" 1 "$code"
check "C literals: message" "$out_dir${sep}gen${sep}tables.c: bytes of the ROM (file offset 1, ROM offset 0x10)" "$err"

rm "$out_dir/gen/tables.c"
mkdir "$out_dir/saves" && : >"$out_dir/saves/game.sst"
scan "$demo" "$out_dir"
check "save state: exit code" 1 "$code"
check "save state: message" "$out_dir${sep}saves${sep}game.sst: a save state (.sst) holds the memory of the game and its thumbnail (.thumb) a picture of it: neither is ever published" "$err"

finish
