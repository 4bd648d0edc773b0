#!/usr/bin/env bash
# The player as `codegen --all` writes it: generates the demo ROM's tree,
# compiles it source by source as the port's cc driver does (-std=c11 -O2
# -DSNES_RT_TICK -I. -Igame -c with SDL2's flags), links it with SDL2, and
# runs the demo without a window for 600 frames: exit 0, the report of 600
# frames, and no config.ini (a run without a window writes none).
#   player_tree.sh <work dir> <ostrel> <demo rom> <demo profile> -- <compiler> [flags...]
# The flags are the compiler's; -l and -L words go to the link only.
set -u
mkdir -p "$1"
work=$(cd "$1" && pwd) ostrel=$2 demo=$(realpath "$3") profile=$4
shift 5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cc_lib.sh
. "$here/cc_lib.sh"
split_cc "$@"
tree=$work/tree
build_tree "$ostrel" "$demo" "$profile" "$tree" -O2 || exit 1
cd "$tree" || exit 1
cp "$demo" demo.sfc
./game.exe demo.sfc --no-window --frames 600 >out.txt 2>err.txt
code=$?
fails=0
[ $code = 0 ] || { echo "exit code $code"; fails=1; }
grep -qx 'frames: 600' out.txt || { echo "no report of 600 frames"; fails=1; }
[ ! -s err.txt ] || { echo "stderr: $(cat err.txt)"; fails=1; }
[ ! -e config.ini ] || { echo "config.ini was written"; fails=1; }
[ $fails = 0 ] && echo "the written player ran the demo for 600 frames"
exit $fails
