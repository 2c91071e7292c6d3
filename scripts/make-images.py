#!/usr/bin/env python3
"""Draws the panel's two embedded images (window/tray icon and banner).

Plain Python with zlib only, so the artwork can be redrawn anywhere:
    python3 scripts/make-images.py app/images
"""
import struct
import sys
import zlib


def png(path, width, height, rows, alpha):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# 5x7 capitals for the banner word.
GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}


def icon():
    size = 32
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # rounded square body
            cx, cy = min(x, size - 1 - x), min(y, size - 1 - y)
            inside = not (cx < 4 and cy < 4 and (4 - cx) ** 2 + (4 - cy) ** 2 > 17)
            if not inside:
                row += [0, 0, 0, 0]
                continue
            r, g, b = 30, 40 + y * 2, 70 + y * 3
            # three outlets as green dots across the middle
            for ox in (8, 16, 24):
                if (x - ox) ** 2 + (y - 16) ** 2 <= 9:
                    r, g, b = 40, 220, 90
            # a power bar under them
            if 24 <= y <= 26 and 6 <= x <= 25:
                r, g, b = 230, 230, 235
            row += [r, g, b, 255]
        rows.append(row)
    return rows


def banner():
    w, h = 320, 58
    pixels = [[(12 + y // 2, 24 + y, 48 + y * 2) for x in range(w)] for y in range(h)]
    scale, x0, y0 = 5, 16, 11
    for i, ch in enumerate("ONDRIX"):
        for gy, line in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[y0 + gy * scale + dy][x0 + i * 6 * scale + gx * scale + dx] = (235, 240, 250)
    # three outlet lamps on the right, the middle one lit
    for n, lit in enumerate((True, False, True)):
        cx, cy = 236 + n * 26, 29
        for y in range(h):
            for x in range(w):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= 81:
                    pixels[y][x] = (40, 210, 90) if lit else (70, 80, 95)
                elif d <= 121:
                    pixels[y][x] = (200, 205, 215)
    return [[c for p in row for c in p] for row in pixels]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "app/images"
    png(f"{out}/ondrixico.png", 32, 32, icon(), True)
    png(f"{out}/ondrixbanner.png", 320, 58, banner(), False)


if __name__ == "__main__":
    main()
