# Cross build for Windows x86-64 with Debian's MinGW-w64 (the posix thread
# model, g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The programs are linked statically, so they need no MinGW DLL beside them,
# and the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW}-windres)

# Libraries and headers of the target only; programs (ca65, python3) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs the Windows programs under wine, through a script that turns
# off address-space randomisation for it.
set(OSTREL_WINE /usr/lib/wine/wine64)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine64.sh)
