#!/usr/bin/env bash
# The player's controllers: the player built as a library with the host
# pad_host.c, which attaches SDL's virtual game controllers and drives them
# at chosen NMIs of the test game's scenario 21 (see there), under SDL's
# dummy video driver. The lines it prints are checked whole: the slots and
# their "controller %d: %s" lines, the buttons and the left stick's
# thresholds as the game reads them, the d-pad and the stick not cancelled,
# L3 + R3 opening the menu, played with the controller (the d-pad and the
# shoulders move, A selects, a capture takes B, B closes and config.ini is
# written), a third controller taking a freed slot, and what input_label
# answers the game for each last input.
#   player_pads.sh <work dir> <test game rom> -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) rom=$(realpath "$2")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
build_host pad_host.c "$work/pad_host" || exit 1
rm -rf "$work/run" && mkdir -p "$work/run"
cp "$rom" "$work/run/game.sfc"
printf '# mine\n' >"$work/run/config.ini"
(cd "$work/run" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    timeout 60 "$work/pad_host" game.sfc --game-opt scenario=21 --game-opt labels=1 --frames 70 \
    </dev/null >stdout 2>stderr)
code=$?
fails=0
[ $code = 0 ] || { echo "exit code $code: $(cat "$work/run/stderr")"; fails=1; }
want='controller 1: First Pad
controller 2: Second Pad
label A: 1 S
label B: 1 X
label START: 1 RETURN
nothing: 0000 0000
label A: 3 B
label B: 3 A
label START: 1 START
pad 1 A is B: 8000 0000
pad 2 up: 0000 0800
stick x -16000: 0000 0000
stick x -16001: 0200 0000
stick x 16001: 0100 0000
stick y 16000: 0000 0000
stick y -16001: 0800 0000
d-pad left and stick right: 0300 0000
label A: 1 S
label B: 3 B
after the menu
the sticks and B did not reach the game: 0000 0000
a third controller
the first controller gone
controller 1: Third Pad
label B: 1 B
the third controller is player 1, its b now B: 8000 0000
sram: saved game.srm (2048 bytes)
sram: saved game.srm (2048 bytes)'
out=$(<"$work/run/stdout")
[ "$out" = "$want" ] || { printf 'stdout\n--- expected\n%s\n--- actual\n%s\n' "$want" "$out"; fails=1; }
# Only closing the menu writes the file in this run: what the controller
# did there (VSync on; B's button b, taken from A).
head -n 2 "$work/run/config.ini" | cmp -s - <(printf '# mine\nfullscreen = false\n') ||
    { echo "config.ini was not written when the menu closed"; fails=1; }
for line in "vsync = true" "p1.pad.B = b" "p1.pad.A = "; do
    grep -qxF "$line" "$work/run/config.ini" || { echo "config.ini lacks '$line'"; fails=1; }
done
[ $fails = 0 ] && echo "the controllers as expected"
exit $fails
