#!/usr/bin/env python3
"""Checks the pictures that ppu_test wrote with the runtime's PNG writer.

usage: png_check.py <dir> [pngcheck]

Each png-WxH.png of the four sizes must be a PNG of one IDAT chunk whose
zlib stream is made of stored blocks of at most 65535 bytes, with correct
chunk CRCs and Adler-32, and whose rows Python's zlib decodes to the
pattern ppu_test drew; pngcheck, when given, must accept it."""

import struct
import subprocess
import sys
import zlib

SIZES = [(1, 1), (256, 224), (448, 224), (4096, 1)]


def pattern(w, h):
    """The image data: each row a filter byte 0 and the RGB of ppu_test."""
    out = bytearray()
    for y in range(h):
        out.append(0)
        for x in range(w):
            out += bytes((x & 255, y & 255, (x * 7 + y * 13 + (x >> 8)) & 255))
    return bytes(out)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("bad signature")
    at = 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        (crc,) = struct.unpack(">I", data[at + 8 + n:at + 12 + n])
        if crc != zlib.crc32(kind + body):
            raise ValueError(f"bad CRC of {kind!r}")
        yield kind, body
        at += 12 + n


def stored_blocks(stream):
    """The lengths of the stored deflate blocks after the zlib header."""
    at, lengths = 2, []
    while True:
        final = stream[at]
        if final not in (0, 1):
            raise ValueError(f"block header {final:#x} is not a stored block")
        n, nn = struct.unpack("<HH", stream[at + 1:at + 5])
        if n ^ nn != 0xFFFF:
            raise ValueError("block length and its complement disagree")
        lengths.append(n)
        at += 5 + n
        if final:
            return lengths, stream[at:]


def check(path, w, h):
    with open(path, "rb") as f:
        data = f.read()
    got = list(chunks(data))
    kinds = [k for k, _ in got]
    if kinds != [b"IHDR", b"IDAT", b"IEND"]:
        raise ValueError(f"chunks {kinds}")
    if got[0][1] != struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0):
        raise ValueError(f"IHDR {got[0][1].hex()}")
    if got[2][1]:
        raise ValueError("IEND has data")
    stream = got[1][1]
    if stream[:2] != b"\x78\x01":
        raise ValueError(f"zlib header {stream[:2].hex()}")
    want = pattern(w, h)
    lengths, rest = stored_blocks(stream)
    full = [65535] * (len(want) // 65535)
    if lengths != full + ([len(want) % 65535] if len(want) % 65535 else []):
        raise ValueError(f"stored blocks {lengths}")
    if (w, h) == (256, 224) and lengths != [65535, 65535, 41186]:
        raise ValueError(f"stored blocks {lengths}")
    if rest != struct.pack(">I", zlib.adler32(want)):
        raise ValueError("Adler-32")
    if zlib.decompress(stream) != want:
        raise ValueError("the rows differ from the pattern")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    fails = 0
    for w, h in SIZES:
        path = f"{folder}/png-{w}x{h}.png"
        try:
            check(path, w, h)
            if len(sys.argv) == 3:
                run = subprocess.run([sys.argv[2], "-q", path], capture_output=True, text=True)
                if run.returncode != 0:
                    raise ValueError(f"pngcheck: {run.stdout}{run.stderr}".strip())
        except (OSError, ValueError, zlib.error, struct.error, IndexError) as e:
            print(f"FAIL {path}: {e}")
            fails += 1
    print(f"{fails} failures" if fails else "all pictures passed")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
