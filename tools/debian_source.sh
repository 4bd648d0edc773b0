# Sourced by the tools that build a Debian source package for MinGW:
#   debian_source PACKAGE FOLDER
# empties FOLDER, unpacks the package's source into FOLDER/source with
# apt-get (which needs a deb-src entry for Debian's main archive, as
# scripts/setup adds, and dpkg-dev) and sets src to the absolute path of
# the source folder; on failure it prints apt-get's log and exits.
debian_source() {
    local package=$1 dir=$2 found
    rm -rf "$dir" && mkdir -p "$dir/source"
    (cd "$dir/source" && apt-get source -qq "$package" >"$dir/source.log" 2>&1) || {
        cat "$dir/source.log" >&2
        exit 1
    }
    found=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    [ -n "$found" ] || { echo "apt-get source $package gave no source folder" >&2; exit 1; }
    src=$(cd "$found" && pwd)
}
