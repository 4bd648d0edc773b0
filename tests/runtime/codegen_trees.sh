#!/usr/bin/env bash
# Whole source trees written by `codegen --all` for the demo ROM and every ROM
# of the shared folder (with its profile from profiles/ where there is one).
#   codegen_trees.sh generate <ostrel> <demo rom> <roms dir> <work dir>
#       writes each tree twice into fresh folders, checks the summary and that
#       the two runs wrote the same bytes (diff -r)
#   codegen_trees.sh compile <work dir> <tag> -- <compiler> [flags...]
#       compiles every generated .c file of the first run against the headers
#       written beside it
set -euo pipefail
mode=$1
shift
case $mode in
generate)
    ostrel=$1 demo=$2 roms=$3 work=$4
    rm -rf "$work" && mkdir -p "$work/logs"
    list=("$demo")
    if [ -d "$roms" ]; then
        for r in "$roms"/*.sfc; do list+=("$r"); done
    fi
    for rom in "${list[@]}"; do
        name=$(basename "$rom" .sfc)
        extra=()
        [ -f "$roms/profiles/$name.toml" ] && extra=(--game "$roms/profiles/$name.toml")
        for run in a b; do
            log=$work/logs/$name-$run.txt
            if ! "$ostrel" codegen "$rom" --all -o "$work/$run/$name" "${extra[@]}" 2>"$log"; then
                echo "$name: codegen --all failed:" >&2
                cat "$log" >&2
                exit 1
            fi
            if ! head -n 1 "$log" | grep -q '^functions: [0-9]* ([0-9]* generated, [0-9]* stubs)$' ||
                ! tail -n 1 "$log" | grep -q "^wrote [0-9]* lines of C in [0-9]* files to $work/$run/$name\$"; then
                echo "$name: unexpected summary:" >&2
                cat "$log" >&2
                exit 1
            fi
        done
        for f in snes_funcs.h snes_entry.c rom_00.c snes_rt.h build_play.bat play/snes_play.c; do
            [ -f "$work/a/$name/$f" ] || { echo "$name: no $f" >&2; exit 1; }
        done
    done
    diff -r "$work/a" "$work/b"
    echo "${#list[@]} trees written twice, the same"
    ;;
compile)
    work=$1 tag=$2
    shift 3
    jobs=()
    for tree in "$work"/a/*/; do
        mkdir -p "$work/obj-$tag/$(basename "$tree")"
        for c in "$tree"snes_entry.c "$tree"rom_*.c; do jobs+=("$c"); done
    done
    [ ${#jobs[@]} -gt 0 ] || { echo "nothing to compile" >&2; exit 1; }
    # One compiler per file, as many at once as there are processors: the
    # CPU test ROMs hold functions of thousands of lines.
    # xargs puts the file last: obj folder, compiler and flags, file.
    printf '%s\0' "${jobs[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c '
        obj=$1 c=${!#}
        tree=$(dirname "$c")
        "${@:2:$#-2}" -I "$tree" -c "$c" -o "$obj/$(basename "$tree")/$(basename "$c" .c).o"
    ' _ "$work/obj-$tag" "$@" 2>&1 | tee "$work/obj-$tag.log"
    [ "${PIPESTATUS[1]}" -eq 0 ] || exit 1
    echo "${#jobs[@]} files compiled"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
