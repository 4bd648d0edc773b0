#!/usr/bin/env bash
# The touch controls with fingers: the player built as a library in one
# unit with the host touch_host.c, which pushes finger events at chosen
# NMIs of the test game's scenario 21 and, while the game waits, from a
# timer, under SDL's dummy video driver with its software renderer. The
# runtime is copied, and its play_state.h wrapped so that each call of the
# save-state entries that the state plates reach (a save or load request,
# the slot picker, rewinding) prints a line: the slots themselves are not
# this test's. The lines it prints are checked whole: the pad and the
# buttons as the game reads them, opposite directions cancelled, a tap
# shorter than a poll pressed once, the state plates absent without a
# resume point and reaching their entries with one, MENU opening the menu,
# a drag of 25 canvas rows scrolling and one of 3 being a tap, the way to
# the layout editor, a control dragged, "-", "+", "RESET" and "OK", and
# touch.ini as written.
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
rm -rf "$work/src" && mkdir -p "$work/src"
cp "$runtime"/* "$work/src/"
mv "$work/src/play_state.h" "$work/src/play_state_real.h"
cat >"$work/src/play_state.h" <<'H'
/* The save-state entries with a line printed at each call. */
#include "play_state_real.h"
static void probe_note(const char *what, int n) {
    printf("state: %s %d\n", what, n);
    fflush(stdout);
}
static int probe_rewinding;
static int probe_rewind(int want) {
    if (want != probe_rewinding) probe_note("rewind", want);
    probe_rewinding = want;
    return want;
}
#define st_request(k) (probe_note("request", (k)), st_request(k))
#define slot_open_now() (probe_note("slot picker", 1), slot_open_now())
#define play_state_tick(want, idle) play_state_tick(probe_rewind(want), (idle))
H
"${cc[@]}" -DSNES_RT_TICK -I "$here/game" -I "$work/src" -I "$here" "$here/touch_host.c" \
    "$here/game/rom_00.c" "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/touch_host" \
    "${libs[@]}" -lm || exit 1
rm -rf "$work/run" && mkdir -p "$work/run"
cp "$rom" "$work/run/game.sfc"
printf 'game.language = en\n' >"$work/run/config.ini"
(cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    timeout 60 "$work/touch_host" game.sfc --touch --opt wide=96 --game-opt scenario=21 --frames 42 \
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
the game passes a resume point
state: request 1
state: request 2
state: rewind 1
state: rewind 0
state: slot picker 1
the picker open: 1
the picker open: 0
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
for shot in land:1200x540:1622162991 port:540x1200:3573950436; do
    IFS=: read -r name size hash <<<"$shot"
    (cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
        timeout 60 "$work/touch_host" game.sfc --touch --frames 6 --menu-keys Escape --present-shot "$name.png" --present-size "$size" \
        </dev/null >"$name.out" 2>&1) || { echo "the $name shot failed: $(cat "$work/run/$name.out")"; fails=1; }
    got=$(cksum <"$work/run/$name.png" | cut -d' ' -f1)
    [ "$got" = "$hash" ] || { echo "the $name shot $work/run/$name.png has changed: $got, expected $hash"; fails=1; }
done
[ $fails = 0 ] && echo "the fingers as expected"
exit $fails
