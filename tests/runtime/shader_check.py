#!/usr/bin/env python3
"""Checks of the pictures that the player's CRT shader draws (PNG files,
8-bit RGB), each against the console's picture of the same frame (the
run's --screenshot, SMALL) or another shot. The shader runs on a GPU's
floats, so bytes may differ by one from an exact scaling.

usage: shader_check.py CHECK FILES...
  scaled SMALL BIG [CUT]
                       BIG is SMALL scaled by a whole factor, nearest (of
                       SMALL, CUT rows cut at the top and at the bottom)
  same A B [TOL]       the same size and pixels, each byte within TOL (1)
  curve FLAT CURVED    CURVED's four corner pixels black, its centre FLAT's
  mask SMALL BIG       where SMALL is white, BIG's screen column x keeps
                       channel x mod 3 alone, at full strength
  beam SMALL BIG       at 3x: the middle screen row of each picture line
                       brighter than the rows at its edges
  bloom SMALL WITH WITHOUT
                       at 3x: black pixels beside white ones brighter in
                       WITH than in WITHOUT
  black PIC            every pixel black

Exits 0 when the check holds; otherwise prints why and exits 1."""

import sys
import zlib

from same_picture import read


def pixel(pic, x, y):
    return pic[2][y][x * 3:x * 3 + 3]


def factor(small, big):
    f = big[0] // small[0]
    if f < 1 or big[0] != small[0] * f or big[1] != small[1] * f:
        raise ValueError(f"{big[0]}x{big[1]} is no whole multiple of {small[0]}x{small[1]}")
    return f


def close(a, b, tol=1):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def scaled(small, big, cut=0):
    small = (small[0], small[1] - 2 * cut, small[2][cut:small[1] - cut])
    f = factor(small, big)
    rows = [b"".join(row[x * 3:x * 3 + 3] * f for x in range(small[0])) for row in small[2]]
    for y in range(big[1]):
        if big[2][y] != rows[y // f] and not close(big[2][y], rows[y // f]):
            x = next(x for x in range(big[0]) if not close(pixel(big, x, y), pixel(small, x // f, y // f)))
            return f"pixel ({x}, {y}) is {pixel(big, x, y).hex()}, the picture's {pixel(small, x // f, y // f).hex()}"
    return None


def same(a, b, tol=1):
    if a[:2] != b[:2]:
        return f"{b[0]}x{b[1]}, expected {a[0]}x{a[1]}"
    for y in range(a[1]):
        if a[2][y] != b[2][y] and not close(a[2][y], b[2][y], tol):
            x = next(x for x in range(a[0]) if not close(pixel(a, x, y), pixel(b, x, y), tol))
            return f"pixel ({x}, {y}) is {pixel(b, x, y).hex()}, expected {pixel(a, x, y).hex()}"
    return None


def curve(flat, curved):
    w, h = curved[:2]
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        if pixel(curved, x, y) != b"\0\0\0":
            return f"corner ({x}, {y}) is {pixel(curved, x, y).hex()}"
    if not close(pixel(curved, w // 2, h // 2), pixel(flat, w // 2, h // 2)):
        return f"the centre is {pixel(curved, w // 2, h // 2).hex()}, without curve {pixel(flat, w // 2, h // 2).hex()}"
    return None


def mask(small, big):
    f, n = factor(small, big), 0
    for y in range(big[1]):
        for x in range(big[0]):
            if pixel(small, x // f, y // f) != b"\xff\xff\xff":
                continue
            n += 1
            want = bytes(255 if c == x % 3 else 0 for c in range(3))
            if not close(pixel(big, x, y), want):
                return f"pixel ({x}, {y}) of a white area is {pixel(big, x, y).hex()}, expected {want.hex()}"
    return None if n else "no white area"


def beam(small, big):
    if factor(small, big) != 3:
        return "not at 3x"
    n = 0
    for sy in range(small[1]):
        for sx in range(small[0]):
            if pixel(small, sx, sy) == b"\0\0\0":
                continue
            top, mid, bottom = (sum(pixel(big, 3 * sx + 1, 3 * sy + i)) for i in range(3))
            if not top < mid > bottom:
                return f"picture pixel ({sx}, {sy}): rows {top}, {mid}, {bottom}"
            n += 1
    return None if n else "nothing lit"


def bloom(small, with_, without):
    if factor(small, with_) != 3 or with_[:2] != without[:2]:
        return "not at 3x"
    n = 0
    for sy in range(1, small[1] - 1):
        for sx in range(1, small[0] - 1):
            if pixel(small, sx, sy) != b"\0\0\0":
                continue
            near = [pixel(small, sx + dx, sy + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if b"\xff\xff\xff" not in near:
                continue
            lit, dark = sum(pixel(with_, 3 * sx + 1, 3 * sy + 1)), sum(pixel(without, 3 * sx + 1, 3 * sy + 1))
            if lit <= dark:
                return f"picture pixel ({sx}, {sy}) beside white: {lit} with, {dark} without"
            n += 1
    return None if n else "no black pixel beside a white one"


def black(pic):
    for y in range(pic[1]):
        if pic[2][y].strip(b"\0"):
            x = next(x for x in range(pic[0]) if pixel(pic, x, y) != b"\0\0\0")
            return f"pixel ({x}, {y}) is {pixel(pic, x, y).hex()}"
    return None


CHECKS = {"scaled": (scaled, 2), "same": (same, 2), "curve": (curve, 2), "mask": (mask, 2), "beam": (beam, 2),
          "bloom": (bloom, 3), "black": (black, 1)}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    check, n = CHECKS[sys.argv[1]]
    args = sys.argv[2:]
    tol = []
    if check in (same, scaled) and len(args) == 3:
        tol = [int(args.pop())]
    if len(args) != n:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        why = check(*[read(a) for a in args], *tol)
    except (OSError, ValueError, zlib.error) as e:
        why = str(e)
    if why:
        print(f"{sys.argv[1]}: {why}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
