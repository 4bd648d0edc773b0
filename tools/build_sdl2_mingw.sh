#!/usr/bin/env bash
# Builds SDL2 for Windows x86-64 with Debian's MinGW-w64 from Debian's own
# source package (the version the Linux build uses), once: the player's
# Windows tests compile against it and run it under wine.
#   build_sdl2_mingw.sh <folder>
# Leaves <folder>/prefix with bin/SDL2.dll, bin/sdl2-config, include and
# lib, and the sources in <folder>/source (their include folder, the one
# SDL2's development package for Visual Studio has, in
# <folder>/source/libsdl2-*/include); a folder that has them already is
# left as it is. The prefix and that include folder are kept in the user's
# cache (build_cache.sh) and copied from there while nothing that decides
# their bytes has changed. Needs a deb-src entry for Debian's main archive
# (scripts/setup adds one) and dpkg-dev.
set -euo pipefail
dir=$1
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$dir/prefix
# shellcheck source=debian_source.sh
. "$root/tools/debian_source.sh"
# shellcheck source=build_cache.sh
. "$root/tools/build_cache.sh"
if [ -f "$prefix/bin/SDL2.dll" ] && [ -x "$prefix/bin/sdl2-config" ]; then
    echo "SDL2 for MinGW is there: $prefix"
    exit 0
fi
cache_key sdl2-mingw libsdl2 "$root/tools/build_sdl2_mingw.sh" "$root/tools/debian_source.sh" \
    "$root/cmake/mingw-w64-x86_64.cmake" -- \
    x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres cmake ninja
if cache_get "$dir"; then
    echo "SDL2 for MinGW from the cache ($cache_entry): $prefix"
    exit 0
fi
debian_source libsdl2 "$dir"
# Without what the player's tests never reach (Direct3D, Vulkan, OpenGL
# ES, haptics, sensors, power, HIDAPI's controllers), a third less to
# compile; video, audio and the joystick API stay.
cmake -S "$src" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_HIDAPI=OFF -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_HAPTIC=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_DIRECTX=OFF \
    >"$dir/configure.log" 2>&1 || { tail -n 30 "$dir/configure.log" >&2; exit 1; }
cmake --build "$dir/build" -j 4 >"$dir/build.log" 2>&1 || { tail -n 30 "$dir/build.log" >&2; exit 1; }
cmake --install "$dir/build" >"$dir/install.log" 2>&1 || { tail -n 30 "$dir/install.log" >&2; exit 1; }
echo "SDL2 for MinGW built: $prefix"
cache_put "$dir" prefix "source/$(basename "$src")/include"
