#!/usr/bin/env bash
# Every ROM of the shared folder through the whole chain, as a person
# preparing a game does it: "ostrel codegen --all" (with the ROM's profile
# from the folder's profiles/ when it has one), the written tree built with
# the headless runner under one compiler, and a run of 600 frames headless
# that leaves its dumps. Prints a table of ROM, exit code, the bytes of WRAM
# that differ from the reference and the stop line, and fails when a ROM
# cannot be generated or built, stops otherwise than its row below expects,
# leaves no WRAM dump or one that differs from the reference in more bytes
# than its row allows, shows other results than its row below expects, or,
# where the folder has a reference recording of its sound, sounds other
# than that (wav_check.py like: the loudness over time and the waveform).
#   rom_runs.sh [--via RUNNER] <work dir> <ostrel> <roms dir> -- <compiler> [flags...]
# The ROMs are those that the folder's LIST names, in its order. RUNNER
# (wine, for the Windows cross compiler) starts the runner. Each ROM's
# record is <work dir>/record/NAME: its exit code and two streams (code,
# stdout, stderr) and its dumps, the same for every build of the same
# sources, so that two builds' records can be compared. Without the roms
# folder the run is skipped (exit 77) and leaves no record.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") roms=$3
shift 4
rm -rf "$work/src" "$work/bin" "$work/record" "$work/roms"
if [ ! -d "$roms" ]; then
    echo "skipped: no folder $roms"
    exit 77
fi
roms=$(realpath "$roms")
frames=600
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tree_lib.sh
. "$here/tree_lib.sh"

# The stop each ROM is expected to make: its exit code (0, the frames
# reached, unless named here).
declare -A expect=()
# How many bytes of its WRAM dump may differ from what an accurate emulator
# keeps after the same frames (reference/NAME_600.wram; 0 unless named
# here).
declare -A wram_slack=()
# How many result lines reading PASS, and none reading FAIL, the text a ROM
# leaves on its background (its map in the VRAM dump, a character a word)
# must hold after the frames, as in its reference picture.
declare -A passes=([SPC700AND]=2)

mkdir -p "$work/src" "$work/bin" "$work/record" "$work/roms"
fails=0
table=()

fail() {
    printf 'FAIL %s: %s\n' "$name" "$1"
    fails=$((fails + 1))
}

mapfile -t names < <(sed 's/\r$//; /^[[:space:]]*$/d' "$roms/LIST")
[ ${#names[@]} -gt 0 ] || { echo "FAIL $roms/LIST names no ROM"; exit 1; }
for name in "${names[@]}"; do
    src=$work/src/$name exe=$work/bin/$name.exe row=$work/record/$name
    # The runner reads the ROM by a relative path, the same on every system.
    cp "$roms/$name.sfc" "$work/roms/" || { fail "no ROM"; continue; }
    profile=()
    [ -f "$roms/profiles/$name.toml" ] && profile=(--game "$roms/profiles/$name.toml")
    if ! tree_build "$ostrel" "$work/roms/$name.sfc" "$src" "$exe" "${profile[@]}" -- "$@"; then
        fail "$tree_error"
        table+=("$(printf '%-24s %4s %6s  %s' "$name" - - "$tree_stage failed")")
        continue
    fi
    mkdir -p "$row"
    # A ROM with a reference recording writes its sound too.
    sound=()
    [ -f "$roms/reference/${name}_$frames.wav" ] && sound=(--wav sound.wav)
    (cd "$row" && "${via[@]}" "$exe" "../../roms/$name.sfc" --frames $frames --dump . "${sound[@]}" \
        </dev/null >stdout 2>stderr)
    code=$?
    echo "$code" >"$row/code"
    # The stop line: the message before the report, else the report's cause.
    stop=$(sed 's/\r$//' "$row/stdout" | sed -n '/^== report ==$/q; p' | head -n 1)
    [ -n "$stop" ] || stop=$(sed 's/\r$//' "$row/stdout" | sed -n 's/^stop: //p' | head -n 1)
    want=${expect[$name]:-0}
    [ "$code" = "$want" ] || fail "exit code $code, expected $want: $(head -c 300 "$row/stderr")"
    ref=$roms/reference/${name}_$frames.wram differ=-
    if [ "$(stat -c %s "$row/wram.bin" 2>/dev/null)" != 131072 ]; then
        fail "no WRAM dump"
    elif [ -f "$ref" ]; then
        differ=$(cmp -l "$row/wram.bin" "$ref" | wc -l)
        [ "$differ" -le "${wram_slack[$name]:-0}" ] ||
            fail "the WRAM dump differs from the reference in $differ bytes (${wram_slack[$name]:-0} allowed)"
    fi
    if [ -n "${passes[$name]:-}" ]; then
        shown=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[::2]; print(d.count(b"PASS"), d.count(b"FAIL"))' \
            "$row/vram.bin" 2>/dev/null)
        [ "$shown" = "${passes[$name]} 0" ] ||
            fail "the background shows '${shown:-nothing}' PASS and FAIL lines, expected ${passes[$name]} and 0"
    fi
    if [ ${#sound[@]} -gt 0 ] &&
        ! python3 "$here/wav_check.py" like "$row/sound.wav" "$roms/reference/${name}_$frames.wav" 0.9 \
            >"$row/wav_check" 2>&1; then
        fail "$(printf 'the sound against the reference recording\n%s' "$(cat "$row/wav_check")")"
    fi
    table+=("$(printf '%-24s %4s %6s  %s' "$name" "$code" "$differ" "$stop")")
done

printf '%-24s %4s %6s  %s\n' ROM code wram stop
printf '%s\n' "${table[@]}"
if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all ${#names[@]} ROMs ran"
