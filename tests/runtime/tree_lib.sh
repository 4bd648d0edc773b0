# A game's whole chain up to its headless runner, as a person preparing a
# game goes it, shared by rom_runs.sh and fixture_runs.sh; sourced.
#
# tree_build OSTREL ROM SRC EXE [PROFILE OPTIONS...] -- COMPILER [FLAGS...]
#   "ostrel codegen ROM --all -o SRC" with the profile options (--game FILE
#   or --config FILE, or none), then the written tree built into EXE as the
#   headless runner is built: snes_headless.c, the entry, the banks and the
#   game's C, with SNES_RT_TICK and SNES_RT_CHECKS. The two steps leave
#   their output in SRC.log and in EXE's name with .log for .exe. On failure
#   returns 1 with tree_stage (codegen or build) and tree_error (the end of
#   the log) set. With tree_main set, that C file takes snes_headless.c's
#   place: a program of its own around the generated code.
tree_build() {
    local ostrel=$1 rom=$2 src=$3 exe=$4 profile=()
    shift 4
    while [ "$1" != -- ]; do
        profile+=("$1")
        shift
    done
    shift
    local log=${exe%.exe}.log
    tree_stage="" tree_error=""
    rm -rf "$src"
    if ! "$ostrel" codegen "$rom" --all -o "$src" "${profile[@]}" >"$src.log" 2>&1; then
        tree_stage=codegen tree_error="codegen: $(tail -n 5 "$src.log")"
        return 1
    fi
    local game=()
    if [ -d "$src/game" ]; then
        game=(-I "$src/game")
        for c in "$src"/game/*.c; do [ -e "$c" ] && game+=("$c"); done
    fi
    if ! "$@" -DSNES_RT_TICK -DSNES_RT_CHECKS -I "$src" "${tree_main:-$src/snes_headless.c}" "$src/snes_entry.c" \
        "$src"/rom_*.c "${game[@]}" -o "$exe" >"$log" 2>&1; then
        tree_stage=build tree_error="build: $(head -n 5 "$log")"
        return 1
    fi
}
