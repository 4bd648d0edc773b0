#!/usr/bin/env bash
# The sheet of the player's font and texts (tools/font_sheet.c), or with
# --tool touch_sheet that of the touch controls' sprites
# (tools/touch_sheet.c), built with one compiler, has the hash of the sheet
# that was looked at by eye: any change of a glyph, of the drawing or of a
# text shows here, and the new sheet (left in the work folder) is to be
# looked at before the hash is.
#   font_sheet.sh [--tool NAME] <work dir> <hash> -- <compiler> [flags...]
set -u
tool=font_sheet
if [ "$1" = --tool ]; then
    tool=$2
    shift 2
fi
work=$1 want=$2
shift 3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$work"
"$@" -DSNES_RT_LIBRARY -I "$root/runtime" "$root/tools/$tool.c" -o "$work/$tool" || exit 1
got=$("$work/$tool" "$work/sheet.png") || exit 1
if [ "$got" != "${tool/_/-}: $want" ]; then
    echo "the sheet $work/sheet.png has changed: $got, expected $want"
    exit 1
fi
echo "$got"
