#!/bin/sh
# Starts wine64 with the address space laid out without randomisation where
# the system allows it. Debian's wine has no preloader to reserve its fixed
# addresses, and a randomly placed heap now and then takes the page of the
# shared user data: that start fails with exit 1 and no output before the
# program runs.
wine=/usr/lib/wine/wine64
if setarch -R true 2>/dev/null; then
    exec setarch -R "$wine" "$@"
fi
exec "$wine" "$@"
