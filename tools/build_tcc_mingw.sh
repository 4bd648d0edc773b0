#!/usr/bin/env bash
# Builds TinyCC for Windows x86-64 with Debian's MinGW-w64 from Debian's own
# source package, laid out as TinyCC's Windows archive lays it out (a top
# folder tcc with tcc.exe, libtcc.dll, include, lib, libtcc, doc and
# examples), and packs it as that archive, once: the port's offer of TinyCC
# is tested with it under wine. Its runtime library (lib/libtcc1-64.a) is
# compiled by a TinyCC for that target built for this machine, as the
# Windows build compiles it with the tcc.exe it has just made.
#   build_tcc_mingw.sh <folder>
# Leaves <folder>/tcc-0.9.27-win64-bin.zip and prints its SHA-256 and size;
# a folder that has it already is left as it is. The archive is kept in the
# user's cache (build_cache.sh) and copied from there while nothing that
# decides its bytes has changed. Needs a deb-src entry for Debian's main
# archive (scripts/setup adds one), dpkg-dev, gcc, MinGW-w64 and bsdtar.
set -euo pipefail
dir=$1
mingw=${MINGW_CC:-x86_64-w64-mingw32-gcc}
zip=$dir/tcc-0.9.27-win64-bin.zip
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian_source.sh
. "$here/debian_source.sh"
# shellcheck source=build_cache.sh
. "$here/build_cache.sh"

record() {
    echo "SHA-256: $(sha256sum "$zip" | cut -d' ' -f1)"
    echo "size: $(stat -c %s "$zip") bytes"
}

if [ -f "$zip" ]; then
    echo "TinyCC for Windows is there: $zip"
    record
    exit 0
fi
cache_key tcc-mingw tcc "$here/build_tcc_mingw.sh" "$here/debian_source.sh" -- "$mingw" gcc bsdtar
if cache_get "$dir"; then
    echo "TinyCC for Windows from the cache ($cache_entry): $zip"
    record
    exit 0
fi
debian_source tcc "$dir"

# What the Windows build script writes into config.h.
build=$dir/build
mkdir -p "$build"
cat >"$build/config.h" <<'EOF'
#define TCC_VERSION "0.9.27"
#ifdef TCC_TARGET_X86_64
#define TCC_LIBTCC1 "libtcc1-64.a"
#else
#define TCC_LIBTCC1 "libtcc1-32.a"
#endif
EOF
log=$dir/build.log
: >"$log"
step() {
    "$@" >>"$log" 2>&1 || { echo "failed: $*" >&2; tail -n 30 "$log" >&2; exit 1; }
}
target=(-DTCC_TARGET_PE -DTCC_TARGET_X86_64 -I "$build")

# The programs, as the Windows build script makes them with gcc.
tcc=$dir/stage/tcc
mkdir -p "$tcc"
step "$mingw" -Os -s -static -o "$tcc/libtcc.dll" -shared "$src/libtcc.c" "${target[@]}" -DLIBTCC_AS_DLL \
    -Wl,--out-implib,"$build/libtcc.dll.a"
step "$mingw" -Os -s -static -o "$tcc/tcc.exe" "$src/tcc.c" "$build/libtcc.dll.a" "${target[@]}" -DONE_SOURCE=0

# The same compiler for this machine, to compile the runtime library.
cross=$build/x86_64-win32-tcc
step gcc -O1 -o "$cross" "$src/tcc.c" "${target[@]}" -DONE_SOURCE=1 -lm -ldl
xtcc=("$cross" -B "$src/win32" -I "$src/include" -I "$build")
objects=()
for c in "$src/lib/libtcc1.c" "$src/win32/lib/"{crt1,crt1w,wincrt1,wincrt1w,dllcrt1,dllmain}.c \
    "$src/win32/lib/chkstk.S" "$src/lib/alloca86_64.S" "$src/lib/alloca86_64-bt.S"; do
    o=$build/$(basename "${c%.*}").o
    step "${xtcc[@]}" -c "$c" -o "$o"
    objects+=("$o")
done
mkdir -p "$tcc/lib"
step "$cross" -ar rcs "$tcc/lib/libtcc1-64.a" "${objects[@]}"
step "${xtcc[@]}" -c "$src/lib/bcheck.c" -o "$tcc/lib/bcheck.o" -g
for c in bt-exe bt-log bt-dll; do
    step "${xtcc[@]}" -c "$src/lib/$c.c" -o "$tcc/lib/$c.o"
done
cp "$src"/win32/lib/*.def "$tcc/lib/"

# The headers, the library's interface, the documents and examples.
cp -r "$src/win32/include" "$tcc/include"
cp "$src"/include/*.h "$src/tcclib.h" "$tcc/include/"
mkdir -p "$tcc/libtcc" "$tcc/doc" "$tcc/examples"
cp "$src/libtcc.h" "$tcc/libtcc/"
step "$cross" -impdef "$tcc/libtcc.dll" -o "$tcc/libtcc/libtcc.def"
cp "$src/win32/tcc-win32.txt" "$tcc/doc/"
cp "$src"/win32/examples/* "$src/tests/libtcc_test.c" "$tcc/examples/"

# One archive for one build: its entries in a fixed order with one date.
find "$dir/stage" -exec touch -h -d '2017-12-17 00:00:00 UTC' {} +
(cd "$dir/stage" && find tcc | LC_ALL=C sort >"$build/entries" &&
    bsdtar --format zip -cf "$zip.tmp" -n -T "$build/entries") >>"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; exit 1; }
mv "$zip.tmp" "$zip"
echo "TinyCC for Windows built: $zip"
record
cache_put "$dir" "$(basename "$zip")"
