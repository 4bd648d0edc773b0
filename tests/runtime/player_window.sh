#!/usr/bin/env bash
# The player's window and sound without a display: SDL's dummy video driver
# with its software renderer (SDL_RENDER_DRIVER=software; without it there
# is no renderer that draws to textures, and the start fails), and SDL's
# disk audio driver, which writes what the player queues to a file. Builds
# the demo ROM's tree as the port's cc driver does, then checks the window's
# sizes from the "view:" log, the presented pictures (--present-shot, each
# against the hash of a picture looked at by eye) and the sound against the
# run's WAV file.
#   player_window.sh <work dir> <ostrel> <demo rom> <demo profile> -- <compiler> [flags...]
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$2 demo=$(realpath "$3") profile=$4
shift 5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
tree=$work/tree
rm -rf "$work/rows" && mkdir -p "$work/rows"
build_tree "$ostrel" "$demo" "$profile" "$tree" -O1 || exit 1
player=$tree/game.exe

export SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
fails=0 rows=0 name="" row="" code=0 out="" err=""
fail() {
    echo "FAIL $name: $1"
    fails=$((fails + 1))
}

# row NAME CODE [ENV=VALUE...] -- ARGS...: runs the player on the demo in a
# folder of its own, with config.ini as $config says (printf's format) when
# it is set.
config=""
row() {
    name=$1
    local want=$2 envs=()
    shift 2
    while [ "$1" != -- ]; do
        envs+=("$1")
        shift
    done
    shift
    rows=$((rows + 1))
    row=$work/rows/$rows
    mkdir -p "$row"
    cp "$demo" "$row/demo.sfc"
    # shellcheck disable=SC2059 # a printf format
    [ -z "$config" ] || printf "$config" >"$row/config.ini"
    config=""
    (cd "$row" && env "${envs[@]}" "$player" demo.sfc "$@" </dev/null >stdout 2>stderr)
    code=$?
    out=$(<"$row/stdout")
    err=$(<"$row/stderr")
    [ "$code" = "$want" ] || fail "exit code $code, expected $want; stderr: $err"
}

has_line() {
    grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in: $1"
}

# The PNG's MD5 is the one of the picture that was looked at.
picture_is() {
    local got
    got=$(md5sum <"$row/$1" | cut -c1-32)
    [ "$got" = "$2" ] || fail "$1 is $got, expected $2 (the picture is in $row)"
}

# ---- the window ----

row "no renderer that draws to textures" 2 SDL_RENDER_DRIVER= -- --frames 2
case $err in
*"error: cannot open the window: "*) ;;
*) fail "stderr: $err" ;;
esac

row "scale 3, 8:7" 0 -- --frames 2
has_line "$err" "INFO: view: output 768x672, picture 0,0 768x672 (224 lines of 256)"
row "scale 3, 4:3" 0 -- --frames 2 --opt aspect=4:3
has_line "$err" "INFO: view: output 896x672, picture 0,0 896x672 (224 lines of 256)"
row "scale 3, 4:3, wide 32" 0 -- --frames 2 --opt aspect=4:3 --opt wide=32
has_line "$err" "INFO: view: output 1120x672, picture 0,0 1120x672 (224 lines of 320)"
row "--scale 2 and --opt scale=1: --opt wins" 0 -- --frames 2 --scale 2 --opt scale=1
has_line "$err" "INFO: view: output 256x224, picture 0,0 256x224 (224 lines of 256)"

# ---- what the window shows ----

row "the picture as it is" 0 -- --unpaced --frames 90 --present-shot p.png --opt filter=nearest
has_line "$out" "present-shot: 256x224"
has_line "$out" "present-shot: identical to the picture"
cp "$row/p.png" "$work/plain.png"
row "nearest at 3x" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 768x672 --opt filter=nearest
# Each pixel of the picture three times in each direction.
python3 - "$work/plain.png" "$row/p.png" <<'PY' || fail "not the picture three times as big"
import sys, zlib, struct
def rgb(path):
    data = open(path, "rb").read()
    w, h = struct.unpack(">II", data[16:24])
    raw, at = b"", 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            raw += data[at + 8:at + 8 + n]
        at += 12 + n
    raw = zlib.decompress(raw)
    return w, h, [raw[y * (w * 3 + 1) + 1:(y + 1) * (w * 3 + 1)] for y in range(h)]
w, h, small = rgb(sys.argv[1])
W, H, big = rgb(sys.argv[2])
ok = W == 3 * w and H == 3 * h and all(
    big[y][x * 3:x * 3 + 3] == small[y // 3][(x // 3) * 3:(x // 3) * 3 + 3] for y in range(H) for x in range(W))
sys.exit(0 if ok else 1)
PY
row "sharp at 3x" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 768x672
cmp -s "$row/p.png" "$work/rows/$((rows - 1))/p.png" || fail "sharp at a whole factor is not nearest"
picture_is p.png 0e938c30fbce3f27e256206523fedfea
row "sharp at a fraction" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 600x500 --opt scaling=fit
picture_is p.png 2e93767bc4469362878d4ad431092c06
row "bilinear" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 600x500 --opt scaling=fit --opt filter=bilinear
picture_is p.png dca3c53e23ca9891c1922a1efbb9908b
row "scanlines 50" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 768x672 --opt scanlines=50
picture_is p.png bcd6fa5db279b2eee1927419b5361a39
row "grid" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 768x672 --opt grid=true
picture_is p.png 06503d6184c147882a7e5c7164fa98ad
# Overscan 8 shows rows 8 to 215, and the counter stands from row 11 (the
# shot's row 3) and column 4. What it counts depends on how long the frames
# took, so the shot is held against the same run's without the counter:
# they differ only in the counter's rows (its shadow one row lower), from
# column 4, where its first digit stands (a 1 a column further in).
row "overscan 8" 0 -- --unpaced --frames 20 --present-shot p.png --present-size 256x208 --opt overscan=8
has_line "$out" "present-shot: identical to the picture"
bare=$row/p.png
row "overscan 8 and the counter at row 11" 0 -- --unpaced --frames 20 --present-shot p.png --present-size 256x208 \
    --opt overscan=8 --opt fps=true
has_line "$out" "present-shot: identical to the picture"
python3 - "$here" "$bare" "$row/p.png" <<'PY' || fail "the counter is not at row 11 and column 4"
import sys
sys.path.insert(0, sys.argv[1])
from same_picture import read
w, h, bare = read(sys.argv[2])
W, H, shot = read(sys.argv[3])
px = lambda rows, x, y: rows[y][x * 3:x * 3 + 3]
diff = [(x, y) for y in range(min(h, H)) for x in range(min(w, W)) if px(bare, x, y) != px(shot, x, y)]
lit = [(x, y) for x, y in diff if px(shot, x, y) == bytes.fromhex("90e890")]
ok = (w, h) == (W, H) and lit and {y for _, y in diff} == set(range(3, 10)) and min(x for x, _ in diff) >= 4
if not (ok and min(y for _, y in lit) == 3 and min(x for x, _ in lit) in (4, 5)):
    print("differs at", sorted(diff)[:8], "...; in the counter's colour at", sorted(lit)[:8], "...")
    sys.exit(1)
PY
row "wide 32" 0 -- --unpaced --frames 90 --present-shot p.png --present-size 960x672 --opt wide=32
picture_is p.png 45a6005d806d1df12efd2b9a852aa2d9

# ---- the shader without OpenGL ----

# SDL's dummy video has no OpenGL: one warning, and the renderer draws the
# window and the shot. The shader switched off and on in the menu (Shader
# is the ninth row while it is on) warns no more, and config.ini keeps crt.
config='shader = crt\n'
row "shader = crt without OpenGL" 0 -- --frames 40 --present-shot p.png \
    --menu-keys Escape,Down,Down,Down,Down,Down,Down,Down,Down,Left,Right,Escape
[ "$(grep -c '^warning: shader: OpenGL 3.3 is not available (.*), drawing with the renderer$' <<<"$err")" = 1 ] ||
    fail "not one warning: $err"
has_line "$out" "present-shot: no OpenGL 3.3, drawn with the renderer"
has_line "$out" "present-shot: identical to the picture"
grep -qx "shader = crt" "$row/config.ini" || fail "config.ini: $(grep shader "$row/config.ini")"

# A game without options: its Game tab holds Fast forward, Resume, Save
# game now, Restore all defaults and Quit.
row "the Game tab of a game without options" 0 -- --frames 20 --unpaced --menu-shot m.png --menu-page 3
picture_is m.png 132950b760d418aa53d37b1884fd02f4

# ---- sound ----

row "the device's sound is the WAV's at the volume" 0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw \
    SDL_DISKAUDIODELAY=0 -- --frames 120 --wav sound.wav --opt volume=50
python3 - "$row/device.raw" "$row/sound.wav" <<'PY' || fail "the sound"
import struct, sys
dev = open(sys.argv[1], "rb").read()
wav = open(sys.argv[2], "rb").read()[44:]
def frames(b):
    return [struct.unpack("<hh", b[i:i + 4]) for i in range(0, len(b) // 4 * 4, 4)]
def scaled(v):
    return int(v * 50 / 100)  # toward zero
device = [f for f in frames(dev) if f != (0, 0)]
want = [(scaled(l), scaled(r)) for l, r in frames(wav)]
want = [f for f in want if f != (0, 0)]
# The device may not have played the last frames when the run ended.
if not device or len(device) < len(want) // 2 or device != want[:len(device)]:
    print(len(device), "samples on the device,", len(want), "in the WAV file; they differ")
    sys.exit(1)
PY
row "--mute opens no device" 0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw -- --frames 10 --mute
[ ! -e "$row/device.raw" ] || fail "a device was opened"
grep -q "audio:" <<<"$err" && fail "a device was opened: $err"
printf 'audio_device = Nowhere\n' >"$work/nowhere.ini"
row "an audio device that is not there" 0 -- --frames 2
cp "$work/nowhere.ini" "$row/config.ini"
(cd "$row" && "$player" demo.sfc --frames 2 </dev/null >stdout 2>stderr)
err=$(<"$row/stderr")
grep -q "^warning: cannot open the audio device 'Nowhere' (.*): using the default one$" <<<"$err" ||
    fail "no warning: $err"
has_line "$err" "INFO: audio: dummy, 32000 Hz, 2 channels, 512 samples a buffer"

if [ $fails -gt 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all $rows rows passed"
