#!/usr/bin/env bash
# The player's save-state slots and rewind in runs without a window, which
# echo every notice on standard output with its frame: the save states'
# fixture ROM (a game with a resume point whose memories move every frame)
# through --state-script and --hash-wram; the test game, which has no
# resume point, for the notices of a game without states; the demo for the
# slot picker's pictures (--slot-shot, each hash that of a picture looked
# at by eye). The fixture and the demo are built from the trees that
# codegen --all writes, as the port's cc driver builds them.
#   player_states.sh <work dir> <ostrel> <state rom> <state profile> <test game rom> <demo rom> <demo profile>
#                    -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$2 state_rom=$(realpath "$3") state_profile=$4 game=$(realpath "$5")
demo=$(realpath "$6") demo_profile=$7
shift 8
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
build_tree "$ostrel" "$state_rom" "$state_profile" "$work/state" -O1 || exit 1
build_tree "$ostrel" "$demo" "$demo_profile" "$work/demo" -O1 || exit 1
"${cc[@]}" -DSNES_RT_TICK -I "$here/game" -I "$runtime" "$runtime/play.c" "$here/game/rom_00.c" \
    "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$work/game.exe" "${libs[@]}" -lm || exit 1

fails=0 rows=0 name="" row="" code=0 out="" err=""
fail() {
    echo "FAIL $name: $1"
    fails=$((fails + 1))
}

# row [--as-other] [--again] [--exit CODE] NAME PROGRAM ROM ARGS...: a
# run without a window in a fresh folder (or in the last row's with
# --again) with the ROM as rom.sfc, that exits with CODE (0); with
# --as-other started through as_other (read_only).
row() {
    local again=0 want=0 as=()
    if [ "$1" = --as-other ]; then
        as=("${as_other[@]}")
        shift
    fi
    if [ "$1" = --again ]; then
        again=1
        shift
    fi
    if [ "$1" = --exit ]; then
        want=$2
        shift 2
    fi
    name=$1
    local program=$2 rom=$3
    shift 3
    if [ $again = 0 ]; then
        rows=$((rows + 1))
        row=$work/rows/$rows
        rm -rf "$row" && mkdir -p "$row"
        cp "$rom" "$row/rom.sfc"
    fi
    (cd "$row" && "${as[@]}" "$program" rom.sfc --no-window "$@" </dev/null >stdout 2>stderr)
    code=$?
    out=$(<"$row/stdout")
    err=$(<"$row/stderr")
    [ $code = "$want" ] || fail "exit code $code, expected $want; stderr: $err"
}

# The notices of the run, exactly.
notices_are() {
    local got
    got=$(grep '^state: ' <<<"$out")
    [ "$got" = "$(cat)" ] || fail "$(printf 'notices\n--- actual\n%s' "$got")"
}

hashes() {
    grep -E '^(wram|vram|cgram|oam): ' <<<"$out"
}

size_is() {
    local n
    n=$(stat -c %s "$row/$1" 2>/dev/null)
    [ "$n" = "$2" ] || fail "$1 has ${n:-no} bytes, expected $2"
}

# The picker's picture (--slot-shot) by its hash, that of a picture looked
# at by eye; the slots' times shown in UTC.
export TZ=UTC
shot_is() {
    grep -qx "menu-shot: $1" <<<"$out" || fail "$(grep menu-shot <<<"$out"), expected $1 (the picture is in $row)"
}

rm -rf "$work/rows"

# ---- the fixture with a resume point ----

# A state saved at frame 100 and loaded at 160 sets the game 60 frames
# back: at frame 300 its memories are those of a run without states at 240.
row "without states to frame 240" "$work/state/game.exe" "$state_rom" --frames 240 --hash-wram
plain=$(hashes)
row "a save at 100 and a load at 160" "$work/state/game.exe" "$state_rom" --frames 300 --hash-wram \
    --state-script save@100,load@160
[ -n "$plain" ] && [ "$(hashes)" = "$plain" ] || fail "$(printf 'hashes\n%s\n--- expected\n%s' "$(hashes)" "$plain")"
notices_are <<'EOF'
state: State saved (slot 1) (frame 101)
state: State loaded (slot 1) (frame 161)
EOF
[ -s "$row/rom.s1.sst" ] || fail "no slot file"
size_is rom.s1.thumb 6054
[ -z "$(find "$row" -name '*.tmp')" ] || fail "a temporary file was left"
saved_state=$row/rom.s1.sst

# Rewind held from 100 to 160: one capture back every other frame (a step
# is a load, served in the next frame), down to the oldest, which it keeps
# loading; then captures resume, so the rewind at 200 has some again.
row "rewind" "$work/state/game.exe" "$state_rom" --frames 203 --state-script rewind@100-160,rewind@200-201
python3 - "$row/stdout" <<'PY' || fail "the rewind steps: $(grep -c 'rewind step' <<<"$out") lines"
import re, sys
steps = [tuple(map(int, m)) for m in re.findall(r"^state: rewind step, (\d+) older states \(frame (\d+)\)$",
                                             open(sys.argv[1]).read(), re.M)]
first = [s for s in steps if s[1] <= 160]
frames = [f for _, f in first]
counts = [c for c, _ in first]
ok = frames == list(range(100, 161, 2)) and counts[0] > 0
ok = ok and all(b == max(a - 1, 0) for a, b in zip(counts, counts[1:])) and counts[-1] == 0 and counts[-2] == 0
later = [s for s in steps if s[1] >= 200]
ok = ok and len(later) == 1 and later[0] == (later[0][0], 200) and later[0][0] > 0
if not ok:
    print(steps)
sys.exit(0 if ok else 1)
PY
grep -q "does not give back" <<<"$out" && fail "a ring difference did not give back its state"

# A rewind never crosses a load: the history starts again at the load at
# 160, so the rewind from 200 finds the nine captures made since (each
# kept as the difference to the one after it), steps down to the oldest and
# keeps loading that.
row "a rewind stops at a load" "$work/state/game.exe" "$state_rom" --frames 262 \
    --state-script save@100,load@160,rewind@200-260
notices_are <<EOF
state: State saved (slot 1) (frame 101)
state: State loaded (slot 1) (frame 161)
$(for f in $(seq 200 2 260); do
    n=$(((218 - f) / 2))
    echo "state: rewind step, $((n > 0 ? n : 0)) older states (frame $f)"
done)
EOF

# The slot goes round, and a save goes to the slot of the moment it was
# asked for.
row "slot- and slot+ go round" "$work/state/game.exe" "$state_rom" --frames 20 \
    --state-script slot-@5,slot+@6,slot+@7,save@10,slot+@10
notices_are <<'EOF'
state: Slot 9 (frame 5)
state: Slot 1 (frame 6)
state: Slot 2 (frame 7)
state: Slot 3 (frame 10)
state: State saved (slot 2) (frame 11)
EOF
size_is rom.s2.thumb 6054
[ ! -e "$row/rom.s3.sst" ] || fail "slot 3 was written"

# A saves folder 1,200 bytes deep takes the slot files.
deep=$(printf "%0199d/" 1 2 3 4 5 6)
row "a saves folder of 1,200 bytes" "$work/state/game.exe" "$state_rom" --frames 1
mkdir -p "$row/$deep"
row --again "a saves folder of 1,200 bytes" "$work/state/game.exe" "$state_rom" --frames 20 \
    --saves-dir "${deep}saves" --state-script save@10
notices_are <<<"state: State saved (slot 1) (frame 11)"
size_is "${deep}saves/rom.s1.thumb" 6054

# With a saves folder, a slot saved beside the ROM before still loads.
row "a slot beside the ROM with a saves folder" "$work/state/game.exe" "$state_rom" --frames 5
cp "$saved_state" "$row/rom.s1.sst"
row --again "a slot beside the ROM with a saves folder" "$work/state/game.exe" "$state_rom" --frames 20 \
    --saves-dir saves --state-script load@10
notices_are <<<"state: State loaded (slot 1) (frame 11)"

# A slot in each place: the newer state loads, here the one saved at frame
# 100 next to the ROM over the saves folder's of frame 10, so that the run
# ends as the one with a save at 100 and a load at 160 does.
row "the newer of two states" "$work/state/game.exe" "$state_rom" --frames 20 --state-script save@10
mkdir "$row/saves"
mv "$row/rom.s1.sst" "$row/saves/rom.s1.sst"
touch -d "2001-01-01 00:00:00 UTC" "$row/saves/rom.s1.sst"
cp "$saved_state" "$row/rom.s1.sst"
row --again "the newer of two states" "$work/state/game.exe" "$state_rom" --frames 300 --hash-wram \
    --saves-dir saves --state-script load@160
notices_are <<<"state: State loaded (slot 1) (frame 161)"
[ "$(hashes)" = "$plain" ] || fail "the older state loaded"

# A saves folder that takes no file: its state loads, a save goes next to
# the ROM, and the folder keeps its state byte for byte.
row "a read-only saves folder" "$work/state/game.exe" "$state_rom" --frames 1
mkdir "$row/saves"
cp "$saved_state" "$row/saves/rom.s1.sst"
read_only "$row/saves" || fail "the folder takes files all the same"
row --as-other --again "a read-only saves folder" "$work/state/game.exe" "$state_rom" --frames 30 \
    --saves-dir saves --state-script load@10,save@20
[ "$err" = "warning: cannot write in saves: new saves go next to the ROM" ] || fail "stderr: $err"
notices_are <<'EOF'
state: State loaded (slot 1) (frame 11)
state: State saved (slot 1) (frame 21)
EOF
size_is rom.s1.thumb 6054
cmp -s "$saved_state" "$row/saves/rom.s1.sst" || fail "the folder's state changed"
chmod u+w "$row/saves"

# A named pipe at the slot's name is never opened: the save takes its place
# without a word.
row "a named pipe at the slot's name" "$work/state/game.exe" "$state_rom" --frames 1
mkfifo "$row/rom.s1.sst"
row --again "a named pipe at the slot's name" "$work/state/game.exe" "$state_rom" --frames 20 --state-script save@10
notices_are <<<"state: State saved (slot 1) (frame 11)"
[ -z "$err" ] || fail "stderr: $err"

# Two games of one file name, each in its folder, share the saves folder's
# names: the second's save leaves the first's state and picture as they
# are and says so, its picker marks the slot as another game's, and the
# first loads its state afterwards.
row "the first of two games of one name" "$work/state/game.exe" "$state_rom" --frames 20 --saves-dir saves \
    --state-script save@10
first=$row
mkdir "$first/B"
cp "$demo" "$first/B/rom.sfc"
mkdir "$first/before"
cp "$first/saves/rom.s1.sst" "$first/saves/rom.s1.thumb" "$first/before"
row=$first/B
row --again "the second of two games of one name" "$work/demo/game.exe" "$demo" --frames 50 --saves-dir ../saves \
    --state-script load@20,save@40
notices_are <<'EOF'
state: Cannot load: state of another game (frame 21)
state: Not saved (slot 1): the slot holds another game's state (frame 41)
EOF
cmp -s "$first/before/rom.s1.sst" "$first/saves/rom.s1.sst" || fail "the first game's state changed"
cmp -s "$first/before/rom.s1.thumb" "$first/saves/rom.s1.thumb" || fail "the first game's picture changed"
[ -z "$(find "$first" -name '*.tmp')" ] || fail "a temporary file was left"
row --again "the second game's picker" "$work/demo/game.exe" "$demo" --frames 30 --saves-dir ../saves \
    --slot-shot s.png
shot_is a232939e
row=$first
row --again "the first of two games loads its state" "$work/state/game.exe" "$state_rom" --frames 20 \
    --saves-dir saves --state-script load@10
notices_are <<<"state: State loaded (slot 1) (frame 11)"

# ---- a game without a resume point ----

row "a save without a resume point" "$work/game.exe" "$game" --frames 120 --game-opt language=en \
    --state-script save@10
notices_are <<<"state: Save states are not available in this game (frame 101)"
# A load of an empty slot says at once, as a save does, that there are no
# states, and posts nothing (which would fail 91 frames later).
row "a load of an empty slot" "$work/game.exe" "$game" --frames 120 --game-opt language=en \
    --state-script slot+@5,slot+@6,load@8
notices_are <<'EOF'
state: Slot 2 (frame 5)
state: Slot 3 (frame 6)
state: Save states are not available in this game (frame 8)
EOF
row --exit 2 "no picker to shoot" "$work/game.exe" "$game" --frames 10 --slot-shot s.png
[ "$err" = "error: slot-shot: Save states are not available in this game" ] || fail "stderr: $err"
[ ! -e "$row/s.png" ] || fail "a picture was written"

# ---- the picker's pictures ----

# The pictures' times are set to one moment, shown in UTC.
row "the picker with every slot empty" "$work/demo/game.exe" "$demo" --frames 30 --slot-shot s.png
shot_is b2870a72
row "three slots saved" "$work/demo/game.exe" "$demo" --frames 80 \
    --state-script save@20,slot+@30,slot+@31,save@50,slot+@60,slot+@61,save@70
for s in 1 3 5; do
    size_is "rom.s$s.thumb" 6054
    # 2024-03-05 14:02 UTC.
    printf '\x08\x26\xe7\x65' | dd of="$row/rom.s$s.thumb" bs=1 seek=2 conv=notrunc status=none
done
rm -f "$row/rom.s5.thumb"
row --again "the picker: pictures, a state without one, empty slots" "$work/demo/game.exe" "$demo" --frames 30 \
    --slot-shot s.png
shot_is 90768746
row --again "the highlight moved by keys" "$work/demo/game.exe" "$demo" --frames 30 --slot-shot s.png \
    --menu-keys F6,Right,Down,Down
shot_is 16ca16a6

if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all $rows runs as expected"
