#!/usr/bin/env bash
# The touch controls with fingers: the player built as a library in one
# unit with the host touch_host.c, which pushes finger events at chosen
# NMIs of the test game's scenario 22 and, while the game waits, from a
# timer, under SDL's dummy video driver with its software renderer. The
# lines it prints are checked whole: the pad and the buttons as the game
# reads them, opposite directions cancelled, a tap shorter than a poll
# pressed once; the state plates neither drawn nor pressed before the
# game's resume point, then drawn, SAVE writing slot 1's state and picture,
# LOAD and a held REWIND turning back the frame count in the battery save,
# SLOT opening the slot picker, a finger on a cell choosing that slot and
# SLOT tapped again closing it; MENU opening the menu, a drag of 25
# canvas rows scrolling and one of 3 being a tap, the way to the layout
# editor, a control dragged, "-", "+", "RESET" and "OK", and touch.ini as
# written.
#   player_touch.sh <work dir> <test game rom> -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) rom=$(realpath "$2")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
"${cc[@]}" -DSNES_RT_TICK -I "$here/game" -I "$runtime" -I "$here" "$here/touch_host.c" \
    "$here/game/rom_00.c" "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/touch_host" \
    "${libs[@]}" -lm || exit 1
rm -rf "$work/run" && mkdir -p "$work/run"
cp "$rom" "$work/run/game.sfc"
printf 'game.language = en\n' >"$work/run/config.ini"
(cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    timeout 60 "$work/touch_host" game.sfc --touch --opt wide=96 --game-opt scenario=22 --frames 600 \
    </dev/null >stdout 2>stderr)
code=$?
fails=0
[ $code = 0 ] || { echo "exit code $code: $(cat "$work/run/stderr")"; fails=1; }
want='A: 0080
the pad at 17 degrees right: 0100
left and right: 0000
45 degrees: 0500
after a tap on B: 8000
after a tap on B: 0000
after a tap on B: 0000
before the resume point: resume point 0, SAVE lit 0, SLOT lit 0
SAVE and SLOT pressed: save not asked, picker 0, notice ""
after it: resume point 1, SAVE lit yes, SLOT lit yes
slot 1: SNST state of the right size, picture of 6054 bytes, no temporary file; notice "State saved (slot 1)"
LOAD: the frame count in the battery save from 43 to 31; notice "State loaded (slot 1)"
REWIND held: the frame count from 47 to 36
SLOT: picker 1, slot 1, notice "State loaded (slot 1)"
a finger on the cell of slot 5: picker 0, slot 5, notice "Slot 5"
SLOT again: picker 1, slot 5, notice "Slot 5"
SLOT while it is open: picker 0, slot 5, notice "Slot 5"
a drag of 25 rows up: first row 1, capture -1
a drag of 3 rows: first row 1, capture of Y
a tap: capture -1
editing 1, menu 0
dragged: A at 0.831,0.570 scale 1.00
# Touch controls of the Android app. Edited from the menu (Touch tab). Only the controls that were moved are listed.
size=100
opacity=85
haptic=1
land.a=0.831,0.570,1.00
+: A at 0.831,0.570 scale 1.10
- twice: A at 0.831,0.570 scale 0.90
RESET: A at 0.931,0.620 scale 1.00
selected -1
after the editor: editing 0
saved: A at 0.931,0.620 scale 1.00
# Touch controls of the Android app. Edited from the menu (Touch tab). Only the controls that were moved are listed.
size=100
opacity=85
haptic=1'
out=$(grep -v '^sram:' "$work/run/stdout")
[ "$out" = "$want" ] || { printf 'stdout\n--- expected\n%s\n--- actual\n%s\n' "$want" "$out"; fails=1; }
# The picture as a window of a phone would show it, landscape and
# portrait, with the menu open (where the picture is) and the controls at
# 85 % over it (the state plates absent: the test game has no resume
# point): the pictures that were looked at by eye.
for shot in land:1200x540:1193839592 port:540x1200:2470519724; do
    IFS=: read -r name size hash <<<"$shot"
    (cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
        timeout 60 "$work/touch_host" game.sfc --touch --frames 6 --menu-keys Escape --present-shot "$name.png" --present-size "$size" \
        </dev/null >"$name.out" 2>&1) || { echo "the $name shot failed: $(cat "$work/run/$name.out")"; fails=1; }
    got=$(cksum <"$work/run/$name.png" | cut -d' ' -f1)
    [ "$got" = "$hash" ] || { echo "the $name shot $work/run/$name.png has changed: $got, expected $hash"; fails=1; }
done
[ $fails = 0 ] && echo "the fingers as expected"
exit $fails
