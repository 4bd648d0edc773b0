#!/bin/sh
# Runs a command of the Windows tests on the X display it is given (under
# xvfb-run), with wine's server and background programs started afresh:
# wine's desktop process keeps the display of the program that started it,
# and one started without a display (the prefix's own start, a console
# program) would leave every window of this test unmade. Such tests run
# alone (RUN_SERIAL), so no other program of the prefix is stopped. The
# server and the background programs get no output of the test's: ctest
# would wait for them to close it. SLEEPER: as for wine_start.sh.
#   wine_display.sh WINESERVER WINE SLEEPER -- COMMAND [ARGS...]
server=$1 wine=$2 sleeper=$3
shift 4
here=$(dirname "$0")
restart() {
    { "$server" -k; "$server" -w; } </dev/null >/dev/null 2>&1
    "$here/wine_start.sh" "$server" "$wine" "$sleeper"
}
restart
"$@"
code=$?
# The server and desktop started again without a display, as the other
# tests had them: this test's desktop would outlive its X server and leave
# the next window or OpenGL context of the prefix unmade.
unset DISPLAY
restart
exit $code
