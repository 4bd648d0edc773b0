#!/usr/bin/env bash
# The player built for Windows by the MinGW-w64 cross compiler, as the
# port's cc driver builds it (SDL2's flags from the sdl2-config of SDL2
# built for MinGW by tools/build_sdl2_mingw.sh), run under wine:
#   player_windows.sh runs <work dir> <rom> <sdl2 prefix> -- <compiler> [flags...]
#     the table of player_runs.sh, without a window
#   player_windows.sh dialog <work dir> <rom> <sdl2 prefix> -- <compiler> [flags...]
#     under an X display (xvfb-run): started without a ROM, the player asks
#     for one in the window "Select a SNES ROM"; Escape there ends it with
#     the usage text and exit code 2
# WINE is the program that starts Windows programs (cmake/wine64.sh).
set -u
mode=$1 work=$2 rom=$(realpath "$3") prefix=$4
shift 5
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
wine=${WINE:?WINE names the program that starts Windows programs}
config=$prefix/bin/sdl2-config
[ -x "$config" ] || { echo "no SDL2 for MinGW in $prefix"; exit 1; }
read -r -a sdl_cflags <<<"$("$config" --cflags)"
read -r -a sdl_libs <<<"$("$config" --libs)"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cp "$prefix/bin/SDL2.dll" "$work/"
case $mode in
runs)
    exec bash "$here/player_runs.sh" --via "$wine" "$work" "$rom" -- "$@" "${sdl_cflags[@]}" "-L$prefix/lib" "${sdl_libs[@]}"
    ;;
dialog)
    [ -n "${DISPLAY:-}" ] || { echo "no X display (run under xvfb-run)"; exit 1; }
    "$@" -DSNES_RT_TICK -I "$here/game" -I "$runtime" "${sdl_cflags[@]}" "$runtime/play.c" "$here/game/rom_00.c" \
        "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/player.exe" "-L$prefix/lib" \
        "${sdl_libs[@]}" -lm || exit 1
    (cd "$work" && exec "$wine" player.exe </dev/null >stdout 2>stderr) &
    pid=$!
    fails=0
    if wid=$(timeout 60 xdotool search --sync --onlyvisible --name "^Select a SNES ROM$"); then
        wid=${wid%%$'\n'*}
        xdotool windowfocus --sync "$wid" && xdotool key Escape
    else
        echo "no window \"Select a SNES ROM\""
        fails=1
    fi
    for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        echo "the player did not end"
        kill $pid
        fails=1
    fi
    wait $pid
    code=$?
    [ $code = 2 ] || { echo "exit code $code"; fails=1; }
    grep -q '^usage: .*player.exe \[<rom>\] \[--scale N\]' "$work/stderr" ||
        { echo "no usage text: $(cat "$work/stderr")"; fails=1; }
    [ $fails = 0 ] && echo "the dialog asked for a ROM; Escape gave the usage text and exit code 2"
    exit $fails
    ;;
esac
echo "unknown mode $mode"
exit 2
