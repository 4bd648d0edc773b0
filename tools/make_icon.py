#!/usr/bin/env python3
"""Draws the program's icon, a dark-blue rounded square with a light-blue gem,
and writes it as a Windows icon file with 32-bit images of 16, 24, 32, 48, 64
and 256 pixels (the largest stored as PNG, the others as bitmaps).

Usage: make_icon.py OUT.ico [PREVIEW.png]
       make_icon.py --header OUT.h   (the player's window icon, runtime/play_icon.h)
"""
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 256]
SAMPLES = 4  # per axis, for smooth edges

# The gem, in the unit square: its outline points and its facets with colours.
T1, T2 = (0.34, 0.29), (0.66, 0.29)
G0, G1, G2, G3 = (0.19, 0.44), (0.40, 0.44), (0.60, 0.44), (0.81, 0.44)
P = (0.50, 0.80)
FACETS = [
    ([G0, T1, G1], (0x7C, 0xC8, 0xF5)),
    ([T1, T2, G2, G1], (0xCF, 0xEE, 0xFF)),
    ([T2, G3, G2], (0x5A, 0xB0, 0xEA)),
    ([G0, G1, P], (0x3D, 0x93, 0xDD)),
    ([G1, G2, P], (0x73, 0xC3, 0xF3)),
    ([G2, G3, P], (0x2A, 0x78, 0xC4)),
]
TOP, BOTTOM = (0x16, 0x34, 0x72), (0x0A, 0x1A, 0x40)
RADIUS = 0.22
MARGIN = 0.03


def inside_polygon(pts, x, y):
    inside = False
    n = len(pts)
    for i in range(n):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def inside_rounded_square(x, y):
    lo, hi = MARGIN, 1 - MARGIN
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def sample(x, y):
    """The colour at a point of the unit square, or None outside the icon."""
    if not inside_rounded_square(x, y):
        return None
    for pts, colour in FACETS:
        if inside_polygon(pts, x, y):
            return colour
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))


def render(size):
    """Rows from the top of (r, g, b, a) pixels."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                row.append(tuple(round(v / hits) for v in acc) + (round(255 * hits / SAMPLES ** 2),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(rows):
    size = len(rows)
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(v for r, g, b, a in row for v in (b, g, r, a)) for row in reversed(rows))
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def header(path):
    """The 64-pixel image as the C header the player carries: 0xAARRGGBB words, rows from the top."""
    rows = render(64)
    words = [a << 24 | r << 16 | g << 8 | b for row in rows for r, g, b, a in row]
    lines = ["    " + ", ".join("0x%08Xu" % w for w in words[i:i + 8]) + "," for i in range(0, len(words), 8)]
    text = ("/* play_icon.h: the default window icon, included by snes_play.c: a dark-blue\n"
            "   square with rounded, soft corners and a light-blue gem, 64 x 64 pixels\n"
            "   0xAARRGGBB, rows from the top. Written by tools/make_icon.py --header. */\n"
            "#ifndef PLAY_ICON_H\n#define PLAY_ICON_H\n\n#define PLAY_ICON_SIZE 64\n\n"
            "static const unsigned play_icon[PLAY_ICON_SIZE * PLAY_ICON_SIZE] = {\n"
            + "\n".join(lines) + "\n};\n\n#endif\n")
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--header":
        header(sys.argv[2])
        return
    images = []
    preview = None
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size >= 256 else bitmap(rows)))
        if size == 256:
            preview = png(rows)
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as f:
            f.write(preview)


if __name__ == "__main__":
    main()
