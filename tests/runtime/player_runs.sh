#!/usr/bin/env bash
# The player without a window: builds runtime/play.c (written out as
# play/snes_play.c) with the test game's C under one compiler and SDL2, and
# checks each row of the table below on the test game's ROM: the command
# line and its usage errors, config.ini before and after the run (what the
# run may write, what it must never write over), the .keys import, the key
# map, and the battery save, whose bytes are the oracle of what the game
# saw: scenario 21 keeps the pad word and the number of NMIs in SRAM.
#   player_runs.sh [--via RUNNER] <work dir> <rom> -- <compiler> [flags...]
# The flags carry the include folders, SDL2's flags and the compiler's
# warnings-as-errors options; the libraries come after the sources. RUNNER
# (wine, for the Windows cross compiler) starts the player. The rows keep
# their records as runs_lib.sh says, so that the records of two builds can
# be compared; config.ini, which the player writes in text mode, is kept
# with the line ends of Linux.
set -u
via=()
if [ "$1" = --via ]; then
    via=("$2")
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd) rom=$(realpath "$2")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../runtime" && pwd)
runner=$work/player.exe
variant=player

# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
"${cc[@]}" -DSNES_RT_TICK -DSNES_RT_CHECKS -I "$here/game" -I "$runtime" "$runtime/play.c" \
    "$here/game/rom_00.c" "$here/game/snes_entry.c" "$here/game/game/hooks.c" -o "$runner" "${libs[@]}" -lm || exit 1

dump=()
# shellcheck source=runs_lib.sh
. "$here/runs_lib.sh"

# Each row runs in its own folder with the ROM as game.sfc, and the
# fixtures that row_files names: NAME=TEXT (printf's format), NAME/ (a
# folder), NAME<FILE (a copy), NAME->TARGET (a symbolic link) or NAME| (a
# named pipe); and, for what an earlier entry made, NAME^ (its time set
# back to 2001) or NAME! (a folder in which the run can make no file, see
# read_only).
row_files=()
run_row() {
    cp "$rom" "$row/game.sfc"
    local f as=()
    for f in "${row_files[@]}"; do
        # shellcheck disable=SC2059 # the text is a printf format
        case $f in
        */) mkdir -p "$row/$f" ;;
        *"<"*) cp "${f#*<}" "$row/${f%%<*}" ;;
        *"->"*) ln -s "${f#*->}" "$row/${f%%->*}" ;;
        *"|") mkfifo "$row/${f%|}" ;;
        *"^") touch -d "2001-01-01 00:00:00 UTC" "$row/${f%^}" ;;
        *"!")
            read_only "$row/${f%!}" || fail "${f%!} takes files all the same"
            as=("${as_other[@]}")
            ;;
        *) printf "${f#*=}" >"$row/${f%%=*}" ;;
        esac
    done
    row_files=()
    (cd "$row" && "${via[@]}" "${as[@]}" "$runner" "$@" </dev/null >stdout 2>stderr)
    code=$?
    if [ ${#via[@]} -gt 0 ]; then
        for f in config.ini touch.ini; do [ -f "$row/$f" ] && sed -i 's/\r$//' "$row/$f"; done
    fi
}

# The usage text, with the program's path as the system gives it; the
# record keeps that path as "player.exe", the same on every system.
usage_is() {
    [ $skip = 1 ] && return
    local self want text
    self=$(sed -n '1s/^usage: \(.*\) \[<rom>\] .*/\1/p' <<<"$err")
    [[ $self == *player.exe ]] || fail "the usage names the program '$self'"
    want=$(printf '%s\n' \
        "usage: $self [<rom>] [--scale N] [--fullscreen] [--no-window] [--frames N] [--screenshot FILE]" \
        "       [--wav FILE] [--frame-blocks N] [--hold BUTTONS]... [--press BUTTONS@A-B]... [--poke ADDR=BYTES@N]... [--touch]" \
        "       [--opt KEY=VALUE]... [--game-opt KEY=NUMBER]... [--game-dir DIR] [--saves-dir DIR] [--present-shot FILE --present-size WxH] [--menu-keys NAME,...] [--menu-shot FILE] [--menu-page N] [--print-config]" \
        "       [--state-script save@N,load@N,slot+@N,rewind@A-B,...]")
    [ "$err" = "$want" ] || fail "$(printf 'stderr\n--- expected\n%s\n--- actual\n%s' "$want" "$err")"
    [ -z "$out" ] || fail "stdout is '$out', expected nothing"
    text=$(<"$row/stderr")
    printf '%s\n' "${text/"$self"/player.exe}" >"$row/stderr"
}

# The row's file is exactly the text given (printf's format).
file_is() {
    [ $skip = 1 ] && return
    # shellcheck disable=SC2059 # the text is a printf format
    cmp -s "$row/$1" <(printf "$2") || fail "$1 is not as expected: $(head -c 300 "$row/$1" 2>&1)"
}

no_file() {
    [ $skip = 1 ] && return
    [ ! -e "$row/$1" ] || fail "$1 was written"
}

# The battery save's first bytes: the pad word and the NMIs of scenario 21.
srm_is() {
    bytes_in "${2:-game.srm}" 0 "$1"
}

run=(game.sfc --no-window)
sram=(--game-opt scenario=21)

# ---- the command line ----

case_ "no argument" 2
usage_is
case_ "--print-keys without a ROM" 2 --print-keys
usage_is
case_ "--frames last" 2 "${run[@]}" --frames
usage_is
for bad in "--frames 0" "--frame-blocks 0" "--scale 0" "--scale abc" "--opt volume=105" "--opt Volume=50" \
    "--opt scanlines=" "--opt nothing=1" "--opt volume" "--hold start" "--hold START+" "--menu-page 4" \
    "--menu-page -1" "--menu-page x" "--menu-keys Nope" "--menu-keys tap@3" "--present-size 0x10" \
    "--present-size 10x4097" "--present-size 10x" "--state-script jump@3" "--state-script save@5-2" \
    "--press a@1-2" "--poke 10=@3" "--game-opt difficulty=2" "--unknown 1"; do
    # shellcheck disable=SC2086 # the option and its value
    case_ "usage: $bad" 2 "${run[@]}" $bad
    usage_is
    no_file config.ini
done
many=$(printf 'Down,%.0s' {1..64})
case_ "65 menu keys" 2 "${run[@]}" --menu-keys "${many}Up"
usage_is
case_ "64 menu keys" 0 "${run[@]}" --frames 1 --menu-keys "${many%,}"
case_ "--hold of 128 characters" 2 "${run[@]}" --hold "$(printf 'START+%.0s' {1..21})UP"
usage_is
case_ "a second ROM" 2 game.sfc game.sfc --no-window
usage_is
case_ "a missing ROM" 2 none.sfc --no-window
err_is "error: cannot read none.sfc"
case_ "the values well formed" 0 "${run[@]}" --frames 2 --scale 9 --opt wide=13 --hold START --menu-page 3 \
    --menu-keys " Escape , tap@10:20" --present-size 4096x1 --state-script "save@1,load@2-4,rewind@,slot-@3" \
    --press A@1-2 --game-opt difficulty=hard --frame-blocks 500

# ---- pictures without a window ----

# The picture as the window would show it, drawn by SDL's software renderer:
# the counter over the game's black, scaled by a fraction (the sharp
# filter's whole-factor prescale, then linear).
case_ "a present shot without a window" 0 "${run[@]}" --frames 3 --present-shot p.png --present-size 600x500 \
    --opt scaling=fit --opt fps=true
out_has <<<"present-shot: 600x500"
case_ "a present shot of the picture itself" 0 "${run[@]}" --frames 3 --present-shot p.png --opt fps=true \
    --opt filter=nearest --opt overscan=8 --present-size 256x208
out_has <<'EOF'
present-shot: 256x208
present-shot: identical to the picture
EOF
# A shot that cannot be written fails the run, as a screenshot does.
for shot in --present-shot --menu-shot --screenshot; do
    case_ "$shot that cannot be written" 2 "${run[@]}" --frames 3 "$shot" none/shot.png
    [ $skip = 1 ] || grep -qxF "error: cannot write none/shot.png" <<<"$err" || fail "stderr: $err"
done

# ---- the pad ----

case_ "--hold START+RIGHT from the first frame" 0 "${run[@]}" "${sram[@]}" --frames 10 --hold START+RIGHT
srm_is 00110a00
out_has <<'EOF'
sram: saved game.srm (2048 bytes)
EOF
case_ "--hold used twice adds up, with --press" 0 "${run[@]}" "${sram[@]}" --frames 5 --hold B --hold Y \
    --press A@0-9
srm_is 80c00500
case_ "nothing held" 0 "${run[@]}" "${sram[@]}" --frames 3
srm_is 00000300

# ---- config.ini ----

# Without a file and without leave to write one, the lines held are the
# new file's comments only.
case_ "--no-window alone creates nothing" 0 "${run[@]}" --frames 2 --print-config
no_file config.ini
out_has <<'EOF'
== report ==
# Options of snes_play. Edit by hand or from the menu (F1); unknown lines are kept.
# aspect: 4:3 | 8:7 | free     scaling: integer | fit     filter: nearest | bilinear | sharp
# overscan: lines cut at the top and at the bottom (0-8)     scanlines: 0-100     volume: 0-100
# p1.key.A = Space, Z  (SDL key names)     p1.pad.A = a  (SDL controller button names)
EOF
[ $skip = 1 ] || [ "$(tail -n 1 <<<"$out")" = "# p1.key.A = Space, Z  (SDL key names)     p1.pad.A = a  (SDL controller button names)" ] ||
    fail "more lines than the comments"

# The whole file a first run writes: the defaults.
defaults='# Options of snes_play. Edit by hand or from the menu (F1); unknown lines are kept.
# aspect: 4:3 | 8:7 | free     scaling: integer | fit     filter: nearest | bilinear | sharp
# overscan: lines cut at the top and at the bottom (0-8)     scanlines: 0-100     volume: 0-100
# p1.key.A = Space, Z  (SDL key names)     p1.pad.A = a  (SDL controller button names)
fullscreen = false
vsync = false
aspect = 8:7
scale = 3
scaling = integer
filter = sharp
overscan = 0
scanlines = 0
grid = false
fps = false
volume = 100
wide = 0
ffspeed = 4x
shader = off
crt_mask = 30
crt_curve = 15
crt_bloom = 20
music_volume = 100
sfx_volume = 100
audio_device = 
game.difficulty = normal
game.language = es
p1.key.B = X
p1.pad.B = a
p1.key.Y = Z
p1.pad.Y = x
p1.key.SELECT = Right Shift
p1.pad.SELECT = back
p1.key.START = Return
p1.pad.START = start
p1.key.UP = Up
p1.pad.UP = dpup
p1.key.DOWN = Down
p1.pad.DOWN = dpdown
p1.key.LEFT = Left
p1.pad.LEFT = dpleft
p1.key.RIGHT = Right
p1.pad.RIGHT = dpright
p1.key.A = S
p1.pad.A = b
p1.key.X = A
p1.pad.X = y
p1.key.L = Q
p1.pad.L = leftshoulder
p1.key.R = W
p1.pad.R = rightshoulder
p2.key.B = 
p2.pad.B = a
p2.key.Y = 
p2.pad.Y = x
p2.key.SELECT = 
p2.pad.SELECT = back
p2.key.START = 
p2.pad.START = start
p2.key.UP = 
p2.pad.UP = dpup
p2.key.DOWN = 
p2.pad.DOWN = dpdown
p2.key.LEFT = 
p2.pad.LEFT = dpleft
p2.key.RIGHT = 
p2.pad.RIGHT = dpright
p2.key.A = 
p2.pad.A = b
p2.key.X = 
p2.pad.X = y
p2.key.L = 
p2.pad.L = leftshoulder
p2.key.R = 
p2.pad.R = rightshoulder
'
case_ "--menu-keys may write: a new file with the defaults" 0 "${run[@]}" --frames 2 --menu-keys Down
file_is config.ini "${defaults//%/%%}"

# A file with everything a player keeps, comments, a section, unknown keys,
# a long line, 600 lines and the comma keys survives a saving run (the
# menu opened and closed) line for line; --opt is never saved.
long=$(printf 'x%.0s' {1..3000})
other_lines=$(for i in $(seq 1 480); do printf 'other%d = %d\n' "$i" "$i"; done)
kept="# mine
[section]
unknown.key = something
${defaults/p1.key.A = S/p1.key.A = Space, \",\", \"Keypad ,\"}long = $long
$other_lines
no equals sign here
"
row_files=("config.ini=${kept//%/%%}")
case_ "a saving run keeps every line" 0 "${run[@]}" --frames 6 --menu-keys Escape,Escape --opt filter=nearest \
    --opt fps=true
file_is config.ini "${kept//%/%%}"
err_is ""

row_files=("config.ini=scale = 9\nfilter = SHARP\ngrid = yes\nvolume = 50%%\nwide = 95\naudio_device = Speakers\ngame.language = EN\ngame.difficulty = hard\np1.key.A = Nothing\np1.key.B = \np1.key.X = Space, , Keypad 5\n")
case_ "values read, warnings, defaults" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape --print-keys
err_is "warning: config: invalid value '9' for scale, using the default
warning: config: invalid value '50%' for volume, using the default
warning: config: invalid value 'EN' for game.language, using the default
warning: config: p1.key.A: ignoring the unknown name 'Nothing'"
out_is <<'EOF'
Up = UP
Down = DOWN
Left = LEFT
Right = RIGHT
Z = Y
S = A
Q = L
W = R
Return = START
Right Shift = SELECT
Space = X
Keypad 5 = X
EOF
file_is config.ini "scale = 9\nfilter = SHARP\ngrid = yes\nvolume = 50%%\nwide = 95\naudio_device = Speakers\ngame.language = EN\ngame.difficulty = hard\np1.key.A = Nothing\np1.key.B = \np1.key.X = Space, , Keypad 5\n"

row_files=("config.ini=scale = 9\nfilter = SHARP\ngrid = yes\nwide = 95\naudio_device = Speakers\ngame.difficulty = hard\np1.key.A = Nothing\n")
case_ "the values written back as the player keeps them" 0 "${run[@]}" --frames 5 --menu-keys Escape,Escape \
    --print-config
out_has <<'EOF'
scale = 3
filter = sharp
grid = true
wide = 88
audio_device = Speakers
game.difficulty = hard
p1.key.A = S
EOF

row_files=("game.keys=# old keys\nSpace = A\nZ = A\nTab = L\nQ = NOPE\nnot a line\nX = START # the start\n")
case_ "an old .keys file is imported once" 0 "${run[@]}" --frames 2 --menu-keys Down --print-keys
err_is "warning: game.keys: ignoring a line that is not KEY = BUTTON
config: imported game.keys"
out_is <<'EOF'
Up = UP
Down = DOWN
Left = LEFT
Right = RIGHT
X = B
Z = Y
A = X
W = R
Right Shift = SELECT
X = START
Space = A
Z = A
Tab = L
EOF
if [ $skip = 0 ]; then
    grep -qx 'p1.key.A = Space, Z' "$row/config.ini" || fail "p1.key.A"
    grep -qx 'p1.key.START = X' "$row/config.ini" || fail "p1.key.START"
fi

row_files=("config.ini=filter = bilinear\n" "game.keys=Space = A\n")
case_ "no import over an existing file" 0 "${run[@]}" --frames 2 --menu-keys Down
err_is ""

case_ "--print-keys creates the file unless --no-window" 0 game.sfc --print-keys
file_is config.ini "${defaults//%/%%}"
case_ "--print-keys with --no-window" 0 "${run[@]}" --print-keys
no_file config.ini

# Unreadable files are never written over, even by a run that would write:
# a folder named config.ini and a file over 1 MiB (unreadable for root too).
mkdir -p "$work/fixture"
head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' '#' >"$work/fixture/big.ini"
for fixture in "config.ini/" "config.ini<$work/fixture/big.ini"; do
    row_files=("$fixture")
    case_ "an unreadable config.ini: ${fixture%%<*}" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape \
        --print-config
    [ $skip = 1 ] && continue
    case $err in
    "warning: cannot read config.ini: "*": using the defaults; the file is not written in this run") ;;
    *) fail "stderr: $err" ;;
    esac
    # The system's reason differs from system to system.
    sed -i 's/^\(warning: cannot read config.ini: \).*\(: using the defaults.*\)$/\1WHY\2/' "$row/stderr"
    if [ "$fixture" = config.ini/ ]; then
        [ -d "$row/config.ini" ] || fail "the folder was replaced"
    else
        cmp -s "$row/config.ini" "$work/fixture/big.ini" || fail "the big file changed"
        rm -f "$row/config.ini"
    fi
    [ ! -e "$row/config.ini.tmp" ] || fail "a temporary file was left"
    ! grep -q '^fullscreen' <<<"$out" || fail "lines were held for the file"
done

# ---- the battery save ----

# The saves folder: made when missing, an old save next to the ROM
# imported into it.
srm=$(printf '\\x%02x' $(seq 0 255))
srm_all=$(for i in 1 2 3 4 5 6 7 8; do printf '%s' "$srm"; done)
row_files=("game.srm=$srm_all")
case_ "an old save is imported into the saves folder" 0 "${run[@]}" --frames 2 --saves-dir saves
out_has <<'EOF'
sram: importing game.srm
sram: loaded saves/game.srm
sram: saved saves/game.srm (2048 bytes)
EOF
srm_is 00010203 saves/game.srm
# A save in each place, from runs that could not write the saves folder
# and from runs that could: the newer loads, and the run says so; the
# older is written over only when it is the saves folder's.
srm_back=$(printf '\\x%02x' $(seq 255 -1 0))
srm_back=$(for i in 1 2 3 4 5 6 7 8; do printf '%s' "$srm_back"; done)
row_files=("saves/" "saves/game.srm=$srm_all" "saves/game.srm^" "game.srm=$srm_back")
case_ "a newer save next to the ROM goes into the saves folder" 0 "${run[@]}" --frames 2 --saves-dir saves
out_has <<'EOF'
sram: game.srm is newer than saves/game.srm: loading it
sram: loaded saves/game.srm
sram: saved saves/game.srm (2048 bytes)
EOF
srm_is fffefdfc saves/game.srm
file_is game.srm "$srm_back"
row_files=("saves/" "saves/game.srm=$srm_all" "game.srm=$srm_back" "game.srm^")
case_ "an older save next to the ROM is left as it is" 0 "${run[@]}" --frames 2 --saves-dir saves
out_has <<'EOF'
sram: saves/game.srm is newer than game.srm: loading it
sram: loaded saves/game.srm
EOF
[ $skip = 1 ] || ! grep -q "sram: saved" <<<"$out" || fail "a save was written"
file_is saves/game.srm "$srm_all"
file_is game.srm "$srm_back"
# Of two saves of the same second, the saves folder's loads: it is not
# older, and the run says no more than that.
row_files=("saves/" "saves/game.srm=$srm_all" "saves/game.srm^" "game.srm=$srm_back" "game.srm^")
case_ "two saves of the same time" 0 "${run[@]}" --frames 2 --saves-dir saves
out_has <<'EOF'
sram: saves/game.srm is not older than game.srm: loading it
sram: loaded saves/game.srm
EOF
[ $skip = 1 ] || ! grep -q "sram: saved" <<<"$out" || fail "a save was written"
file_is game.srm "$srm_back"
row_files=("game.srm=$srm_all")
case_ "a save read as it is is not written again" 0 "${run[@]}" --frames 2
out_has <<<"sram: loaded game.srm"
[ $skip = 1 ] || ! grep -q "sram: saved" <<<"$out" || fail "the save was written"

row_files=("game.srm=short")
case_ "a save of another size is kept as .bak" 0 "${run[@]}" "${sram[@]}" --frames 4 --hold A
err_is "warning: game.srm has 5 bytes, the cartridge SRAM has 2048: ignoring it"
out_has <<'EOF'
sram: kept game.srm as game.srm.bak
sram: saved game.srm (2048 bytes)
EOF
file_is game.srm.bak "short"
srm_is 80000400

row_files=("game.srm=short" "game.srm.bak=older")
case_ "a save of another size and a .bak already there" 0 "${run[@]}" "${sram[@]}" --frames 4
err_is "warning: game.srm has 5 bytes, the cartridge SRAM has 2048: ignoring it
warning: game.srm is kept: the battery save of this run is not written"
file_is game.srm "short"
file_is game.srm.bak "older"

# The battery save goes through "<path>.tmp": where that cannot be
# written (a folder stands there), the old save stays.
row_files=("game.srm=$srm_all" "game.srm.tmp/")
case_ "a battery save that cannot be written" 0 "${run[@]}" "${sram[@]}" --frames 2
err_is "warning: cannot write game.srm.tmp"
srm_is 00010203
[ $skip = 1 ] || [ -d "$row/game.srm.tmp" ] || fail "the folder went"

# config.ini goes through "config.ini.tmp" too: a setting that cannot be
# saved is said in the window (here echoed), not only on standard error.
row_files=("config.ini=volume = 5\n" "config.ini.tmp/")
case_ "a setting that cannot be saved" 0 "${run[@]}" --frames 8 --menu-keys "Escape,Escape"
err_is "warning: cannot write config.ini"
out_has <<<"state: Ajustes no guardados: no se puede escribir config.ini (frame 4)"
file_is config.ini "volume = 5\n"

row_files=("file=not a folder")
case_ "a saves folder that cannot be made" 0 "${run[@]}" "${sram[@]}" --frames 2 --saves-dir file/saves
err_is "warning: cannot create file/saves: the saves stay next to the ROM"
srm_is 00000200
long=$(printf 'd%.0s' {1..4096})
case_ "a saves folder longer than a path can be" 0 "${run[@]}" "${sram[@]}" --frames 2 --saves-dir "$long"
err_is "warning: $long: the path is too long: the saves stay next to the ROM"
srm_is 00000200
# A folder for the game's files is taken whole or refused at the start,
# never cut to another folder's name.
case_ "a game folder longer than a path can be" 2 "${run[@]}" --frames 2 --game-dir "${long//d/g}" --menu-keys Down
err_is "error: ${long//d/g}: the path is too long"
no_file config.ini

# ---- planted links, pipes and lines the player cannot read ----

# A link planted at a temporary file's name is removed, never written
# through; a named pipe where a file is read is refused with a warning,
# never opened (a read would wait for ever). The victims keep every byte,
# and links and pipes leave the record, which diff compares. Links and
# pipes are Linux's: under wine these rows are skipped.
victim=$work/victim.txt
if [ ${#via[@]} = 0 ]; then
    before_linux_rows=$rows
    printf "the user's" >"$victim"
    row_files=("config.ini.tmp->$victim")
    case_ "a link planted at config.ini.tmp" 0 "${run[@]}" --frames 2 --menu-keys Down
    file_is config.ini "${defaults//%/%%}"
    [ "$(cat "$victim")" = "the user's" ] || fail "the victim changed"
    [ ! -e "$row/config.ini.tmp" ] && [ ! -L "$row/config.ini.tmp" ] || fail "config.ini.tmp is left"

    row_files=("game.srm.tmp->$victim")
    case_ "a link planted at game.srm.tmp" 0 "${run[@]}" "${sram[@]}" --frames 2
    srm_is 00000200
    [ "$(cat "$victim")" = "the user's" ] || fail "the victim changed"
    [ ! -e "$row/game.srm.tmp" ] && [ ! -L "$row/game.srm.tmp" ] || fail "game.srm.tmp is left"

    # A read of a pipe would wait for ever: the runs have a time limit.
    via=(timeout 20)
    row_files=("config.ini|")
    case_ "config.ini a named pipe" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape
    err_is "warning: cannot read config.ini: it is not a regular file: using the defaults; the file is not written in this run"
    [ $skip = 1 ] || [ -p "$row/config.ini" ] || fail "the pipe was replaced"
    rm -f "$row/config.ini"

    # A saves folder that takes no file: its save loads, the run says at
    # its start where new saves go, and they go there, the folder's save
    # left byte for byte. A link to a drive that is not mounted: the saves
    # stay next to the ROM, and nothing is made through the link.
    row_files=("saves/" "saves/game.srm=$srm_all" "saves!")
    case_ "a read-only saves folder" 0 "${run[@]}" "${sram[@]}" --frames 2 --saves-dir saves
    err_is "warning: cannot write in saves: new saves go next to the ROM"
    out_has <<'EOF'
sram: loaded saves/game.srm
sram: saved game.srm (2048 bytes)
EOF
    srm_is 00000200
    bytes_in game.srm 10 10111213
    file_is saves/game.srm "$srm_all"
    chmod u+w "$row/saves"
    row_files=("saves->$work/not-mounted/saves")
    case_ "a saves link to a drive that is not mounted" 0 "${run[@]}" "${sram[@]}" --frames 2 --saves-dir saves
    err_is "warning: cannot create saves: the saves stay next to the ROM"
    srm_is 00000200
    [ ! -e "$work/not-mounted" ] || fail "something was made through the link"

    row_files=("game.srm|")
    case_ "game.srm a named pipe" 0 "${run[@]}" "${sram[@]}" --frames 2
    err_is "warning: game.srm is not a regular file: the battery save of this run is not written"
    [ $skip = 1 ] || [ -p "$row/game.srm" ] || fail "the pipe was replaced"
    rm -f "$row/game.srm"

    # The old key file is read only when there is no config.ini.
    row_files=("game.keys|")
    case_ "game.keys a named pipe" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape
    err_is "warning: game.keys is not a regular file: ignoring it"
    file_is config.ini "${defaults//%/%%}"
    [ $skip = 1 ] || [ -p "$row/game.keys" ] || fail "the pipe was replaced"
    rm -f "$row/game.keys"

    row_files=("pipe.sfc|")
    case_ "the ROM a named pipe" 2 pipe.sfc --no-window --frames 2
    err_is "error: pipe.sfc is not a regular file"
    rm -f "$row/pipe.sfc"
    via=()

    # Paths as long as the system takes (Linux's: Windows takes 260
    # characters): a ROM 1,200 bytes deep keeps its battery save beside
    # it, and a saves folder that deep takes it. A name whose save files
    # the system cannot take refuses the run at its start, before anything
    # is written.
    deep=$(printf "%0199d/" 1 2 3 4 5 6)
    row_files=("$deep" "${deep}game.sfc<$rom")
    case_ "a ROM path of 1,200 bytes" 0 "${deep}game.sfc" --no-window "${sram[@]}" --frames 2
    out_has <<<"sram: saved ${deep}game.srm (2048 bytes)"
    srm_is 00000200 "${deep}game.srm"
    row_files=("$deep")
    case_ "a saves folder of 1,200 bytes" 0 "${run[@]}" "${sram[@]}" --frames 2 --saves-dir "${deep}saves"
    out_has <<<"sram: saved ${deep}saves/game.srm (2048 bytes)"
    srm_is 00000200 "${deep}saves/game.srm"
    stem=$(printf 'n%.0s' {1..246})
    row_files=("$stem.sfc<$rom")
    case_ "a ROM name too long for its save files" 2 "$stem.sfc" --no-window --frames 2 --menu-keys Down
    err_is "error: $stem.s9.thumb.tmp: the path is too long: the save states could not be written"
    # The ROM, the row's copy of the test game and the record.
    [ $skip = 1 ] || [ "$(ls "$row" | wc -l)" = 5 ] || fail "something was written: $(ls "$row")"
    rm -f "$victim"
    # These rows are Linux's alone: their records stay out of the
    # comparison with the Windows build's, and the rows after them keep
    # their numbers on both systems.
    for ((i = before_linux_rows + 1; i <= rows; i++)); do rm -rf "$work/record/$(printf %02d "$i")"; done
    rows=$before_linux_rows
fi

# Every binding a file can name: 5 keys on each keyboard line and 4 names
# on each controller line, 216 in all, load and save unchanged.
full=$(grep -v '^p[12][.]' <<<"$defaults")$'\n'
for p in 1 2; do
    for b in B Y SELECT START UP DOWN LEFT RIGHT A X L R; do
        full+="p$p.key.$b = Home, End, Insert, Delete, Tab"$'\n'"p$p.pad.$b = a, b, x, y"$'\n'
    done
done
row_files=("config.ini=${full//%/%%}")
case_ "216 bindings" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape
file_is config.ini "${full//%/%%}"
err_is ""
row_files=("config.ini=${full//%/%%}")
case_ "216 bindings: player 1's keys" 0 "${run[@]}" --print-keys
[ $skip = 1 ] || [ "$(wc -l <<<"$out")" = 60 ] || fail "$(wc -l <<<"$out") keys of player 1, not 60"

# A line of 17 known keys keeps 16 and says so; the line stays in the file.
seventeen=${defaults/$'\np1.key.A = S\n'/$'\np1.key.A = A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q\n'}
row_files=("config.ini=$seventeen")
case_ "17 keys on a line" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape
err_is "warning: config: p1.key.A: only the first 16 names are used; the line is kept"
file_is config.ini "$seventeen"

# Lines the player cannot read stay byte for byte through a saving run: a
# NUL byte, a value of 300 characters, and old Mac line ends (a carriage
# return alone), whose lines are kept one by one, none dropped, none added.
long=$(printf 'n%.0s' {1..300})
for fixture in "scale:${defaults/scale = 3/scale = 3\\000junk}" "filter:${defaults/filter = sharp/filter = $long}"; do
    row_files=("config.ini=${fixture#*:}")
    case_ "an unreadable line: ${fixture%%:*}" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape
    err_is "warning: config: the line of ${fixture%%:*} cannot be read: it is kept as it is and not used"
    file_is config.ini "${fixture#*:}"
done
mac=${defaults//$'\n'/\\r}
row_files=("config.ini=$mac")
case_ "carriage returns alone" 0 "${run[@]}" --frames 4 --menu-keys Escape,Escape --opt scale=2
file_is config.ini "${defaults//%/%%}"
err_is ""

# ---- the menu ----

# The menu replayed by --menu-keys, one entry a frame from frame 3; the
# shots' hashes are of pictures looked at by eye. times N KEY: KEY N times.
times() {
    local i
    for ((i = 0; i < $1; i++)); do printf '%s,' "$2"; done
}
shot_is() {
    out_has <<<"menu-shot: $1"
}
line_is() {
    [ $skip = 1 ] && return
    grep -qxF -- "$1" <<<"$out" || fail "no line '$1' printed"
}
menu=(--frames 40 --print-config --menu-shot m.png)
en=("config.ini=game.language = en\n")

# The Shader row: turning it on shows Mask, Curve and Bloom in place of
# Filter and Grid and keeps the cursor on Shader (the next row is Mask);
# turning it off does the reverse (the row above is FPS counter).
row_files=("${en[@]}")
case_ "the Shader row" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,$(times 10 Down)Right,Down,Right,Up,Right,Up,Right,Escape"
line_is "shader = off"
line_is "crt_mask = 40"
line_is "fps = true"
line_is "filter = sharp"
row_files=("${en[@]}")
case_ "the Image rows with the shader on" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,$(times 10 Down)Right"
shot_is a1c0f494
row_files=("config.ini=volume = 5\ngame.language = en\n")
case_ "Left on Volume stops at 0" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,W,Left,Left,Escape"
line_is "volume = 0"
row_files=("config.ini=overscan = 8\ngame.language = en\n")
case_ "Right on Overscan stops at 8, its arrow dimmed" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,$(times 5 Down)Right"
shot_is 5b58f77c
row_files=("config.ini=aspect = 4:3\ngame.language = en\n")
case_ "Left on Aspect goes round from 4:3 to free" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,Down,Down,Left,Escape"
line_is "aspect = free"

# Capturing B for player 1 and pressing Z, which Y has: the question, then
# Enter (Z is B's only key, Y has none) or Esc (both as they were).
controls="Escape,W,W,Down,Return,Z"
row_files=("${en[@]}")
case_ "a capture: the question" 0 "${run[@]}" "${menu[@]}" --menu-keys "$controls"
shot_is 19d2f84d
row_files=("${en[@]}")
case_ "a capture: Enter replaces" 0 "${run[@]}" "${menu[@]}" --menu-keys "$controls,Return,Escape"
line_is "p1.key.B = Z"
line_is "p1.key.Y = "
row_files=("${en[@]}")
case_ "a capture: Esc keeps both" 0 "${run[@]}" "${menu[@]}" --menu-keys "$controls,Escape,Escape"
line_is "p1.key.B = X"
line_is "p1.key.Y = Z"
row_files=("${en[@]}")
case_ "a capture waiting" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,W,W,Down,Down,Return"
shot_is c70bd1a3
row_files=("${en[@]}")
case_ "a capture cancelled by Esc" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,W,W,Down,Return,Escape,Z,Escape"
line_is "p1.key.B = X"
line_is "p1.key.Y = Z"
row_files=("${en[@]}")
case_ "a capture of a free key for player 2" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,W,W,Right,Down,Return,K,Escape"
line_is "p2.key.B = K"
line_is "p1.key.B = X"

# Restore all: the game's options, ffspeed, Image, Audio and the key map,
# not scale.
all="config.ini=game.language = en\ngame.difficulty = hard\nffspeed = 8x\nfilter = nearest\nvolume = 50\nscale = 5\np1.key.A = Space\n"
row_files=("$all")
case_ "restore all defaults" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 5 Down)Return,Return,Escape"
line_is "game.difficulty = normal"
line_is "game.language = es"
line_is "ffspeed = 4x"
line_is "filter = sharp"
line_is "volume = 100"
line_is "scale = 5"
line_is "p1.key.A = S"
row_files=("$all")
case_ "restore all: the question" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 5 Down)Return"
shot_is 353823d8
row_files=("$all")
case_ "restore all: Esc keeps everything" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,Q,$(times 5 Down)Return,Escape,Escape"
line_is "game.difficulty = hard"
line_is "ffspeed = 8x"

# Quit ends the run with 0 and leaves config.ini as it was, a change made
# before included.
row_files=("$all")
case_ "quit" 0 "${run[@]}" --frames 40 --menu-keys "Escape,Q,Right,$(times 6 Down)Return,Return"
line_is "stop: quit from the menu"
file_is config.ini "${all#config.ini=}"
row_files=("$all")
case_ "quit: the question" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 6 Down)Return"
shot_is 3c119a45

# Spanish at once when the game's language becomes es.
row_files=("${en[@]}")
case_ "the language set to es in the Game tab" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,Q,Down,Down,Right"
shot_is 566a1e2d
line_is "game.language = en"

# Each tab in each language.
for tab in "en 0 fc393a14" "en 1 9d099128" "en 2 607bd90e" "en 3 176344ee" \
    "es 0 36b18457" "es 1 6031e9f0" "es 2 fea9a459" "es 3 c90d34d8"; do
    read -r lang page hash <<<"$tab"
    case_ "tab $page, $lang" 0 "${run[@]}" --frames 5 --menu-shot m.png --menu-page "$page" --game-opt language="$lang"
    shot_is "$hash"
done

# Taps: a tab, both halves of a value, the notice strip during a question,
# and outside the panel.
row_files=("config.ini=game.language = en\nmusic_volume = 50\n")
case_ "taps on a tab, a value's halves and outside" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,tap@95:42,tap@200:63,tap@150:63,tap@150:63,tap@2:2"
line_is "music_volume = 45"
row_files=("${en[@]}")
case_ "a tap on the label does the row" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,tap@50:54,tap@2:2"
line_is "fullscreen = true"
row_files=("config.ini=game.language = en\ngame.difficulty = hard\n")
case_ "a tap away from the question cancels it" 0 "${run[@]}" "${menu[@]}" \
    --menu-keys "Escape,Q,$(times 5 Down)Return,tap@128:100,Escape"
line_is "game.difficulty = hard"
row_files=("${en[@]}")
case_ "a tap on the notice strip answers the question" 0 "${run[@]}" --frames 40 \
    --menu-keys "Escape,Q,$(times 6 Down)Return,tap@128:195"
line_is "stop: quit from the menu"
row_files=("${en[@]}")
case_ "a tap outside the picture closes the menu" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Right,tap@-1:-1"
line_is "fullscreen = true"

# Save game now: written at once (before the run's end), or said not to be.
row_files=("${en[@]}")
case_ "save game now" 0 "${run[@]}" "${sram[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 4 Down)Return"
out_has <<'EOF'
sram: saved game.srm (2048 bytes)
== report ==
EOF
shot_is 48282efd
# With nothing to write (the game has not changed SRAM) it is written too.
row_files=("${en[@]}")
case_ "save game now with nothing to write" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 4 Down)Return"
shot_is 48282efd
[ $skip = 1 ] || ! grep -q "sram: saved" <<<"$out" || fail "something was written"
row_files=("${en[@]}" "game.srm=$srm_all" "game.srm.tmp/")
case_ "save game now cannot write" 0 "${run[@]}" "${sram[@]}" "${menu[@]}" \
    --menu-keys "Escape,Q,$(times 4 Down)Return"
shot_is 7cb3e527
srm_is 00010203
# A cartridge whose header declares no battery RAM (and a game that has
# stored nothing there) has no battery save: the notice says so.
no_battery=$work/no-battery.sfc
cp "$rom" "$no_battery"
printf '\0' | dd of="$no_battery" bs=1 seek=$((0x7FD8)) conv=notrunc status=none
row_files=("${en[@]}" "game.sfc<$no_battery")
case_ "save game now without battery RAM" 0 "${run[@]}" "${menu[@]}" --menu-keys "Escape,Q,$(times 4 Down)Return"
shot_is 1341894e
no_file game.srm

# ---- the phone menu (--touch) ----

# The menu's pages for a finger, driven by keys and taps at points of the
# canvas; each page's shot was looked at by eye. The test game declares
# two options, so the main page has seven rows, the last "Game options".
phone=(--touch --frames 40 --print-config --menu-shot m.png)
ten=("config.ini=game.language = en\n" "touch.ini=")
row_files=("${ten[@]}")
case_ "phone: the main page" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape"
shot_is 2c6a4586
row_files=("${ten[@]}")
case_ "phone: seven main rows, the last one Game options" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "Escape,Up,Return,Return"
shot_is 50e5c4b2
row_files=("${ten[@]}")
case_ "phone: a game option changed and saved" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "Escape,Up,Return,Return,Escape,Escape"
line_is "game.difficulty = hard"
row_files=("${ten[@]}")
case_ "phone: Session" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape,Down,Return,Down,Down"
shot_is 30e462c8
row_files=("${ten[@]}")
case_ "phone: Touch controls" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape,Up,Up,Up,Return,Right,Left,Left,Down,Left"
shot_is 03636429
file_is touch.ini ""
row_files=("${ten[@]}")
case_ "phone: touch.ini saved when the menu closes" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "Escape,Up,Up,Up,Return,Right,Left,Left,Down,Left,Down,Return,Escape,Escape"
file_is touch.ini "# Touch controls of the Android app. Edited from the menu (Touch tab). Only the controls that were moved are listed.\nsize=90\nopacity=75\nhaptic=0\n"

# The Controller page has 13 rows, eight shown: Down from the eighth row
# scrolls by one; the right foot button shows rows 6 to 13, the left one
# goes back to the top.
ctl="Escape,Up,Up,Return"
row_files=("${ten[@]}")
case_ "phone: Down from the eighth row scrolls by one" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$ctl,$(times 7 Down)Down"
shot_is 52a7c383
row_files=("${ten[@]}")
case_ "phone: the right foot button" 0 "${run[@]}" "${phone[@]}" --menu-keys "$ctl,tap@217:201"
shot_is 6f428529
row_files=("${ten[@]}")
case_ "phone: the left foot button" 0 "${run[@]}" "${phone[@]}" --menu-keys "$ctl,tap@217:201,tap@39:201"
shot_is 8c2b6a5f

# The sliders of Sound: a tap at x 130, 163 and 197 gives 0, 50 and 100.
sound="Escape,Down,Down,Down,Return"
row_files=("${ten[@]}")
case_ "phone: slider taps" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$sound,tap@130:40,tap@163:60,tap@130:80,tap@197:80"
shot_is 35531ad8
row_files=("${ten[@]}")
case_ "phone: slider taps saved" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$sound,tap@130:40,tap@163:60,tap@130:80,tap@197:80,Escape,Escape"
line_is "volume = 0"
line_is "music_volume = 50"
line_is "sfx_volume = 100"

# Esc on Sound goes to the main page; Esc there closes the menu, which
# saves config.ini.
row_files=("${ten[@]}")
case_ "phone: Esc on Sound goes back" 0 "${run[@]}" "${phone[@]}" --menu-keys "$sound,tap@130:40,Escape"
shot_is 747b42b6
file_is config.ini "game.language = en\n"
row_files=("${ten[@]}")
case_ "phone: Esc on the main page closes and saves" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$sound,tap@130:40,Escape,Escape"
[ $skip = 1 ] || grep -qx "volume = 0" "$row/config.ini" || fail "config.ini was not saved"

# Restore defaults on Screen turns off the shader and full screen too.
row_files=("config.ini=game.language = en\nshader = crt\nfullscreen = true\ngrid = true\n" "touch.ini=")
case_ "phone: Screen's restore" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape,Down,Down,Return,Up,Return,Escape,Escape"
[ $skip = 1 ] || grep -qx "shader = off" "$row/config.ini" || fail "the shader is on"
[ $skip = 1 ] || grep -qx "fullscreen = false" "$row/config.ini" || fail "full screen is on"
[ $skip = 1 ] || grep -qx "grid = false" "$row/config.ini" || fail "the grid is on"

# A capture on the Controller page: a key is taken (harmless, not shown
# there); a tap cancels it; a key used elsewhere asks, and a tap on Yes
# replaces while any other tap keeps both.
row_files=("${ten[@]}")
case_ "phone: a capture takes a key" 0 "${run[@]}" "${phone[@]}" --menu-keys "$ctl,Down,Return,J,Escape,Escape"
[ $skip = 1 ] || grep -qx "p1.key.B = J" "$row/config.ini" || fail "B has not J"
row_files=("${ten[@]}")
case_ "phone: a capture" 0 "${run[@]}" "${phone[@]}" --menu-keys "$ctl,Down,Return"
shot_is acc1b799
row_files=("${ten[@]}")
case_ "phone: a capture cancelled by a tap" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$ctl,Down,Return,tap@10:10,J,Escape,Escape"
[ $skip = 1 ] || grep -qx "p1.key.B = X" "$row/config.ini" || fail "B changed"
row_files=("${ten[@]}")
case_ "phone: the question" 0 "${run[@]}" "${phone[@]}" --menu-keys "$ctl,Down,Return,Z"
shot_is f873d7ec
row_files=("${ten[@]}")
case_ "phone: the question answered Yes" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$ctl,Down,Return,Z,tap@60:120,Escape,Escape"
[ $skip = 1 ] || grep -qx "p1.key.B = Z" "$row/config.ini" || fail "B has not Z"
[ $skip = 1 ] || grep -qx "p1.key.Y = " "$row/config.ini" || fail "Y kept Z"
row_files=("${ten[@]}")
case_ "phone: the question answered No" 0 "${run[@]}" "${phone[@]}" \
    --menu-keys "$ctl,Down,Return,Z,tap@150:120,Escape,Escape"
[ $skip = 1 ] || grep -qx "p1.key.B = X" "$row/config.ini" || fail "B changed"
[ $skip = 1 ] || grep -qx "p1.key.Y = Z" "$row/config.ini" || fail "Y lost Z"
row_files=("${ten[@]}")
case_ "phone: Quit asks" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape,Down,Return,Up,Return"
shot_is 580b75d8
row_files=("${ten[@]}")
case_ "phone: Quit answered by a tap on Yes" 0 "${run[@]}" "${phone[@]}" --menu-keys "Escape,Down,Return,Up,Return,tap@80:125"
line_is "stop: quit from the menu"

# The first run with the touch controls switches scaling to fit and writes
# touch.ini; a later run keeps what the player chose.
row_files=("config.ini=scaling = integer\n")
case_ "phone: the first run fits the picture" 0 "${run[@]}" --touch --frames 3 --menu-keys Down
[ $skip = 1 ] || grep -qx "scaling = fit" "$row/config.ini" || fail "scaling is not fit"
[ -e "$row/touch.ini" ] || [ $skip = 1 ] || fail "no touch.ini"
row_files=("config.ini=scaling = integer\n" "touch.ini=size=120\n")
case_ "phone: later runs keep the choice" 0 "${run[@]}" --touch --frames 3 --menu-keys Down
file_is config.ini "scaling = integer\n"
file_is touch.ini "size=120\n"

finish
