#!/usr/bin/env python3
"""Writes background.png: the fine grain laid over the whole editor.

Sparse light and dark specks with low alpha on a transparent ground, seamless when tiled (every
speck wraps round the edges). Deterministic, so the file only changes when this script does.
Run: python3 make_texture.py background.png
"""
import random
import struct
import sys
import zlib

SIZE = 192


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(path):
    rng = random.Random(20261214)
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            r = rng.random()
            if r < 0.22:
                pixels[y][x] = (0, 0, 0, rng.randint(6, 16))          # dark grain
            elif r < 0.30:
                pixels[y][x] = (255, 255, 255, rng.randint(3, 9))     # light grain
    # A few soft blotches, two pixels wide, so the grain does not read as pure noise.
    for _ in range(90):
        cx, cy = rng.randrange(SIZE), rng.randrange(SIZE)
        shade = rng.choice((0, 255))
        for dy in (0, 1):
            for dx in (0, 1):
                pixels[(cy + dy) % SIZE][(cx + dx) % SIZE] = (shade, shade, shade, rng.randint(8, 14))
    rows = [[c for p in row for c in p] for row in pixels]
    with open(path, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "background.png")
