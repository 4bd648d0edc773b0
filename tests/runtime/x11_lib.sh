# shellcheck shell=bash
# Shared by the scripts that play the player in real windows on an X
# display (under xvfb-run); sourced.

# until_ SECONDS COMMAND...: polls the command every 50 ms; 1 when time
# ran out. The time is the clock's, not a number of polls: a command that
# takes a while (a window's picture taken and compared) would stretch that.
until_() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.05
    done
}

# shown_windows SECONDS PATTERN: waits for shown windows whose names match
# the pattern and prints their ids; 1 when none shows in time. A search
# that meets a window destroyed under it (a program's start makes and drops
# windows) dies of an X error: it is searched again.
shown_windows() {
    local left end=$((SECONDS + $1))
    while :; do
        left=$((end - SECONDS))
        [ $left -gt 0 ] || return 1
        timeout $left xdotool search --sync --onlyvisible --name "$2" 2>/dev/null && return
        sleep 0.05
    done
}

# rom_window ROM: waits for a shown window titled exactly as the player
# titles the ROM's (its header's title without the blanks that pad it) and
# prints its id, the last one when there are more; 1 when none shows within
# 60 seconds (a loaded machine starts a player slowly).
rom_window() {
    local title wid
    title=$(head -c $((0x7FD5)) "$1" | tail -c 21 | sed 's/ *$//')
    wid=$(shown_windows 60 "^$title\$") || return 1
    echo "${wid##*$'\n'}"
}

# window_png WID FILE: the window's picture as an 8-bit RGB PNG, unfiltered
# (quick to read back); 1 on failure.
window_png() {
    xwd -silent -id "$1" >"$2.xwd" && convert "$2.xwd" -depth 8 -quality 10 "PNG24:$2"
}

# x11_ready: 1, after saying so, without an X display; otherwise leaves SDL
# its x11 drivers for video and the dummy one for sound (the virtual
# display has no sound card).
x11_ready() {
    [ -n "${DISPLAY:-}" ] || { echo "no X display (run under xvfb-run)"; return 1; }
    unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
    export SDL_AUDIODRIVER=dummy
}
