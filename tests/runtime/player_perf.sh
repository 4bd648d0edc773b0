#!/usr/bin/env bash
# SNES_PERF, the processors of the thread that runs the game: the player
# built as a library with the host perf_host.c, which prints them as the
# game's first NMI finds them, run without a window under a table of
# values. A value it can use pins the thread to its processors; unset,
# empty and cpus=auto give the fastest of the processors this script may
# use (by cpufreq's highest frequency, all of them where it gives none);
# a value it cannot use gives one warning, the same processors as auto and
# a run that goes on.
#   player_perf.sh <work dir> <test game rom> -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) rom=$(realpath "$2")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
build_host perf_host.c "$work/perf_host" || exit 1
rm -rf "$work/run" && mkdir -p "$work/run"
cp "$rom" "$work/run/game.sfc"

# The processors this script may use, the fastest of them, and the run of
# consecutive ones from the first.
read -r allowed fastest run < <(python3 - <<'PY'
import os
cpus = sorted(os.sched_getaffinity(0))
run = cpus[:1]
while run[-1] + 1 in cpus:
    run.append(run[-1] + 1)
def freq(c):
    try:
        return int(open(f"/sys/devices/system/cpu/cpu{c}/cpufreq/cpuinfo_max_freq").read())
    except (OSError, ValueError):
        return 0
f = {c: freq(c) for c in cpus}
fast = cpus if 0 in f.values() else [c for c in cpus if f[c] == max(f.values())]
print(",".join(map(str, cpus)), ",".join(map(str, fast)), ",".join(map(str, run)))
PY
)
IFS=, read -r -a mine <<<"$allowed"
first=${mine[0]} last=${mine[${#mine[@]} - 1]}
none=$((last + 1000))

fails=0 rows=0
# row NAME VALUE|-unset- WANT [WARNING]: the run's processors are WANT, and
# standard error is empty or holds exactly the warning for VALUE.
row() {
    local name=$1 value=$2 want=$3 warning=${4:-} env=(env -u SNES_PERF) out err code
    rows=$((rows + 1))
    [ "$value" = -unset- ] || env=(env "SNES_PERF=$value")
    (cd "$work/run" && SDL_AUDIODRIVER=dummy timeout 60 "${env[@]}" "$work/perf_host" game.sfc --no-window \
        --game-opt scenario=21 --frames 3 </dev/null >stdout 2>stderr)
    code=$?
    out=$(grep '^cpus:' "$work/run/stdout") err=$(<"$work/run/stderr")
    [ $code = 0 ] || { echo "FAIL $name: exit code $code: $err"; fails=$((fails + 1)); return; }
    [ "$out" = "cpus: $want" ] || { echo "FAIL $name: '$out', expected 'cpus: $want'"; fails=$((fails + 1)); }
    if [ -n "$warning" ]; then
        warning="warning: SNES_PERF=$value: $warning; using cpus=auto"
    fi
    [ "$err" = "$warning" ] || { echo "FAIL $name: stderr '$err', expected '$warning'"; fails=$((fails + 1)); }
}

row "unset" -unset- "$fastest"
row "empty" "" "$fastest"
row "auto" "cpus=auto" "$fastest"
row "one processor" "cpus=$first" "$first"
row "a list" "cpus=$first,$last" "$(printf '%s\n' "$first" "$last" | sort -un | paste -sd,)"
row "a range" "cpus=$first-${run##*,}" "$run"
list="not a list of processor numbers and ranges"
row "garbage" "fast" "$fastest" "not cpus=auto or cpus= and a list of processors"
row "no list" "cpus=" "$fastest" "$list"
row "an open range" "cpus=$first-" "$fastest" "$list"
row "a range backwards" "cpus=$((first + 1))-$first" "$fastest" "$list"
row "a trailing comma" "cpus=$first," "$fastest" "$list"
row "a processor that does not exist" "cpus=$none" "$fastest" "this process has no processor $none"
row "one of them does not exist" "cpus=$first,$none" "$fastest" "this process has no processor $none"
if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all $rows rows passed (processors $allowed, the fastest $fastest)"
