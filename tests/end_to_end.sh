# Helpers of the end-to-end scripts, sourced by them once `work` (a scratch
# folder), `ostrel` (the program) and, for the Windows build, `runner` (wine,
# which goes before every start of the program) are set.
fails=0
[ -v runner ] || runner=()

# The separator with which the program joins paths, and the system's
# descriptions of a missing file, of a missing folder listed and of a folder
# made below a file (the Windows build is tested under wine, so its wording
# is wine's).
case $ostrel in
    *.exe)
        sep='\' not_found="File not found. (os error 2)" folder_not_found="Path not found. (os error 3)"
        under_a_file=$folder_not_found
        ;;
    *)
        sep=/ not_found="No such file or directory (os error 2)" folder_not_found=$not_found
        under_a_file="Not a directory (os error 20)"
        ;;
esac

check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
        fails=$((fails + 1))
    fi
}

# Runs the program (through the runner), keeping stdout, stderr and the exit
# code apart.
run() { run_in . "$@"; }

# The same, from a working folder.
run_in() {
    local dir=$1
    shift
    (cd "$dir" && "${runner[@]}" "$@") >"$work/out" 2>"$work/err"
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
