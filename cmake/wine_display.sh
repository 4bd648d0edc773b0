#!/bin/sh
# Runs a command of the Windows tests on the X display it is given (under
# xvfb-run), in a wine prefix of its own beside the build's (WINEPREFIX with
# "-display" after it), with wine's server and background programs started
# afresh: wine's desktop process keeps the display of the program that
# started it, and one started without a display (the prefix's own start, a
# console program) would leave every window of this test unmade. Its own
# prefix leaves the other tests' server alone, so they run beside it; the
# tests with windows take turns (RESOURCE_LOCK). The server and the
# background programs get no output of the test's: ctest would wait for them
# to close it.
#   wine_display.sh WINESERVER WINE -- COMMAND [ARGS...]
server=$1 wine=$2
shift 3
WINEPREFIX=$WINEPREFIX-display
export WINEPREFIX
mkdir -p "$WINEPREFIX"
{
    "$server" -k
    "$server" -w
    "$server" -p
    "$wine" wineboot
} </dev/null >/dev/null 2>&1
"$@"
code=$?
# Nothing else uses this prefix: its server and desktop end with the test,
# rather than outliving its X server.
{
    "$server" -k
    "$server" -w
} </dev/null >/dev/null 2>&1
exit $code
