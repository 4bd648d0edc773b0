#!/bin/sh
# Runs a command of the Windows tests on the X display it is given (under
# xvfb-run), with wine's server and background programs started afresh:
# wine's desktop process keeps the display of the program that started it,
# and one started without a display (the prefix's own start, a console
# program) would leave every window of this test unmade. Such tests run
# alone (RUN_SERIAL), so no other program of the prefix is stopped. The
# server and the background programs get no output of the test's: ctest
# would wait for them to close it.
#   wine_display.sh WINESERVER WINE -- COMMAND [ARGS...]
server=$1 wine=$2
shift 3
{
    "$server" -k
    "$server" -w
    "$server" -p
    "$wine" wineboot
} </dev/null >/dev/null 2>&1
"$@"
code=$?
# The server and desktop started again without a display, as the other
# tests had them: this test's desktop would outlive its X server and leave
# the next window or OpenGL context of the prefix unmade.
{
    "$server" -k
    "$server" -w
    env -u DISPLAY "$server" -p
    env -u DISPLAY "$wine" wineboot
} </dev/null >/dev/null 2>&1
exit $code
