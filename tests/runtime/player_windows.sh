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
#   player_windows.sh shader <work dir> <demo rom> <sdl2 prefix> <ostrel> <demo profile> -- <compiler> [flags...]
#     under an X display (xvfb-run), where wine's OpenGL is Mesa's: the
#     demo's tree built as the port's cc driver builds it, its present shot
#     through the CRT shader, without a window (all strengths 0: the
#     picture scaled 3 times) and from a window (the default strengths: the
#     picture looked at by eye that the Linux build is checked against)
# WINE is the program that starts Windows programs (cmake/wine64.sh).
set -u
mode=$1 work=$2 rom=$(realpath "$3") prefix=$4
shift 4
if [ "$mode" = shader ]; then
    ostrel=$1 profile=$2
    shift 2
fi
shift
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
    # shellcheck source=x11_lib.sh
    . "$here/x11_lib.sh"
    if wid=$(shown_windows 60 "^Select a SNES ROM$"); then
        wid=${wid%%$'\n'*}
        # Escape until the player ends, for a minute at most: a key that
        # comes while wine is still giving the new dialog the focus is lost.
        end=$((SECONDS + 60))
        while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $end ]; do
            xdotool windowfocus --sync "$wid" key Escape 2>/dev/null
            until_ 2 eval '! kill -0 $pid 2>/dev/null'
        done
    else
        echo "no window \"Select a SNES ROM\""
        fails=1
    fi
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
shader)
    [ -n "${DISPLAY:-}" ] || { echo "no X display (run under xvfb-run)"; exit 1; }
    export SDL_AUDIODRIVER=dummy
    # shellcheck source=cc_lib.sh
    . "$here/cc_lib.sh"
    split_cc "$@" "${sdl_cflags[@]}" "-L$prefix/lib" "${sdl_libs[@]}"
    build_tree "$ostrel" "$rom" "$profile" "$work/tree" -O1 || exit 1
    cp "$prefix/bin/SDL2.dll" "$work/tree/"
    fails=0
    # shot NAME ARGS...: the demo, its ball stopped, 60 frames, the shot
    # p.png at 768x672 and the picture s.png in the folder NAME.
    shot() {
        local dir=$work/$1
        shift
        rm -rf "$dir" && mkdir -p "$dir"
        cp "$rom" "$dir/demo.sfc"
        (cd "$dir" && "$wine" "$work/tree/game.exe" demo.sfc --frames 60 --poke 2=0000@10 --opt shader=crt \
            --present-shot p.png --present-size 768x672 --screenshot s.png "$@" </dev/null >stdout 2>stderr)
        local code=$?
        [ $code = 0 ] || { echo "$1: exit code $code: $(cat "$dir/stderr")"; fails=1; }
        if grep -q "no OpenGL" "$dir/stdout" || grep -q "warning: shader" "$dir/stderr"; then
            echo "$1: not drawn by the shader: $(cat "$dir/stdout" "$dir/stderr")"
            fails=1
        fi
    }
    shot zero --no-window --opt scanlines=0 --opt crt_mask=0 --opt crt_curve=0 --opt crt_bloom=0
    (cd "$work/zero" && python3 "$here/shader_check.py" scaled s.png p.png) || fails=1
    shot window
    python3 "$here/shader_check.py" same "$here/roms/demo_60_crt.png" "$work/window/p.png" 2 || fails=1
    [ $fails = 0 ] && echo "the shader draws on Windows as on Linux"
    exit $fails
    ;;
esac
echo "unknown mode $mode"
exit 2
