#!/usr/bin/env python3
"""Compares what a program of the Windows build left in its record folder
with what the same program of the Linux build left in its own.

usage: same_records.py <linux record> <windows record>

Both folders must hold the same files. Those named stdout and stderr are the
runtime's console text, which its C library writes in text mode: each line
that ends in "\\n" on Linux ends in "\\r\\n" on Windows, and nothing else may
differ. Every other file (exit codes, memory dumps, pictures) must be the
same byte for byte. When neither folder exists (the programs ran on data
that is absent here and skipped), the comparison is skipped too: exit 77."""

import os
import sys

TEXT = ("stdout", "stderr")


def files(top):
    """The relative paths of the files under top, sorted."""
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), top))
    return sorted(found)


def first_difference(a, b):
    n = min(len(a), len(b))
    return next((i for i in range(n) if a[i] != b[i]), n)


def compare(path, linux, windows):
    """None when the two files agree, else why not."""
    want = linux.replace(b"\n", b"\r\n") if os.path.basename(path) in TEXT else linux
    if windows == want:
        return None
    at = first_difference(want, windows)
    return (f"differs from byte {at} on ({len(want)} bytes expected, {len(windows)} written)\n"
            f"  expected: {want[max(0, at - 40):at + 40]!r}\n"
            f"  windows:  {windows[max(0, at - 40):at + 40]!r}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    linux, windows = sys.argv[1], sys.argv[2]
    if not os.path.isdir(linux) and not os.path.isdir(windows):
        print(f"skipped: neither {linux} nor {windows} exists")
        return 77
    if not os.path.isdir(linux):
        print(f"FAIL no Linux record at {linux}: the Linux suite that makes it has not run")
        return 1
    lfiles, wfiles = files(linux), files(windows)
    if not lfiles:
        print(f"FAIL the Linux record {linux} is empty")
        return 1
    fails = 0
    for path in sorted(set(lfiles) ^ set(wfiles)):
        print(f"FAIL {path}: only in the {'Linux' if path in lfiles else 'Windows'} record")
        fails += 1
    both = sorted(set(lfiles) & set(wfiles))
    for path in both:
        with open(os.path.join(linux, path), "rb") as f:
            lbytes = f.read()
        with open(os.path.join(windows, path), "rb") as f:
            wbytes = f.read()
        why = compare(path, lbytes, wbytes)
        if why:
            print(f"FAIL {path}: {why}")
            fails += 1
    print(f"{len(both)} files compared, {fails} differ")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
