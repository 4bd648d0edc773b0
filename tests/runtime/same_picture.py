#!/usr/bin/env python3
"""Compares two PNG pictures pixel by pixel: a picture a run wrote and the
one reviewed by eye, or the accurate emulator's, kept beside the tests.

usage: same_picture.py [--below] <expected.png> <actual.png>

Reads 8-bit RGB pictures with any row filter. Exits 0 when both have the
same size and pixels; otherwise prints the first difference and exits 1.
With --below the actual picture shows the expected one a row lower: its
row y + 1 must be the expected row y, and its row 0 is not looked at (the
runtime draws background line y and a sprite's first line on row y + 1
where the console shows them a row higher)."""

import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read(path):
    """(width, height, rows of RGB bytes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype != 2:
                raise ValueError(f"{path}: not 8-bit RGB")
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, stride, rows = zlib.decompress(idat), w * 3, []
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride if f else 0):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[f]) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def main():
    args = sys.argv[1:]
    below = 1 if args[:1] == ["--below"] else 0
    args = args[below:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (ew, eh, want), (aw, ah, got) = read(args[0]), read(args[1])
    except (OSError, ValueError, zlib.error) as e:
        print(e)
        return 1
    if (ew, eh) != (aw, ah):
        print(f"{args[1]} is {aw}x{ah}, expected {ew}x{eh}")
        return 1
    for y in range(eh - below):
        if want[y] != got[y + below]:
            x = next(i for i in range(ew) if want[y][i * 3:i * 3 + 3] != got[y + below][i * 3:i * 3 + 3])
            print(f"{args[1]}: pixel ({x}, {y + below}) is {got[y + below][x * 3:x * 3 + 3].hex()}, "
                  f"expected {want[y][x * 3:x * 3 + 3].hex()}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
