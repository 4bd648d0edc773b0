# Sourced by the tools that build, for the Windows tests, what changes only
# with their inputs (SDL2 and TinyCC for MinGW): each result is kept in the
# user's cache, $XDG_CACHE_HOME/ostrel-tests (else ~/.cache/ostrel-tests),
# under a key made of everything that decides its bytes, so that another
# build tree or a fresh clone copies it instead of building it again.
#   cache_key NAME PACKAGE FILE... -- COMMAND...
#       sets cache_entry to NAME's folder for the key of: the digests of
#       Debian's source package PACKAGE (as apt-get source would fetch it),
#       the texts of the FILEs (the build scripts), the versions of the
#       Debian packages that hold the compilers and tools, and what each
#       COMMAND prints with --version (and where it leads); cache_entry is
#       empty when there is no cache folder or no key.
#   cache_get FOLDER     copies the entry into FOLDER (which must not exist)
#                        when it is there, whole and unchanged; else fails
#                        and removes a damaged entry.
#   cache_put FOLDER PATH...  stores FOLDER's PATHs (relative) as the entry.
# An entry is made in a folder of its own and renamed into place once
# complete, with the digests of every file and link; one whose files differ
# from those digests is never used.

cache_entry=

# The digests of every file and the target of every link below a folder.
cache_manifest() {
    (cd "$1" && {
        find . -type f ! -path ./MANIFEST ! -path ./MANIFEST.sha256 -print0 | LC_ALL=C sort -z |
            xargs -0 -r sha256sum
        find . -type l -printf 'link %p -> %l\n' | LC_ALL=C sort
    })
}

cache_key() {
    local name=$1 package=$2 base source key tool
    shift 2
    cache_entry=
    if [[ ${XDG_CACHE_HOME:-} == /* ]]; then
        base=$XDG_CACHE_HOME
    elif [[ ${HOME:-} == /* ]]; then
        base=$HOME/.cache
    else
        return 0
    fi
    # The names, sizes and digests of the source package's files: without
    # them (no deb-src entry, no package lists) nothing is taken from the
    # cache.
    source=$(apt-get source --print-uris -qq "$package" 2>/dev/null | awk '{ print $2, $3, $4 }') &&
        [ -n "$source" ] || return 0
    key=$({
        echo "$name"
        echo "$source"
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            sha256sum <"$1" | cut -d' ' -f1
            shift
        done
        shift
        dpkg-query -W -f '${Package} ${Version}\n' cmake ninja-build dpkg-dev gcc 'gcc-[0-9]*' 'cpp-[0-9]*' \
            'gcc-mingw-w64*' 'g++-mingw-w64*' 'binutils-mingw-w64*' 'mingw-w64*' libarchive-tools libarchive13 \
            2>/dev/null
        for tool in "$@"; do
            echo "$tool: $(readlink -f "$(command -v "$tool")") $("$tool" --version 2>&1 | head -n 1)"
        done
    } | sha256sum | cut -d' ' -f1)
    cache_entry=$base/ostrel-tests/$name/$key
}

cache_get() {
    local dest=$1
    [ -n "$cache_entry" ] && [ -d "$cache_entry" ] && [ ! -L "$cache_entry" ] || return 1
    rm -rf "$dest"
    # A copy that fails (a full disk) leaves the entry alone; one that
    # differs from its digests is damaged.
    cp -a "$cache_entry" "$dest" 2>/dev/null || {
        rm -rf "$dest"
        return 1
    }
    if [ -f "$dest/MANIFEST" ] &&
        [ "$(sha256sum <"$dest/MANIFEST" | cut -d' ' -f1)" = "$(cat "$dest/MANIFEST.sha256" 2>/dev/null)" ] &&
        cache_manifest "$dest" | cmp -s - "$dest/MANIFEST"; then
        rm -f "$dest/MANIFEST" "$dest/MANIFEST.sha256"
        return 0
    fi
    echo "the cached build $cache_entry is damaged: it is removed and built again" >&2
    rm -rf "$dest" "$cache_entry"
    return 1
}

cache_put() {
    local src=$1 part
    shift
    [ -n "$cache_entry" ] || return 0
    mkdir -p "$(dirname "$cache_entry")" 2>/dev/null || return 0
    part=$cache_entry.part.$$
    rm -rf "$part"
    mkdir "$part" || return 0
    if (cd "$src" && cp -a --parents "$@" "$part/") && cache_manifest "$part" >"$part/MANIFEST" &&
        sha256sum <"$part/MANIFEST" | cut -d' ' -f1 >"$part/MANIFEST.sha256" &&
        mv -T "$part" "$cache_entry" 2>/dev/null; then
        echo "kept in the cache: $cache_entry"
    fi
    # Another run may have stored the same entry first.
    rm -rf "$part"
}
