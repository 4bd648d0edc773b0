#!/usr/bin/env bash
# The player's benchmark: the demo ROM's tree built as the port's cc driver
# builds it (gcc -O2), run with --stats under SDL's dummy video driver and
# its software renderer, sound to the dummy audio driver.
#   player_bench.sh <work dir> <ostrel> <demo rom> <demo profile>
# Prints, beside the goals:
# - pacing: 1,200 paced frames: frames per second (goal 60.10 within
#   0.3 %), late frames and resyncs, and the work per frame (p50, p99, max);
# - the rate without pacing (--unpaced) and, when xvfb-run and xdotool are
#   there, of fast forward (F2) with ffspeed=max in a window on a virtual
#   display;
# - what presenting a frame costs at 3x, for 256 and 448 columns (wide 96),
#   with each filter and effect;
# - when xvfb-run is there, what presenting costs in a window on a virtual
#   display at 768x672 and (full screen) 1280x1024, through the CRT shader
#   and through SDL's renderer; both draw with Mesa's llvmpipe, on the
#   processor, so no goal is set.
set -euo pipefail
work=$1 ostrel=$2 demo=$(realpath "$3") profile=$4
mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/tree
rm -rf "$tree" && mkdir -p "$tree/obj"
"$ostrel" codegen "$demo" --all --config "$profile" -o "$tree" 2>/dev/null
read -r -a sdl <<<"$(sdl2-config --cflags)"
read -r -a libs <<<"$(sdl2-config --libs)"
objs=() i=0
for c in "$tree"/rom_*.c "$tree"/snes_entry.c "$tree"/play/snes_play.c; do
    gcc -std=c11 -O2 -DSNES_RT_TICK -I "$tree" "${sdl[@]}" -c "$c" -o "$tree/obj/$i.o"
    objs+=("$tree/obj/$i.o")
    i=$((i + 1))
done
gcc -o "$tree/game.exe" "${objs[@]}" "${libs[@]}" -lm
cp "$demo" "$work/demo.sfc"

run() {
    (cd "$work" && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
        "$tree/game.exe" demo.sfc --stats "$@" 2>/dev/null)
}
fps_of() {
    sed -n 's/^stats: .* (\([0-9.]*\) fps).*/\1/p'
}

echo "== pacing: 1,200 frames of the demo, paced =="
out=$(run --frames 1200)
grep -E '^stats:' <<<"$out"
grep -A4 '^work:' <<<"$out"
fps=$(fps_of <<<"$out")
awk -v f="$fps" 'BEGIN { d = (f - 60.0988) / 60.0988 * 100; if (d < 0) d = -d;
    printf "fps %.2f, goal 60.10 within 0.3 %%: off by %.3f %% (%s)\n", f, d, d <= 0.3 ? "met" : "NOT met" }'

echo "== rates without waiting =="
out=$(run --frames 1200 --unpaced)
echo "--unpaced: $(fps_of <<<"$out") fps"
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    out=$(cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$0" demo.sfc --stats --frames 1200 --opt ffspeed=max 2>/dev/null &
        pid=$!
        wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^OSTREL DEMO") || exit 1
        xdotool windowfocus --sync "${wid%%$'"'"'\n'"'"'*}" && xdotool key F2
        wait $pid' "$tree/game.exe") || true
    echo "fast forward with ffspeed=max (a window on Xvfb, F2 from the start): $(fps_of <<<"$out") fps"
else
    echo "fast forward with ffspeed=max: not measured (needs xvfb-run and xdotool)"
fi

echo "== presenting a frame at 3x, software renderer (ms a frame) =="
printf '%-40s %10s %10s\n' "" "256 cols" "448 cols"
for opts in "filter=nearest" "filter=bilinear" "filter=sharp" "filter=sharp scaling=fit aspect=4:3" \
    "filter=nearest scanlines=50" "filter=nearest grid=true"; do
    line=$(printf '%-40s' "${opts// /, }")
    for wide in 0 96; do
        args=(--frames 600 --unpaced --opt wide=$wide)
        for o in $opts; do args+=(--opt "$o"); done
        ms=$(run "${args[@]}" | sed -n 's/^stats: .*present \([0-9.]*\) ms\/frame.*/\1/p')
        line+=$(printf ' %10s' "$ms")
    done
    echo "$line"
done
echo "(no goal is set for presenting; a frame lasts 16.64 ms)"

echo "== presenting in a window on Xvfb, CRT shader against the renderer (ms a frame) =="
# A window of 768x672 (scale 3), or made 1280x1024 by xdotool as soon as
# it shows (full screen does not reach the X window without a window
# manager).
present_ms() {
    local size=$1
    shift
    (cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        size=$1
        shift
        "$0" demo.sfc --stats --frames 600 --unpaced "$@" 2>/dev/null &
        pid=$!
        if [ "$size" = 1280x1024 ]; then
            wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^OSTREL DEMO") &&
                xdotool windowsize "${wid%%$'"'"'\n'"'"'*}" 1280 1024
        fi
        wait $pid' "$tree/game.exe" "$size" "$@") | sed -n 's/^stats: .*present \([0-9.]*\) ms\/frame.*/\1/p'
}
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    printf '%-70s %10s %10s\n' "" "768x672" "1280x1024"
    for opts in "shader=crt" "shader=crt scanlines=0 crt_mask=0 crt_curve=0 crt_bloom=0" \
        "shader=crt scanlines=100 crt_mask=100 crt_curve=100 crt_bloom=100" "shader=off filter=sharp" \
        "shader=off filter=nearest"; do
        line=$(printf '%-70s' "${opts// /, }")
        for size in 768x672 1280x1024; do
            args=()
            for o in $opts; do args+=(--opt "$o"); done
            line+=$(printf ' %10s' "$(present_ms $size "${args[@]}")")
        done
        echo "$line"
    done
    echo "(no goal: Mesa's llvmpipe draws on the processor, $(nproc) of them here; the first frames"
    echo " of a 1280x1024 run are drawn before the window is made that big)"
else
    echo "not measured (needs xvfb-run and xdotool)"
fi
