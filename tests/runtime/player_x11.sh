#!/usr/bin/env bash
# The player in a real window on an X display (run under xvfb-run, where
# SDL's x11 driver gets its OpenGL renderer from Mesa): keys typed with
# xdotool, the window closed as a window manager asks it to (wm_close.c),
# its picture taken with xwd; save states of the demo in slots, the
# picker and rewind, each seen in the slot files. The test game's scenario 21 keeps the pad
# word and the number of NMIs in its battery save, which the player writes
# every 60 frames, so a run can be watched from outside.
#   player_x11.sh <work dir> <test game rom> <ostrel> <demo rom> <demo profile> -- <compiler> [flags...]
# Every wait polls with a time limit.
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) game=$(realpath "$2") ostrel=$3 demo=$(realpath "$4") profile=$5
shift 6
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
split_cc "$@"
x11_ready || exit 1
rm -rf "$work/rows" && mkdir -p "$work/rows"
"${cc[@]}" -DSNES_RT_TICK -I "$here/game" -I "$runtime" "$runtime/play.c" "$here/game/rom_00.c" \
    "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/player.exe" "${libs[@]}" -lm || exit 1
build_tree "$ostrel" "$demo" "$profile" "$work/tree" -O1 || exit 1
cp "$work/tree/game.exe" "$work/demo.exe"
"${cc[@]}" "$here/wm_close.c" -o "$work/wm_close" -lX11 || exit 1

fails=0 rows=0 name="" row="" pid="" wid="" config=""
fail() {
    echo "FAIL $name: $1"
    fails=$((fails + 1))
}

# start NAME PROGRAM ROM ARGS...: starts a run in a fresh folder (or in the
# folder of the last row with --again), with config.ini as $config says
# (printf's format) when it is set, and finds its window.
start() {
    local again=0
    if [ "$1" = --again ]; then
        again=1
        shift
    fi
    name=$1
    local program=$2 rom=$3
    shift 3
    if [ $again = 0 ]; then
        rows=$((rows + 1))
        row=$work/rows/$rows
        mkdir -p "$row"
        cp "$rom" "$row/rom.sfc"
        # shellcheck disable=SC2059 # a printf format
        [ -z "$config" ] || printf "$config" >"$row/config.ini"
        config=""
    fi
    (cd "$row" && exec "$program" rom.sfc "$@" </dev/null >stdout 2>stderr) &
    pid=$!
    wid=$(rom_window "$rom") || {
        fail "no window"
        # Not left running, where a later row would find its window.
        kill "$pid" 2>/dev/null
        wait "$pid"
        return 1
    }
    xdotool windowfocus --sync "$wid" || fail "no focus"
}

# Closes the window and waits for the run's exit code.
close() {
    "$work/wm_close" "$wid"
    if ! until_ 60 eval '! kill -0 $pid 2>/dev/null'; then
        fail "the window did not close"
        kill "$pid"
    fi
    wait "$pid"
    code=$?
}

# The pad word and the NMIs that the battery save holds, as "PAD FRAMES"
# in hexadecimal and decimal.
srm() {
    od -An -tu2 -N4 "$row/rom.srm" 2>/dev/null | awk '{ printf "%04X %d\n", $1, $2 }'
}
srm_pad_is() {
    [ "$(srm | cut -d' ' -f1)" = "$1" ]
}

# ---- F10, the saves folder and earlier pictures ----

if start "F10 twice" "$work/player.exe" "$game" --saves-dir saves; then
    xdotool key F10 && until_ 60 test -s "$row/saves/snes_001.png" || fail "no first picture"
    xdotool key F10 && until_ 60 test -s "$row/saves/snes_002.png" || fail "no second picture"
    close
    [ $code = 0 ] || fail "exit code $code"
    grep -qx "picture saved as saves/snes_002.png" "$row/stdout" || fail "stdout: $(cat "$row/stdout")"
    md5sum "$row/saves"/snes_00[12].png >"$row/before.txt"
    if start --again "F10 after an earlier run" "$work/player.exe" "$game" --saves-dir saves; then
        xdotool key F10 && until_ 60 test -s "$row/saves/snes_003.png" || fail "no third picture"
        close
        md5sum -c --quiet "$row/before.txt" || fail "an earlier picture changed"
        [ ! -e "$row/snes_001.png" ] || fail "a picture in the ROM's folder"
    fi
fi

# ---- pause ----

# f10: F10, and its picture, the next of those in the row's folder. The
# player handles the keys in the order they came, so the picture says that
# every key sent before it was handled; the next one is taken when the
# player serves its events again, in a later frame of a running game.
f10() {
    local next
    next=$(($(find "$row" -maxdepth 1 -name 'snes_*.png' | wc -l) + 1))
    xdotool key F10 && until_ 60 test -s "$(printf '%s/snes_%03d.png' "$row" $next)"
}

# Paused, the game runs no frame: Left is held when P pauses it and let go
# while it is paused, and the game, which keeps the pad and counts its NMIs
# in SRAM at each NMI, still holds Left at the end, with no 60th frame
# since the pause (the battery save is written every 60 frames and at
# exit). F10's pictures say when the pause began, and that the player then
# served its events twice more, across which a running game would have
# had a frame with Left let go.
if start "P stops the frame count" "$work/player.exe" "$game" --game-opt scenario=21; then
    xdotool keydown Left
    until_ 60 srm_pad_is 0200 || fail "Left is not LEFT: $(srm)"
    xdotool key p
    f10 || fail "no picture after P"
    paused=$(srm)
    xdotool keyup Left
    f10 && f10 || fail "no pictures while paused"
    close
    at_pause=${paused#* } at_exit=$(srm | cut -d' ' -f2)
    [ "$(srm | cut -d' ' -f1)" = 0200 ] && [ "${at_exit:-0}" -ge "${at_pause:-0}" ] &&
        [ "${at_exit:-0}" -lt $((${at_pause:-0} + 60)) ] ||
        fail "frames ran while paused: the battery save held $paused at the pause, $(srm) at exit"
fi
srm_frames_from() {
    local f
    f=$(srm | cut -d' ' -f2)
    [ "${f:-0}" -ge "$1" ]
}
if start "without P the frames go on" "$work/player.exe" "$game" --game-opt scenario=21; then
    until_ 60 srm_frames_from 60 || fail "the frames did not go on"
    close
fi

# ---- F11 ----

if start "F11 is saved" "$work/player.exe" "$game"; then
    until_ 60 grep -qx "fullscreen = false" "$row/config.ini" || fail "no config.ini"
    xdotool key F11
    until_ 60 grep -qx "fullscreen = true" "$row/config.ini" || fail "fullscreen = true was not written"
    close
fi

# ---- the keyboard ----

# The battery save, written when SRAM changes, shows the pad: Left alone,
# then Left and Right together (neither).
if start "Left and Right held give neither" "$work/player.exe" "$game" --game-opt scenario=21; then
    xdotool keydown Left
    until_ 60 srm_pad_is 0200 || fail "Left is not LEFT: $(srm)"
    xdotool keydown Right
    until_ 60 srm_pad_is 0000 || fail "Left and Right give $(srm)"
    xdotool keyup Right
    until_ 60 srm_pad_is 0200 || fail "Left alone again: $(srm)"
    xdotool keyup Left
    xdotool keydown x
    until_ 60 srm_pad_is 8000 || fail "X is not B: $(srm)"
    xdotool keyup x
    close
fi

# ---- closing ----

if start "closing the window" "$work/player.exe" "$game" --screenshot shot.png; then
    close
    [ $code = 0 ] || fail "exit code $code"
    grep -qx "stop: window closed" "$row/stdout" || fail "stdout: $(cat "$row/stdout")"
fi

# ---- the picture ----

# window_3x: the window's picture (xwd's) is the row's first F10 picture
# three times as big; else what differs is in the row's differs.txt.
window_3x() {
    window_png "$wid" "$row/window.png" &&
        python3 - "$row/snes_001.png" "$row/window.png" >"$row/differs.txt" <<'PY'
import sys, zlib, struct
def rgb(path):
    data = open(path, "rb").read()
    w, h = struct.unpack(">II", data[16:24])
    depth, kind = data[24], data[25]
    raw, at = b"", 8
    while at < len(data):
        n, chunk = struct.unpack(">I4s", data[at:at + 8])
        if chunk == b"IDAT":
            raw += data[at + 8:at + 8 + n]
        at += 12 + n
    raw = zlib.decompress(raw)
    bpp = {2: 3, 6: 4}[kind]
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line[x * bpp + k] for x in range(w) for k in range(3)))
    return w, h, rows
w, h, pic = rgb(sys.argv[1])
W, H, win = rgb(sys.argv[2])
bad = sum(win[y][x * 3:x * 3 + 3] != pic[y // 3][(x // 3) * 3:(x // 3) * 3 + 3] for y in range(H) for x in range(W))
if (W, H) != (3 * w, 3 * h) or bad:
    print("window", W, H, "picture", w, h, bad, "pixels differ")
    sys.exit(1)
PY
}
# Paused, the window shows one picture: F10 keeps it, and the window shows
# it three times as big (as --present-shot draws it).
if start "the window's picture" "$work/demo.exe" "$demo" --opt filter=nearest; then
    xdotool key p
    f10 || fail "no picture"
    until_ 60 window_3x || fail "the window is not the picture at 3x: $(cat "$row/differs.txt")"
    close
fi

# ---- the menu ----

# window_lit: the window shows more than the test game's black.
window_lit() {
    window_png "$wid" "$row/window.png" && [ "$(convert "$row/window.png" -format '%[max]' info:)" != 0 ]
}
# Esc opens the menu and the game waits: config.ini is not written while
# the menu shows; a second Esc closes it and writes config.ini.
config='# mine\n'
if start "Esc opens the menu, Esc closes it" "$work/player.exe" "$game"; then
    xdotool key Escape
    until_ 60 window_lit || fail "no menu in the window"
    [ "$(cat "$row/config.ini")" = "# mine" ] || fail "config.ini was written before the menu closed"
    xdotool key Escape
    until_ 60 grep -qx "fullscreen = false" "$row/config.ini" || fail "config.ini was not written"
    close
    [ $code = 0 ] || fail "exit code $code"
fi

# Down held for a second moves one row (repeats are not keys): Right then
# turns VSync on.
config='# mine\n'
if start "Down held moves one row" "$work/player.exe" "$game"; then
    xdotool key Escape
    xdotool keydown Down
    sleep 1
    xdotool keyup Down
    xdotool key Right Escape
    until_ 60 grep -qx "vsync = true" "$row/config.ini" || fail "not VSync: $(grep -E '= (true|1)' "$row/config.ini")"
    close
fi

# A scripted menu in a window does not hold the game: the run ends at its
# frames with the shot of the same run without a window.
if start "a scripted menu in a window" "$work/player.exe" "$game" --menu-keys Escape,Down --menu-shot m.png \
    --frames 60; then
    until_ 60 eval '! kill -0 $pid 2>/dev/null' || { fail "the run did not end"; kill "$pid"; }
    wait "$pid"
    code=$?
    [ $code = 0 ] || fail "exit code $code"
    (cd "$row" && "$work/player.exe" rom.sfc --no-window --menu-keys Escape,Down --menu-shot n.png --frames 60 \
        </dev/null >stdout2 2>/dev/null)
    shot=$(grep '^menu-shot: ' "$row/stdout")
    [ -n "$shot" ] && [ "$shot" = "$(grep '^menu-shot: ' "$row/stdout2")" ] ||
        fail "the shots differ: '$shot' and '$(grep '^menu-shot: ' "$row/stdout2")'"
fi

# ---- save states ----

# The demo counts its frames in the first word of WRAM, which a state file
# holds from byte 36: what each slot file holds says where the game was.
demo_frame() {
    od -An -tu2 -j36 -N2 "$row/rom.s$1.sst" 2>/dev/null | tr -d ' '
}
# slot_saved N: slot N's file and picture are there (each is written under
# another name and renamed).
slot_saved() {
    [ -s "$row/rom.s$1.sst" ] && [ "$(stat -c %s "$row/rom.s$1.thumb" 2>/dev/null)" = 6054 ]
}
# save N: F5 into the current slot, which is N; sets frame to the frame the
# slot holds. The slot's files go first, so that those looked for are this
# save's. A request that meets another in flight (a load, a rewind step) is
# dropped, so F5 is pressed again until the save is there, each time once
# F10's pictures have shown two more passes of the events: a save that F5
# asked for is taken in the next frame and written as that frame ends,
# before its events are served.
save() {
    frame=""
    rm -f "$row/rom.s$1.sst" "$row/rom.s$1.thumb"
    for _ in 1 2 3 4 5 6 7 8; do
        xdotool key F5 && f10 && f10 || return 1
        if slot_saved "$1"; then
            frame=$(demo_frame "$1")
            return 0
        fi
    done
    return 1
}
# save_from N FRAME: saves slot N until it holds FRAME or a later one (a
# wait says how many frames could have gone by, not that they did); sets
# frame.
save_from() {
    local end=$((SECONDS + 120))
    while save "$1" && [ "$frame" -lt "$2" ]; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.5
    done
    [ -n "$frame" ] && [ "$frame" -ge "$2" ]
}
if start "F5, F7, F4, F3, F6 and Backspace" "$work/demo.exe" "$demo"; then
    save 1 || fail "F5 wrote no slot 1"
    f1=${frame:-0}
    # F3 F7 take the game back to slot 1 from 240 frames or more later,
    # far more than go by between the load and the save after it (F4 F5):
    # slot 2 then holds a frame between the two.
    xdotool key F4
    save_from 2 $((f1 + 240)) || fail "F4 F5 took slot 2 no further than frame '$frame' (slot 1 at $f1)"
    before=${frame:-0}
    xdotool key F3 F7 F4
    save 2 || fail "F3 F7 F4 F5 wrote no slot 2"
    f2=${frame:-0}
    [ "$f2" -ge "$f1" ] && [ "$f2" -lt "$before" ] ||
        fail "F7 did not load slot 1 (slot 1 at frame $f1, the game at $before before the load and at $f2 after it)"
    # The picker: Right of slot 2 is slot 3, Return chooses it.
    xdotool key F6 Right Return
    save 3 || fail "F6 Right Return F5 wrote no slot 3"
    # F3 goes back to slot 2, saved again once the game is 60 frames on.
    xdotool key F3
    save_from 2 $((f2 + 60)) || fail "F3 F5 took slot 2 no further than frame '$frame' (before at $f2)"
    f2b=${frame:-0}
    # Backspace held steps back: slot 3, saved while it is held, goes back
    # before the last save, and not before the load (that a rewind stops at
    # a load the state script's runs show).
    xdotool keydown BackSpace key F4
    end=$((SECONDS + 120))
    while save 3 && [ "$frame" -ge "$f2b" ] && [ $SECONDS -lt $end ]; do :; done
    f3=$frame
    xdotool keyup BackSpace
    [ -n "$f3" ] && [ "$f3" -lt "$f2b" ] && [ "$f3" -ge "$f1" ] ||
        fail "the rewind went to frame $f3 (load at $f1, save at $f2b)"
    [ ! -e "$row/rom.s4.sst" ] || fail "slot 4 was written"
    close
    [ $code = 0 ] || fail "exit code $code"
fi

if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all $rows windows as expected"
