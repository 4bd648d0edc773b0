#!/usr/bin/env bash
# build_play.bat as the program writes it, run by wine's command interpreter
# with fake Visual Studio tools: its two refusals, the search through
# vswhere.exe and vcvars64.bat, the compiler's command line, the copy of
# SDL2.dll and its exit codes.
#
# Usage: build_play_test.sh WORK BUILD_PLAY_BAT MINGW_CC -- RUNNER...
# BUILD_PLAY_BAT is the script's text (its line ends made CRLF here, as the
# program writes it); RUNNER (wine) starts Windows programs.
set -u
work=$1 bat=$2 cc=$3
shift 4
runner=("$@")

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")
win() { printf 'Z:%s' "${1//\//\\}"; }

# The fake tools: where.exe on the path, vswhere.exe where Visual Studio's
# installer keeps it, cl.exe in a folder that vcvars64.bat puts on the path.
"$cc" -std=c11 -Wall -Wextra -O1 "$(dirname "$0")/fake_tool.c" -o "$work/fake_tool.exe" || exit 1
mkdir -p "$work/tools" "$work/cl-bin" "$work/pf/Microsoft Visual Studio/Installer" "$work/no-pf" \
    "$work/vs/VC/Auxiliary/Build" "$work/sdl/include" "$work/sdl/lib/x64"
cp "$work/fake_tool.exe" "$work/tools/where.exe"
cp "$work/fake_tool.exe" "$work/cl-bin/cl.exe"
cp "$work/fake_tool.exe" "$work/pf/Microsoft Visual Studio/Installer/vswhere.exe"
printf '@echo vcvars64 talks, and the build script hides it\r\n@set "PATH=%s;%%PATH%%"\r\n' "$(win "$work/cl-bin")" \
    >"$work/vs/VC/Auxiliary/Build/vcvars64.bat"
printf 'not a library\n' >"$work/sdl/lib/x64/SDL2.dll"

fails=0
fail() { echo "FAIL $label: $*"; fails=$((fails + 1)); }

# run LABEL PROGRAM_FILES SDL2_DIR EXTRA_PATH [ENV...]: a fresh tree with the
# script (and the game's own C when game_c=1), started from a wrapper that
# sets the environment the way a user's console would have it. The wrapper
# hands over to the script without "call": wine's "call" loses the called
# script's exit code.
game_c=0
run() {
    label=$1
    local pf=$2 sdl=$3 extra=$4
    shift 4
    tree=$work/$label
    mkdir -p "$tree/play"
    sed 's/\r*$/\r/' "$bat" >"$tree/build_play.bat"
    : >"$tree/rom_00.c" && : >"$tree/snes_entry.c" && : >"$tree/play/snes_play.c"
    if [ "$game_c" = 1 ]; then mkdir -p "$tree/game" && : >"$tree/game/extra.c"; fi
    log=$tree/log.txt
    printf '@echo off\r\nset "ProgramFiles(x86)=%s"\r\nset "SDL2_DIR=%s"\r\nset "PATH=%s%s;%%PATH%%"\r\ncd /d "%s"\r\nbuild_play.bat\r\n' \
        "$(win "$pf")" "$sdl" "$extra" "$(win "$work/tools")" "$(win "$tree")" >"$work/$label.bat"
    (cd "$work" && env FAKE_LOG="$(win "$log")" FAKE_VS_DIR="$(win "$work/vs")" "$@" \
        "${runner[@]}" cmd /c "$label.bat" >"$tree/out.txt" 2>"$tree/err.txt" </dev/null)
    code=$?
    out=$(tr -d '\r' <"$tree/out.txt")
}

expect_code() { [ "$code" = "$1" ] || fail "exit code $code, expected $1; output: $out"; }
expect_out() { [ "$out" = "$1" ] || fail "output:
$out
expected:
$1"; }
# The line cl was started with, after the program's name.
cl_args() { grep -i '^cl\(\.exe\)\? ' "$log" | sed 's/^[^ ]* *//' | tr -s ' '; }

CL_ARGS='/nologo /MP /O2 /TC /std:c11 /DSNES_RT_TICK /I. /I"C:\sdl\include" rom_*.c snes_entry.c play\snes_play.c'
CL_LINK='/Fe:snes_play.exe /Fo:obj\ /link /LIBPATH:"C:\sdl\lib\x64" SDL2.lib'

run no-sdl "$work/pf" "" ""
expect_code 2
expect_out "error: set SDL2_DIR to the folder of the SDL2 development package (with include and lib)"

run no-compiler "$work/no-pf" 'C:\sdl' ""
expect_code 2
expect_out 'error: Visual Studio Build Tools not found; run this from an "x64 Native Tools Command Prompt"'

# Found through vswhere.exe; vcvars64.bat's own output is hidden.
run vswhere "$work/pf" "$(win "$work/sdl")" ""
expect_code 0
expect_out "cl: compiling
built snes_play.exe"
grep -q -- '-latest -products \* -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath' "$log" \
    || fail "vswhere was not asked as expected: $(cat "$log")"
want="${CL_ARGS//C:\\sdl/$(win "$work/sdl")} ${CL_LINK//C:\\sdl/$(win "$work/sdl")}"
[ "$(cl_args)" = "$want" ] || fail "cl was started with
$(cl_args)
expected
$want"
cmp -s "$tree/SDL2.dll" "$work/sdl/lib/x64/SDL2.dll" || fail "SDL2.dll not copied"
[ -d "$tree/obj" ] || fail "no obj folder"

# The compiler already on the path (a Visual Studio prompt), and the game's
# own C: vswhere is not asked.
game_c=1
run game-c "$work/pf" 'C:\sdl' "$(win "$work/cl-bin");"
game_c=0
expect_code 0
[ "$(cl_args | tail -n 1)" = "$CL_ARGS game\\*.c /I game $CL_LINK" ] || fail "cl was started with $(cl_args | tail -n 1)"
grep -qi vswhere "$log" && fail "vswhere asked with the compiler on the path"

run cl-fails "$work/pf" 'C:\sdl' "$(win "$work/cl-bin");" FAKE_CL_EXIT=3
expect_code 1
expect_out "cl: compiling"

[ "$fails" = 0 ] && echo "build_play.bat: all cases pass"
[ "$fails" = 0 ]
