#!/usr/bin/env bash
# The Windows build against the Linux build of the same sources, on the demo
# ROM, on every ROM of the shared folder and on a copy of the demo ROM at a
# path with blanks and letters outside ASCII: every command line below must
# give the same exit code and byte for byte the same standard output; standard
# error may differ only in the path separator (and, where a line is marked,
# in the system's error text); the files a command writes must be the same.
#
# Every command takes part from the start: while one is not built, both
# builds refuse it alike, and from the day it lands it is compared.
#
# The GUI program vannic.exe, which always runs the port role, is compared
# with the port role of the Linux program in the same way.
#
# Usage: same_as_linux.sh LINUX_OSTREL WINDOWS_OSTREL WINDOWS_VANNIC DEMO_ROM ROMS_DIR WORK_DIR RUNNER...
# RUNNER (wine) starts the Windows programs.
set -u
# Absolute paths: each side runs in a folder of its own.
linux=$(realpath "$1") windows=$(realpath "$2") vannic=$(realpath "$3") demo=$(realpath "$4") roms=$5 work=$6
runner=("${@:7}")

# Command lines after the program, split at blanks: {rom} is the ROM's path,
# {reset} its reset address. Relative paths name the same things on both
# sides: each build runs in a folder of its own with the same contents.
COMMANDS=(
    "info {rom}"
    "disasm {rom} {reset}"
    "disasm {rom} {reset} 300 --m16 --x16"
    "discover {rom}"
    "discover {rom} {reset} --unresolved --widths"
    "graph {rom}"
    "graph {rom} {reset}"
    "codegen {rom} {reset} --depth 3"
    "codegen {rom} {reset} -o out/one.c"
    "codegen {rom} --all -o out/all"
    "scan {rom} scan"
    "infos {rom}"
)
# Run once, without a ROM of the list; "os:" marks a line whose standard error
# holds a system error text.
SPECIAL=(
    ""
    "info"
    "os: info missing.sfc"
    "os: disasm missing.sfc 00:8000"
    "info game.sfc"
    "--help"
    "info game.sfc --bogus"
    "os: info *.sfc"
    "os: info game.?fc"
)
# The port role's lines that neither build nor start a game and answer
# alike on both systems: none now, since its usage names each system's own
# remedies and folders (the command-line tests check each system's text).
PORT=()

rm -rf "$work" && mkdir -p "$work"

# prepare DIR ROM RESET: a folder for one batch of runs, with the same
# contents for each side: the ROM as game.sfc (wildcards in an argument must
# not find it: no C runtime may expand them), and a folder to scan with a
# clean file and the ROM's code at its reset address under a name outside
# ASCII (one hit only: the order of a walk is the system's).
prepare() {
    local side offset=$((0x${3#*:} & 0x7FFF))
    for side in linux windows; do
        mkdir -p "$1/$side/scan/sub" "$1/$side/scan/ba$(printf '\xc3\xb1')o y m$(printf '\xc3\xa1')s"
        cp "$2" "$1/$side/game.sfc"
        printf 'nothing of a ROM here\n' >"$1/$side/scan/clean.txt"
        tail -c +$((offset + 1)) "$2" | head -c 4096 >"$1/$side/scan/ba$(printf '\xc3\xb1')o y m$(printf '\xc3\xa1')s/code.bin"
    done
    : >"$1/report"
}

# compare DIR LABEL SYSTEM_TEXT(yes|no) WINDOWS_ARGS... -- LINUX_ARGS...
# runs the Windows program wprog and the Linux program lprog with the
# arguments (the two lists differ only where a path is given in each system's
# form). Appends "ok" or the failure to DIR/report.
lprog=("$linux") wprog=("$windows")
compare() {
    local dir=$1 label=$2 os_text=$3
    shift 3
    local wargs=() largs=()
    while [ "$1" != -- ]; do wargs+=("$1"); shift; done
    shift
    largs=("$@")
    local l=$dir/linux w=$dir/windows
    rm -rf "$l/out" "$w/out"
    (cd "$l" && "${lprog[@]}" "${largs[@]}" >"$dir/l.out" 2>"$dir/l.err")
    local lcode=$?
    (cd "$w" && "${runner[@]}" "${wprog[@]}" "${wargs[@]}" >"$dir/w.out" 2>"$dir/w.err")
    local wcode=$?
    local why=
    if [ "$lcode" != "$wcode" ]; then
        why="exit code: linux $lcode, windows $wcode
--- linux stderr
$(head -c 300 "$dir/l.err")
--- windows stderr
$(head -c 300 "$dir/w.err")"
    elif ! cmp -s "$dir/l.out" "$dir/w.out"; then
        why="stdout differs: $(cmp "$dir/l.out" "$dir/w.out" 2>&1 | head -n 1)
$(diff <(head -c 2000 "$dir/l.out") <(head -c 2000 "$dir/w.out") | head -n 10)
--- windows stderr
$(head -c 300 "$dir/w.err")"
    elif [ "$os_text" = no ] && ! diff -q <(tr '\\' / <"$dir/l.err") <(tr '\\' / <"$dir/w.err") >/dev/null; then
        why="stderr differs:
$(diff <(tr '\\' / <"$dir/l.err") <(tr '\\' / <"$dir/w.err") | head -n 10)"
    elif { [ -e "$l/out" ] || [ -e "$w/out" ]; } && ! diff -r "$l/out" "$w/out" >"$dir/tree.diff" 2>&1; then
        why="written files differ:
$(head -n 10 "$dir/tree.diff")"
    fi
    if [ -z "$why" ]; then
        echo ok >>"$dir/report"
    else
        printf 'FAIL %s\n%s\n' "$label" "$why" >>"$dir/report"
    fi
}

# The Windows form of an absolute path, through wine's drive Z:, which is /.
windows_form() { printf 'Z:%s' "${1//\//\\}"; }

# Every command line on one ROM; with "windows-form", the Windows program gets
# the ROM's path in its own form (and its standard error may show it so).
rom_batch() {
    local dir=$1 rom=$2 form=${3:-}
    local reset
    reset=$("$linux" info "$rom" 2>/dev/null | sed -n 's/^reset: *//p')
    reset=${reset:-00:8000}
    prepare "$dir" "$rom" "$reset"
    local line word wargs largs wrom=$rom os_text=no
    if [ "$form" = windows-form ]; then wrom=$(windows_form "$rom") os_text=yes; fi
    for line in "${COMMANDS[@]}"; do
        wargs=() largs=()
        for word in $line; do
            case $word in
                "{rom}") wargs+=("$wrom") largs+=("$rom") ;;
                "{reset}") wargs+=("$reset") largs+=("$reset") ;;
                *) wargs+=("$word") largs+=("$word") ;;
            esac
        done
        compare "$dir" "ostrel $line (rom $wrom)" "$os_text" "${wargs[@]}" -- "${largs[@]}"
    done
}

special_batch() {
    local dir=$1 line os_text args
    prepare "$dir" "$demo" 00:8000
    for line in "${SPECIAL[@]}"; do
        os_text=no
        case $line in "os: "*) os_text=yes line=${line#os: } ;; esac
        read -r -a args <<<"$line"
        compare "$dir" "ostrel $line" "$os_text" "${args[@]}" -- "${args[@]}"
    done
    lprog=("$linux" port) wprog=("$vannic")
    for line in "${PORT[@]}"; do
        read -r -a args <<<"$line"
        compare "$dir" "vannic $line" no "${args[@]}" -- "${args[@]}"
    done
}

odd_dir="$work/roms/$(printf '\xc3\xb1and\xc3\xba y \xc3\x9cn\xc3\xafcode \xe6\x97\xa5\xe6\x9c\xac')"
mkdir -p "$odd_dir"
odd_rom="$odd_dir/$(printf 'juego de prueba \xc3\xbc').sfc"
cp "$demo" "$odd_rom"

# The batches run side by side (each start of wine mostly waits).
jobs=$(nproc 2>/dev/null || echo 2)
n=0
start_batch() {
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    n=$((n + 1))
    "$@" &
}
start_batch special_batch "$work/batch-$((n + 1))"
want=$((${#SPECIAL[@]} + ${#PORT[@]}))
[ -d "$roms" ] || echo "no shared ROMs at $roms: the demo ROM alone is compared"
for rom in "$demo" "$roms"/*.sfc "$roms"/*.smc "$odd_rom"; do
    [ -f "$rom" ] || continue
    start_batch rom_batch "$work/batch-$((n + 1))" "$rom"
    want=$((want + ${#COMMANDS[@]}))
done
start_batch rom_batch "$work/batch-$((n + 1))" "$odd_rom" windows-form
want=$((want + ${#COMMANDS[@]}))
wait

runs=$(cat "$work"/batch-*/report | grep -c -e '^ok$' -e '^FAIL ')
fails=$(cat "$work"/batch-*/report | grep -c '^FAIL ')
grep -h -v '^ok$' "$work"/batch-*/report
echo "$runs runs compared, $fails differ"
[ "$runs" -eq "$want" ] || echo "FAIL only $runs of $want runs were made"
[ "$fails" -eq 0 ] && [ "$runs" -eq "$want" ]
