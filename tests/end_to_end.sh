# Helpers of the end-to-end scripts, sourced by them once `work` (a scratch
# folder) is set.
fails=0

check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
        fails=$((fails + 1))
    fi
}

# Runs the command, keeping stdout, stderr and the exit code apart.
run() {
    "$@" >"$work/out" 2>"$work/err"
    code=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

# Ends the script with the verdict.
finish() {
    if [ "$fails" -ne 0 ]; then
        echo "$fails check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}
