# The table of runs shared by core_runs.sh and headless_runs.sh: sourced
# after the script has set
#   work     its work folder
#   variant  the build's variant, which --only rows name
#   runner   the program the rows run
#   via      the program that starts it (wine for the Windows cross
#            compiler), an array, empty to start it directly
#   dump     the arguments every row gets to leave its WRAM dump as
#            wram.bin in its folder, an array
#
# Each row runs in a folder of its own, <work>/record/NN, which keeps what
# the row left: its exit code and two streams (code, stdout, stderr), its
# dumps and the pictures and sound it wrote, so that the records of two
# builds can be compared (same_records.py). Paths are relative, the same for
# every build. The checks read the streams line by line, as written in text
# mode on either system.

rm -rf "$work/record"
fails=0 rows=0
name="" skip=0 code=0 out="" err="" row=""

fail() {
    printf 'FAIL %s [%s]: %s\n' "$name" "$variant" "$1"
    fails=$((fails + 1))
}

# Runs the program in the row's folder with these arguments; sets code.
run_row() {
    (cd "$row" && "${via[@]}" "$runner" "$@" </dev/null >stdout 2>stderr)
    code=$?
}

# case_ [--only VARIANT] [--contexts] [--bare] NAME CODE ARGS...: runs the
# row, checks its exit code, and keeps its output for the checks that
# follow. The dump arguments come first, so that the row's own can replace
# them; --bare leaves them out. The variant thread (execution contexts on
# threads) runs only the rows marked --contexts, each in the folder that the
# plain variant gives it, so that the two records can be compared row by
# row.
case_() {
    local only="" contexts=0 extra=("${dump[@]}")
    if [ "$1" = --only ]; then
        only=$2
        shift 2
    fi
    if [ "$1" = --contexts ]; then
        contexts=1
        shift
    fi
    if [ "$1" = --bare ]; then
        extra=()
        shift
    fi
    name=$1
    local want=$2
    shift 2
    skip=0
    if [ -n "$only" ] && [ "$only" != "$variant" ]; then
        skip=1
        return
    fi
    rows=$((rows + 1))
    if [ "$variant" = thread ] && [ $contexts = 0 ]; then
        skip=1
        return
    fi
    row=$work/record/$(printf %02d $rows)
    mkdir -p "$row"
    run_row "${extra[@]}" "$@"
    # Wine now and then cannot start a program: with no preloader to
    # reserve its fixed addresses first, the kernel may put the loader's own
    # heap on the page where wine maps the shared user data (0x7ffe0000), and
    # wine exits with 1, silently under WINEDEBUG=-all, before the program
    # runs. The programs here never exit with 1, so exactly that (exit 1,
    # nothing printed, nothing written) is such a failed start: the row runs
    # once more.
    if [ ${#via[@]} -gt 0 ] && [ $code = 1 ] && [ "$(ls -A "$row")" = "$(printf 'stderr\nstdout')" ] &&
        [ ! -s "$row/stdout" ] && [ ! -s "$row/stderr" ]; then
        echo "note: $name [$variant]: ${via[0]##*/} did not start the program (exit 1, no output, nothing written); runs it again"
        run_row "${extra[@]}" "$@"
    fi
    echo "$code" >"$row/code"
    out=$(sed 's/\r$//' "$row/stdout")
    err=$(sed 's/\r$//' "$row/stderr")
    [ "$code" = "$want" ] || fail "exit code $code, expected $want"
}

# Standard output is exactly the lines given on standard input.
out_is() {
    local want
    want=$(cat)
    [ $skip = 1 ] || [ "$out" = "$want" ] || fail "$(printf 'stdout\n--- expected\n%s\n--- actual\n%s' "$want" "$out")"
}

# Standard output holds the lines given on standard input, in this order.
out_has() {
    local want lines i=0
    [ $skip = 1 ] && { cat >/dev/null; return; }
    mapfile -t lines <<<"$out"
    while IFS= read -r want; do
        while [ $i -lt ${#lines[@]} ] && [ "${lines[$i]}" != "$want" ]; do i=$((i + 1)); done
        if [ $i -ge ${#lines[@]} ]; then
            fail "$(printf 'stdout lacks, in this order, %s\n--- actual\n%s' "$want" "$out")"
            return
        fi
        i=$((i + 1))
    done
}

err_is() {
    [ $skip = 1 ] || [ "$err" = "$1" ] || fail "stderr is '$err', expected '$1'"
}

# Standard output begins with exactly the lines given on standard input.
out_starts() {
    local want
    want=$(cat)
    [ $skip = 1 ] || [ "$(head -n "$(wc -l <<<"$want")" <<<"$out")" = "$want" ] ||
        fail "$(printf 'stdout begins otherwise\n--- expected\n%s\n--- actual\n%s' "$want" "$out")"
}

# bytes_in FILE OFFSET HEX: the row's dump FILE holds these bytes at this
# offset (both hexadecimal).
bytes_in() {
    [ $skip = 1 ] && return
    local got
    got=$(od -An -tx1 -v -j $((16#$2)) -N $((${#3} / 2)) "$row/$1" 2>/dev/null | tr -d ' \n')
    [ "$got" = "${3,,}" ] || fail "$1 at \$$2 is '$got', expected '${3,,}'"
}

# bytes OFFSET HEX: the WRAM dump holds these bytes at this offset.
bytes() {
    bytes_in wram.bin "$@"
}

# The summary line and the exit code of the script.
finish() {
    if [ $fails -gt 0 ]; then
        echo "$fails failures"
        exit 1
    fi
    echo "all $rows rows passed"
    exit 0
}
