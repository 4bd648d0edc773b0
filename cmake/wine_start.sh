#!/bin/sh
# Starts wine's server for the Windows tests (it stays until stopped with
# -k), the prefix's background programs (wineboot) and a program of ours
# that sleeps. The sleeper keeps wine's desktop process, which wineboot
# starts, from ending in a lull of the tests: started again by a test's
# program, the desktop keeps that program's standard error, and ctest then
# waits for the test until the desktop ends (minutes, on a busy machine).
# None of them gets the caller's output, for the same reason. The status is
# wineboot's.
#   wine_start.sh WINESERVER WINE SLEEPER
server=$1 wine=$2 sleeper=$3
exec </dev/null >/dev/null 2>&1
"$server" -p
"$wine" wineboot || exit
CHILD_SLEEP_MS=86400000 "$wine" "$sleeper" &
