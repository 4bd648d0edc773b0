#!/usr/bin/env bash
# The cache of the tools' builds for the Windows tests (tools/build_cache.sh):
# an entry stored whole comes back as it was; one changed, cut short or left
# half-made by a run that stopped is never used, and a damaged one is
# removed so that the next build can store it again.
# Usage: build_cache_test.sh WORK_DIR
set -u
work=$1
rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
# shellcheck source=../tools/build_cache.sh
. "$(dirname "$0")/../tools/build_cache.sh"
fails=0
fail() {
    echo "FAIL $*"
    fails=$((fails + 1))
}

# A build's result: files in folders, one link, and what is not kept.
made=$work/made
mkdir -p "$made/prefix/bin" "$made/source/pkg/include" "$made/build"
printf 'dll' >"$made/prefix/bin/a.dll"
printf 'header' >"$made/source/pkg/include/a.h"
ln -s a.dll "$made/prefix/bin/b.dll"
printf 'object' >"$made/build/a.o"
store() {
    rm -rf "$cache_entry"
    cache_put "$made" prefix source/pkg/include >/dev/null
}

cache_entry=$work/cache/thing/key
store
rm -rf "$work/got"
if cache_get "$work/got" 2>/dev/null; then
    [ "$(cat "$work/got/prefix/bin/a.dll" 2>/dev/null)" = dll ] || fail "whole entry: a file differs"
    [ "$(readlink "$work/got/prefix/bin/b.dll")" = a.dll ] || fail "whole entry: the link differs"
    [ ! -e "$work/got/build" ] || fail "whole entry: what was not stored came along"
    [ ! -e "$work/got/MANIFEST" ] || fail "whole entry: its digests were left in the copy"
else
    fail "whole entry: not taken"
fi

# Each row: what spoils the entry.
damages=(
    "changed file|printf 'DLL' >\"\$cache_entry/prefix/bin/a.dll\""
    "file cut short|: >\"\$cache_entry/source/pkg/include/a.h\""
    "file missing|rm \"\$cache_entry/prefix/bin/a.dll\""
    "file added|printf 'x' >\"\$cache_entry/prefix/bin/c.dll\""
    "link retargeted|ln -sfn ../../source \"\$cache_entry/prefix/bin/b.dll\""
    "digests changed|echo 'link ./x -> y' >>\"\$cache_entry/MANIFEST\""
    "digests not sealed|rm \"\$cache_entry/MANIFEST.sha256\""
)
for row in "${damages[@]}"; do
    what=${row%%|*}
    store
    eval "${row#*|}"
    rm -rf "$work/got"
    if cache_get "$work/got" 2>/dev/null; then
        fail "$what: the entry was used"
    else
        [ ! -e "$cache_entry" ] || fail "$what: the damaged entry was kept"
        [ ! -e "$work/got" ] || fail "$what: a copy was left"
    fi
done

# A run that stopped while storing leaves only its own part folder, which is
# never taken for the entry.
rm -rf "$cache_entry"
mkdir -p "$cache_entry.part.1/prefix"
cache_get "$work/got" 2>/dev/null && fail "half-made entry: used"

# Two runs storing the same entry: the first one's stays, nothing is left over.
store
printf 'other' >"$made/prefix/bin/a.dll"
cache_put "$made" prefix source/pkg/include >/dev/null
rm -rf "$work/got"
cache_get "$work/got" 2>/dev/null && [ "$(cat "$work/got/prefix/bin/a.dll")" = dll ] ||
    fail "second store: the first entry was not kept whole"
[ -z "$(ls -d "$cache_entry".part.* 2>/dev/null | grep -v '\.part\.1$')" ] || fail "second store: a part folder was left"

# No cache without an absolute folder for it ($XDG_CACHE_HOME relative and
# no $HOME): nothing is taken or stored.
(
    XDG_CACHE_HOME=relative HOME='' cache_key thing libsdl2 "$0" -- true
    [ -z "$cache_entry" ] || echo "no cache folder: entry $cache_entry"
) | grep . && fail "no cache folder: a cache was used"

[ $fails = 0 ] && echo "the cache keeps whole entries only"
[ $fails = 0 ]
