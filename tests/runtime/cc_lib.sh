# shellcheck shell=bash
# Shared by the scripts that build runtime programs with a compiler given
# on their command line; sourced.

# split_cc WORDS...: the compiler and its flags into the array cc, the
# libraries (-l, -L words) into libs: they go after the sources, where
# the linker needs them.
split_cc() {
    cc=() libs=()
    local w
    for w in "$@"; do
        case $w in
        -l* | -L*) libs+=("$w") ;;
        *) cc+=("$w") ;;
        esac
    done
}

# build_host HOST OUT: the player built as a library (SNES_RT_LIBRARY)
# with HOST, a host of this folder, and the test game's C into OUT, with
# the compiler of split_cc; here and runtime name this folder and the
# runtime's.
build_host() {
    "${cc[@]}" -DSNES_RT_TICK -DSNES_RT_LIBRARY -I "$here/game" -I "$runtime" "$runtime/play.c" "$here/$1" \
        "$here/game/rom_00.c" "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$2" "${libs[@]}" -lm
}

# build_tree OSTREL ROM PROFILE TREE OPT: writes the ROM's tree with
# `codegen --all --config PROFILE` (without --config when PROFILE is
# empty) into TREE and builds TREE/game.exe from
# it as the port's cc driver does: each source compiled alone in the tree
# (-std=c11 OPT -DSNES_RT_TICK -I. -Igame -c), then linked with libs and
# -lm, with the compiler of split_cc. 1 after printing why on failure.
build_tree() {
    local ostrel=$1 rom=$2 tree=$4 opt=$5 c i=0 objs=() given=()
    [ -z "$3" ] || given=(--config "$3")
    rm -rf "$tree" && mkdir -p "$tree/obj"
    if ! "$ostrel" codegen "$rom" --all "${given[@]}" -o "$tree" 2>"$tree/codegen.txt"; then
        cat "$tree/codegen.txt"
        return 1
    fi
    (
        cd "$tree" || exit 1
        for c in rom_*.c snes_entry.c play/snes_play.c game/*.c; do
            [ -f "$c" ] || continue
            "${cc[@]}" -std=c11 "$opt" -DSNES_RT_TICK -I. -Igame -c "$c" -o "obj/$i.o" || exit 1
            objs+=("obj/$i.o")
            i=$((i + 1))
        done
        "${cc[@]}" -o game.exe "${objs[@]}" "${libs[@]}" -lm
    )
}

# read_only DIR: no file can be made in DIR by the runs that follow, which
# start the program through the array as_other. Root ignores a folder's
# mode: under root the runs are another user's (nobody's), and DIR's
# parent is opened to them (what is written next to the ROM); otherwise
# as_other is empty. 1 when DIR still takes a file from such a run.
read_only() {
    chmod a-w "$1"
    as_other=()
    if [ "$(id -u)" = 0 ]; then
        as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        chmod a+rwx "$(dirname "$1")"
    fi
    ! "${as_other[@]}" sh -c ': >"$1/.probe"' sh "$1" 2>/dev/null
}
