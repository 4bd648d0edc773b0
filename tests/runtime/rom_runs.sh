#!/usr/bin/env bash
# Every ROM of the shared folder through the whole chain, as a person
# preparing a game does it: "ostrel codegen --all" (with the ROM's profile
# from the folder's profiles/ when it has one), the written tree built with
# the headless runner under one compiler, and runs of 600 and 120 frames
# headless that leave their dumps, pictures and sound. Prints a table of
# ROM, exit code, the bytes of WRAM that differ from the reference, the
# PASS and FAIL lines a test ROM shows, the fraction of each picture that matches
# the reference's, the frames per second of the longer run, and the stop
# line;
# fails when a ROM cannot be generated or built, stops otherwise than its
# row below expects, leaves no WRAM dump or one that differs from the
# reference in more bytes than its row allows, shows other results than its
# row below expects, a picture that matches less than its row allows, or,
# where the folder has a reference recording of its sound, sounds other
# than that (wav_check.py like: the loudness over time and the waveform).
#   rom_runs.sh [--via RUNNER] [--only NAME,...] <work dir> <ostrel> <roms dir> -- <compiler> [flags...]
# The ROMs are those that the folder's LIST names, in its order, or of
# them those that --only names. RUNNER (wine, for the Windows cross
# compiler) starts the runner. Each ROM's
# record is <work dir>/record/NAME: its exit code and two streams (code,
# stdout, stderr), its dumps and picture, and in 120/ the streams and
# picture of the shorter run, the same for every build of the
# same sources, so that two builds' records can be compared; the frame
# times stay out of it, in <work dir>/times, and the table's rows are also
# in <work dir>/summary, one line a ROM with its fields separated by tabs.
# Without the roms folder the run is skipped (exit 77) and leaves no record.
set -u
via=() only=""
while [ $# -gt 0 ]; do
    case $1 in
    --via) via=("$2") ;;
    --only) only=",$2," ;;
    *) break ;;
    esac
    shift 2
done
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$(realpath "$2") roms=$3
shift 4
rm -rf "$work/src" "$work/bin" "$work/record" "$work/roms" "$work/times" "$work/summary"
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
# here). XBandKeyboard: the key code it last read and its place on the
# screen (4 bytes at $0000 and $0010-$0013), which change from frame to
# frame with the moment of each read.
declare -A wram_slack=([XBandKeyboard]=4)
# How many result lines reading PASS, and none reading FAIL, the text a
# test ROM leaves on its background (its map in the VRAM dump, a character
# a word) must hold after the frames, as in its reference picture: the
# cases of the last instruction each CPU test shows, the SPC700's, the
# bank test's.
declare -A passes=([CPUADC]=8 [CPUAND]=4 [CPUASL]=4 [CPUBRA]=10 [CPULDR]=4 [CPUMOV]=4 [CPUPHL]=4 [CPUSTR]=2
    [SPC700AND]=2 [BANKLoROMSlowROM]=1)
# The least fraction of each picture that must match the reference's
# (reference/NAME_120.png and NAME_600.png; imgdiff.py, which lets the
# picture move a row: here row y shows background line y, one above the
# console's); 1 unless named here, by NAME_N for the picture after N
# frames alone. MonsterFarmJump at 120 frames shows its maker's logo in
# interlace (the console's picture is 512 x 448), which is not applied: the
# runtime draws a background line a row, the logo lower down, against the
# top half of the console's 448 lines; they match where both are black.
declare -A pic_least=([MonsterFarmJump_120]=0.93)
# Frames to run fewer than the reference's for its pictures. WaveHDMA: its
# start-up DMA of about 250 KB takes the console some six frames (8 master
# cycles a byte), the clock here a tick per 256 bytes, so its wave runs six
# frames ahead. MonsterFarmJump: its DMAs of about 280 KB, the same six
# frames. StarWars: its start-up DMA of some 270 KB and the work around it
# take the console 14 frames more, so its logo, which zooms a step a frame,
# runs 14 frames ahead.
declare -A pic_early=([WaveHDMA]=6 [MonsterFarmJump]=6 [StarWars]=14)
imgdiff=$roms/../tools/imgdiff.py

mkdir -p "$work/src" "$work/bin" "$work/record" "$work/roms" "$work/times"
fails=0
table=()

fail() {
    printf 'FAIL %s: %s\n' "$name" "$1"
    fails=$((fails + 1))
}

mapfile -t names < <(sed 's/\r$//; /^[[:space:]]*$/d' "$roms/LIST")
[ ${#names[@]} -gt 0 ] || { echo "FAIL $roms/LIST names no ROM"; exit 1; }
if [ -n "$only" ]; then
    kept=()
    for name in "${names[@]}"; do [[ $only == *",$name,"* ]] && kept+=("$name"); done
    [ ${#kept[@]} -gt 0 ] || { echo "FAIL $roms/LIST names none of${only//,/ }"; exit 1; }
    names=("${kept[@]}")
fi
# One row of the table, also kept in the summary.
row_out() {
    table+=("$(printf '%-24s %4s %6s %5s %7s %7s %6s  %s' "$@")")
    printf '%s\t' "$@" | sed 's/\t$//' >>"$work/summary"
    echo >>"$work/summary"
}
for name in "${names[@]}"; do
    src=$work/src/$name exe=$work/bin/$name.exe row=$work/record/$name
    # The runner reads the ROM by a relative path, the same on every system.
    cp "$roms/$name.sfc" "$work/roms/" || { fail "no ROM"; continue; }
    profile=()
    [ -f "$roms/profiles/$name.toml" ] && profile=(--game "$roms/profiles/$name.toml")
    if ! tree_build "$ostrel" "$work/roms/$name.sfc" "$src" "$exe" "${profile[@]}" -- "$@"; then
        fail "$tree_error"
        row_out "$name" - - - - - - "$tree_stage failed"
        continue
    fi
    mkdir -p "$row"
    early=${pic_early[$name]:-0}
    # A ROM with a reference recording writes its sound too.
    sound=()
    [ -f "$roms/reference/${name}_$frames.wav" ] && sound=(--wav sound.wav)
    times=$work/times/$name.txt
    (cd "$row" && "${via[@]}" "$exe" "../../roms/$name.sfc" --frames $((frames - early)) --dump . "${sound[@]}" \
        --screenshot shot.png --frame-times "../../times/$name.txt" </dev/null >stdout 2>stderr)
    code=$?
    echo "$code" >"$row/code"
    mkdir -p "$row/120"
    (cd "$row/120" && "${via[@]}" "$exe" "../../../roms/$name.sfc" --frames $((120 - early)) \
        --screenshot shot.png </dev/null >stdout 2>stderr)
    # The stop line: the message before the report, else the report's cause.
    stop=$(sed 's/\r$//' "$row/stdout" | sed -n '/^== report ==$/q; p' | head -n 1)
    [ -n "$stop" ] || stop=$(sed 's/\r$//' "$row/stdout" | sed -n 's/^stop: //p' | head -n 1)
    want=${expect[$name]:-0}
    [ "$code" = "$want" ] || fail "exit code $code, expected $want: $(head -c 300 "$row/stderr")"
    # The frames per second of the run's frames, from its frame times.
    fps=$(awk '{ t += $1 } END { if (NR && t > 0) printf "%.0f", NR * 1e6 / t; else print "-" }' "$times" 2>/dev/null)
    ref=$roms/reference/${name}_$frames.wram differ=-
    if [ "$(stat -c %s "$row/wram.bin" 2>/dev/null)" != 131072 ]; then
        fail "no WRAM dump"
    elif [ -f "$ref" ]; then
        differ=$(cmp -l "$row/wram.bin" "$ref" | wc -l)
        [ "$differ" -le "${wram_slack[$name]:-0}" ] ||
            fail "the WRAM dump differs from the reference in $differ bytes (${wram_slack[$name]:-0} allowed)"
    fi
    pass=-
    if [ -n "${passes[$name]:-}" ]; then
        shown=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[::2]; print(d.count(b"PASS"), d.count(b"FAIL"))' \
            "$row/vram.bin" 2>/dev/null)
        [ "$shown" = "${passes[$name]} 0" ] ||
            fail "the background shows '${shown:-nothing}' PASS and FAIL lines, expected ${passes[$name]} and 0"
        pass=${shown/ //}
    fi
    if [ ${#sound[@]} -gt 0 ] &&
        ! python3 "$here/wav_check.py" like "$row/sound.wav" "$roms/reference/${name}_$frames.wav" 0.9 \
            >"$row/wav_check" 2>&1; then
        fail "$(printf 'the sound against the reference recording\n%s' "$(cat "$row/wav_check")")"
    fi
    pics=()
    for n in 120 600; do
        shot=$row/shot.png
        [ $n = 120 ] && shot=$row/120/shot.png
        least=${pic_least[${name}_$n]:-${pic_least[$name]:-1}}
        match=$(python3 "$imgdiff" "$roms/reference/${name}_$n.png" "$shot" 2>&1 | sed -n 's/^match=\([0-9.]*\) .*/\1/p')
        pics+=("${match:--}")
        if [ -z "$match" ]; then
            fail "no picture at frame $n"
        elif ! python3 -c "import sys; sys.exit(float(sys.argv[1]) < float(sys.argv[2]))" "$match" "$least"; then
            fail "the picture at frame $n matches $match of the reference ($least needed)"
        fi
    done
    row_out "$name" "$code" "$differ" "$pass" "${pics[0]}" "${pics[1]}" "${fps:--}" "$stop"
done

printf '%-24s %4s %6s %5s %7s %7s %6s  %s\n' ROM code wram P/F pic120 pic600 fps stop
printf '%s\n' "${table[@]}"
if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all ${#names[@]} ROMs ran"
