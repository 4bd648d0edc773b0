#!/usr/bin/env bash
# The player's CRT shader for real, on an X display (run under xvfb-run,
# where SDL's x11 driver gets an OpenGL 3.3 core context from Mesa's
# llvmpipe):
# - a table of --present-shot runs with shader=crt, each against the
#   console's picture of the same frame (--screenshot): all strengths 0,
#   curve, mask, beam and glow alone (shader_check.py), and the default
#   strengths against demo_60_crt.png, a picture looked at by eye;
# - the window's picture (xwd) against the shot of the same run, after the
#   menu set wide 32 while the shader draws, and against the shot of a run
#   without a window;
# - the shader switched on, off and on again in the menu of a window that
#   was moved and resized: each new window where the last one was and as
#   big, the game going on, config.ini with the last choice;
# - OpenGL 3.3 that cannot be had (Mesa told to offer less), and a shader
#   that does not build: one warning, and the renderer draws;
# - in process (shader_host.c): the swap interval with vsync and fast
#   forward, a switch after which no window can be made, and the touch
#   controls, which respond on the shader's path but are not drawn there;
# - the fixture whose NMI handler switches between two tasks at every
#   frame, built with its execution contexts as coroutines and as threads
#   (SNES_RT_THREAD_CONTEXTS: the shader's OpenGL context changes thread
#   at every frame): the same present shot and picture from both.
# The demo's ball is stopped (--poke), so that every frame shows the same
# picture. Rows that need the shared ROM HelloWorld.sfc (a white text on
# black, for the glow) are skipped without it, and the run then ends with
# 77 when all else passed.
#   player_shader.sh <work dir> <test game rom> <ostrel> <demo rom> <demo profile> <HelloWorld rom>
#                    <tasks rom> <tasks profile> -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) game=$(realpath "$2") ostrel=$3 demo=$(realpath "$4") profile=$5 hello=$6
tasks=$(realpath "$7") tasks_profile=$8
shift 9
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
check=$here/shader_check.py
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
split_cc "$@"
x11_ready || exit 1
rm -rf "$work/rows" && mkdir -p "$work/rows"
# The programs, built side by side: the test game's player and its host,
# and the trees of the demo and HelloWorld as the port's cc driver builds
# them.
builds=()
"${cc[@]}" -DSNES_RT_TICK -I "$here/game" -I "$runtime" "$runtime/play.c" "$here/game/rom_00.c" \
    "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/player.exe" "${libs[@]}" -lm &
builds+=($!)
build_host shader_host.c "$work/shader_host" &
builds+=($!)
build_tree "$ostrel" "$demo" "$profile" "$work/demo" -O1 &
builds+=($!)
build_tree "$ostrel" "$tasks" "$tasks_profile" "$work/tasks-coroutines" -O1 &
builds+=($!)
(
    # shellcheck disable=SC2030 # the thread build's flag, in its own subshell
    cc+=(-DSNES_RT_THREAD_CONTEXTS)
    build_tree "$ostrel" "$tasks" "$tasks_profile" "$work/tasks-threads" -O1
) &
builds+=($!)
skipped=0
if [ -f "$hello" ]; then
    build_tree "$ostrel" "$hello" "" "$work/hello" -O1 &
    builds+=($!)
else
    echo "no $hello: its rows are skipped"
fi
"${cc[@]}" "$here/wm_close.c" -o "$work/wm_close" -lX11 || exit 1
for b in "${builds[@]}"; do wait "$b" || exit 1; done

fails=0 rows=0 name="" row="" out="" err="" code=0 pid="" wid="" config=""
declare -A tasks_row
fail() {
    echo "FAIL $name: $1"
    fails=$((fails + 1))
}

# new_row NAME ROM: a fresh folder with the ROM as rom.sfc, and config.ini
# as $config says (printf's format) when it is set.
new_row() {
    name=$1
    rows=$((rows + 1))
    row=$work/rows/$rows
    mkdir -p "$row"
    cp "$2" "$row/rom.sfc"
    # shellcheck disable=SC2059 # a printf format
    [ -z "$config" ] || printf "$config" >"$row/config.ini"
    config=""
}

# ---- the shot through the shader ----

zero=(--opt scanlines=0 --opt crt_mask=0 --opt crt_curve=0 --opt crt_bloom=0)
still=(--poke "2=0000@10")

# shot NAME PROGRAM ROM ARGS...: a run without a window of 60 frames that
# writes the present shot p.png (at 768x672 unless ARGS give another size)
# and the console's picture s.png,
# through the shader when ARGS ask for it (then nothing on stderr); the
# shots of the table keep their rows' folders.
shot() {
    new_row "$1" "$3"
    local program=$2
    shift 3
    (cd "$row" && "$program" rom.sfc --no-window --frames 60 --present-shot p.png --present-size 768x672 \
        --screenshot s.png "$@" </dev/null >stdout 2>stderr)
    code=$?
    out=$(<"$row/stdout") err=$(<"$row/stderr")
    [ $code = 0 ] || fail "exit code $code: $err"
    grep -qx "present-shot: [0-9]*x[0-9]*" <<<"$out" || fail "no shot: $out"
    if [[ " $* " == *" shader=crt "* ]] && { grep -q "no OpenGL" <<<"$out" || [ -n "$err" ]; }; then
        fail "not drawn by the shader: $out $err"
    fi
}

# is CHECK FILES...: shader_check.py's check on files of the row folder
# (or paths).
is() {
    local c=$1 why
    shift
    why=$(cd "$row" && python3 "$check" "$c" "$@") || fail "$why"
}

demo_exe=$work/demo/game.exe
shot "the renderer's nearest" "$demo_exe" "$demo" "${still[@]}" --opt filter=nearest
nearest=$row
shot "all strengths 0 at 3x: the picture scaled" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt "${zero[@]}"
is scaled s.png p.png
is same "$nearest/p.png" p.png
flat=$row
shot "overscan 8: rows 8 to 215" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt "${zero[@]}" --opt overscan=8 \
    --present-size 768x624
is scaled s.png p.png 8
shot "curve 15: black corners, the same centre" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt "${zero[@]}" \
    --opt crt_curve=15
is curve "$flat/p.png" p.png
shot "mask 100: one channel a column on white" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt "${zero[@]}" \
    --opt crt_mask=100
is mask s.png p.png
shot "scanlines 100: the lines' edges darker" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt "${zero[@]}" \
    --opt scanlines=100
is beam s.png p.png
# The defaults (mask 30, curve 15, glow 20) as they were looked at.
shot "the default strengths" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt
is same "$here/roms/demo_60_crt.png" p.png 2
shot "wide 32" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt --opt wide=32
wide=$row
if [ -f "$hello" ]; then
    shot "glow 0 on white text" "$work/hello/game.exe" "$hello" --opt shader=crt "${zero[@]}"
    without=$row
    shot "glow 100: the dark pixels beside the text brighter" "$work/hello/game.exe" "$hello" --opt shader=crt \
        "${zero[@]}" --opt crt_bloom=100
    is bloom s.png p.png "$without/p.png"
else
    skipped=$((skipped + 2))
fi

# ---- windows ----

# start NAME PROGRAM ROM ARGS...: a run in a window in a fresh folder, with
# the environment variables of envs; finds its window.
envs=()
start() {
    new_row "$1" "$3"
    local program=$2
    shift 3
    (cd "$row" && exec env "${envs[@]}" "$program" rom.sfc "$@" </dev/null >stdout 2>stderr) &
    envs=()
    pid=$!
    # A run without its window found must not stay, or a later row would
    # find its window.
    find_window || {
        kill "$pid" 2>/dev/null
        wait "$pid"
        return 1
    }
}

# The run's window, in wid.
find_window() {
    wid=$(rom_window "$row/rom.sfc") || {
        fail "no window"
        return 1
    }
}

# Waits for the run's end and its exit code.
finish() {
    if ! until_ 60 eval '! kill -0 $pid 2>/dev/null'; then
        fail "the run did not end"
        kill "$pid"
    fi
    wait "$pid"
    code=$?
    out=$(<"$row/stdout") err=$(<"$row/stderr")
}

# window_is PICTURE: the window's picture (xwd's) is PICTURE, give or take
# the 2 levels by which the window's framebuffer and a shot round the
# shader's sums apart.
window_is() {
    window_png "$wid" "$row/window.png" && (cd "$row" && python3 "$check" same "$1" window.png 2 >/dev/null)
}

# The menu opens, goes down to Wide (the fifth row while the shader draws:
# Filter is not shown), four steps right to 32, and closes, writing
# config.ini; the window is then taken and compared with the run's shot.
config='# mine\n'
if start "the window is the shot, wide 32 set in the menu" "$demo_exe" "$demo" "${still[@]}" --opt shader=crt \
    --menu-keys Escape,Down,Down,Down,Down,Down,Right,Right,Right,Right,Escape --frames 240 \
    --present-shot p.png --present-size 768x672; then
    until_ 60 grep -qx "wide = 32" "$row/config.ini" || fail "the menu did not set wide 32"
    # Taken until the closed menu has left the window.
    until_ 60 window_is "$wide/p.png" || fail "the window is not the picture of wide 32"
    finish
    [ $code = 0 ] || fail "exit code $code"
    if [ -n "$err" ] && grep -qv '^INFO: audio' <<<"$err"; then fail "stderr: $err"; fi
    # The window's framebuffer and the shot's target round the shader's
    # sums apart by up to 2 levels on a few pixels; a wrong scale, place or
    # setting moves far more.
    is same p.png window.png 2
    is same "$wide/p.png" p.png
fi

# geometry: the window's place and size as "X,Y WxH".
geometry() {
    xdotool getwindowgeometry "$wid" | awk '/Position:/ { p = $2 } /Geometry:/ { print p, $2 }'
}
geometry_is() {
    [ "$(geometry)" = "$1" ]
}
# The number of NMIs that the test game's battery save holds.
srm_frames() {
    od -An -tu2 -j2 -N2 "$row/rom.srm" 2>/dev/null | tr -d ' '
}
srm_frames_from() {
    local f
    f=$(srm_frames)
    [ "${f:-0}" -ge "$1" ]
}

# new_window: after a switch, the window that took the old one's place.
window_gone() {
    ! xdotool getwindowname "$1" >/dev/null 2>&1
}
new_window() {
    until_ 60 window_gone "$wid" || fail "the old window stayed"
    find_window || return
    xdotool windowfocus --sync "$wid" || fail "no focus"
}

# Moved and resized, then the shader on (Shader is the eleventh row while
# it is off), off and on again: each window where the last one was.
if start "switching keeps the window and the game" "$work/player.exe" "$game" --game-opt scenario=21; then
    xdotool windowmove "$wid" 100 60 windowsize "$wid" 640 480
    until_ 60 geometry_is "100,60 640x480" || fail "the window did not move: $(geometry)"
    until_ 60 srm_frames_from 60 || fail "no battery save"
    before=$(srm_frames)
    xdotool windowfocus --sync "$wid" key Escape Down Down Down Down Down Down Down Down Down Down Right
    new_window
    until_ 60 geometry_is "100,60 640x480" || fail "with the shader on: $(geometry)"
    xdotool key Left
    new_window
    until_ 60 geometry_is "100,60 640x480" || fail "with the shader off: $(geometry)"
    xdotool key Right
    new_window
    until_ 60 geometry_is "100,60 640x480" || fail "with the shader on again: $(geometry)"
    xdotool key Escape
    until_ 60 grep -qx "shader = crt" "$row/config.ini" || fail "config.ini: $(grep shader "$row/config.ini")"
    until_ 60 srm_frames_from $((before + 60)) || fail "the game did not go on: $before, then $(srm_frames)"
    "$work/wm_close" "$wid" 2>/dev/null || kill "$pid"
    finish
    [ $code = 0 ] || fail "exit code $code"
    grep -q "warning\|error" <<<"$err" && fail "stderr: $err"
fi

# one_warning WHY: stderr holds the warning once, with WHY in it.
one_warning() {
    local n
    n=$(grep -c '^warning: shader: OpenGL 3.3 is not available (.*), drawing with the renderer$' <<<"$err")
    [ "$n" = 1 ] || fail "$n warnings: $err"
    grep -qF "not available ($1" <<<"$err" || fail "not for '$1': $err"
}

# Mesa told to offer OpenGL 3.0 only: no 3.3 core context, the renderer
# draws in the window and the shot; config.ini keeps crt.
config='shader = crt\n' envs=(MESA_GL_VERSION_OVERRIDE=3.0)
if start "no OpenGL 3.3" "$demo_exe" "$demo" --frames 60 --present-shot p.png; then
    finish
    [ $code = 0 ] || fail "exit code $code"
    one_warning "Could not create GL context"
    grep -qx "present-shot: no OpenGL 3.3, drawn with the renderer" <<<"$out" || fail "stdout: $out"
    grep -qx "present-shot: identical to the picture" <<<"$out" || fail "stdout: $out"
    grep -qx "shader = crt" "$row/config.ini" || fail "config.ini: $(grep shader "$row/config.ini")"
fi

# A context of 3.3 whose GLSL is 1.50: the shader does not build (Mesa
# reports it at the link), the warning says so once; the shot tries again
# in a hidden window of its own and says why again.
envs=(MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=150)
if start "a shader that does not build" "$demo_exe" "$demo" --opt shader=crt --frames 60 --present-shot p.png; then
    finish
    [ $code = 0 ] || fail "exit code $code"
    one_warning "the shader failed"
    [ "$(grep -c '^warning: shader: cannot \(compile the vertex shader\|link the program\): ' <<<"$err")" = 2 ] ||
        fail "stderr: $err"
    grep -qx "present-shot: no OpenGL 3.3, drawn with the renderer" <<<"$out" || fail "stdout: $out"
fi

# ---- execution contexts on threads ----

# The two tasks in a window through the shader, 60 frames; the picture's
# rows show each task's count, so the shots of the two builds match only
# where every frame ran the same.
for kind in coroutines threads; do
    if start "two tasks with contexts as $kind" "$work/tasks-$kind/game.exe" "$tasks" --opt shader=crt --frames 60 \
        --present-shot p.png --present-size 768x672 --screenshot s.png; then
        finish
        [ $code = 0 ] || fail "exit code $code: $err"
        grep -qx "present-shot: 768x672" <<<"$out" || fail "no shot: $out"
        grep -qx "context switches: 60" <<<"$out" || fail "not switched at every frame: $out"
        if [ -n "$err" ] && grep -qv '^INFO: audio' <<<"$err"; then fail "stderr: $err"; fi
        (cd "$row" && python3 "$check" black p.png >/dev/null) && fail "a black shot"
    fi
    tasks_row[$kind]=$row
done
for file in p.png s.png; do
    cmp -s "${tasks_row[coroutines]}/$file" "${tasks_row[threads]}/$file" ||
        fail "$file of the thread build differs from the coroutines' build"
done

# ---- the host in process (shader_host.c) ----

# The swap interval follows vsync, is 0 while fast forward lasts, and
# follows a change in the menu.
new_row "the swap interval" "$game"
(cd "$row" && timeout 60 "$work/shader_host" vsync rom.sfc --game-opt scenario=21 --opt shader=crt \
    --opt vsync=true --frames 30 </dev/null >stdout 2>stderr)
code=$?
[ $code = 0 ] || fail "exit code $code: $(<"$row/stderr")"
want='vsync on: 1
fast forward: 0
after fast forward: 1
vsync off in the menu: 0'
[ "$(grep -v '^sram:' "$row/stdout")" = "$want" ] || fail "$(printf 'stdout\n--- expected\n%s\n--- actual\n%s' \
    "$want" "$(<"$row/stdout")")"

# The touch controls: a finger held on A reaches the game on both paths;
# the renderer draws the controls over the test game's black picture, the
# shader's path draws none (its window black throughout).
controls_drawn() {
    window_png "$wid" "$row/window.png" && ! (cd "$row" && python3 "$check" black window.png >/dev/null)
}
for path in renderer shader; do
    opts=()
    [ $path = renderer ] || opts=(--opt shader=crt)
    new_row "a finger on A with the $path" "$game"
    (cd "$row" && exec "$work/shader_host" touch rom.sfc --touch --game-opt scenario=21 "${opts[@]}" \
        --frames 1200 </dev/null >stdout 2>stderr) &
    pid=$!
    find_window || {
        kill "$pid"
        wait "$pid"
        continue
    }
    until_ 60 grep -qx "A held: 0080" "$row/stdout" || fail "the game did not see A: $(<"$row/stdout")"
    # The renderer's picture is taken until the controls show (a loaded
    # machine may not have presented them yet); the shader's once the game
    # has seen A for 20 more frames, each presented.
    if [ $path = renderer ]; then
        until_ 60 controls_drawn || fail "the controls are not drawn"
    else
        until_ 60 grep -qx "A still held: 0080" "$row/stdout" || fail "A was let go: $(<"$row/stdout")"
        window_png "$wid" "$row/window.png" || fail "xwd"
    fi
    "$work/wm_close" "$wid" 2>/dev/null || kill "$pid"
    finish
    [ $code = 0 ] || fail "exit code $code: $err"
    if [ $path = shader ]; then
        grep -q "warning" <<<"$err" && fail "not drawn by the shader: $err"
        is black window.png
    fi
done

# A switch after which neither view can be made ends the run with 2, and
# the battery save is written at exit (the test game keeps its NMIs there:
# 10 at the switch).
new_row "no window after a switch" "$game"
(cd "$row" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software timeout 60 "$work/shader_host" \
    no-window-after-switch rom.sfc --game-opt scenario=21 --frames 60 </dev/null >stdout 2>stderr)
code=$?
err=$(<"$row/stderr")
[ $code = 2 ] || fail "exit code $code, expected 2: $err"
grep -q "^error: cannot open the window: " <<<"$err" || fail "stderr: $err"
[ "$(od -An -tu2 -j2 -N2 "$row/rom.srm" 2>/dev/null | tr -d ' ')" = 10 ] || fail "battery save: $(od -An -tu2 -N4 "$row/rom.srm")"

if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
if [ $skipped -gt 0 ]; then
    echo "all $rows rows passed; skipped: $skipped rows without $hello"
    exit 77
fi
echo "all $rows rows passed"
