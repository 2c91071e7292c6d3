#!/usr/bin/env python3
"""Draws the panel's two embedded images (window/tray icon and banner) and
the same icon at the larger sizes the desktop's icon theme asks for.

Plain Python with zlib only, so the artwork can be redrawn anywhere:
    python3 scripts/make-images.py app/images packaging/icons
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


ICON_SIZES = (48, 64, 128, 256)


def icon_sample(u, v):
    """Colour (r, g, b, a) of the artwork at (u, v) on its 32-unit grid."""
    # rounded square body; the thresholds lie between the integer distances
    # so that whole-pixel samples draw the 32-pixel icon cell for cell
    cx, cy = min(u, 31 - u), min(v, 31 - v)
    if cx < 4 and cy < 4 and (4 - cx) ** 2 + (4 - cy) ** 2 > 17.5:
        return 0, 0, 0, 0
    r, g, b = 30, 40 + v * 2, 70 + v * 3
    # three outlets as green dots across the middle
    for ox in (8, 16, 24):
        if (u - ox) ** 2 + (v - 16) ** 2 <= 9.5:
            r, g, b = 40, 220, 90
    # a power bar under them
    if 23.5 <= v <= 26.5 and 5.5 <= u <= 25.5:
        r, g, b = 230, 230, 235
    return r, g, b, 255


def icon(size=32):
    # 32 pixels is the drawn size, one sample per pixel; larger sizes average
    # 4x4 samples per pixel for smooth edges.
    n = 1 if size <= 32 else 4
    scale = 32 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for j in range(n):
                for i in range(n):
                    u = (x + (i + 0.5) / n) * scale - 0.5
                    v = (y + (j + 0.5) / n) * scale - 0.5
                    r, g, b, a = icon_sample(u, v)
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
            if acc[3] == 0:
                row += [0, 0, 0, 0]
            else:
                row += [round(c / acc[3]) for c in acc[:3]] + [round(acc[3] / (n * n))]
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
    icons = sys.argv[2] if len(sys.argv) > 2 else "packaging/icons"
    png(f"{out}/ondrixico.png", 32, 32, icon(), True)
    png(f"{out}/ondrixbanner.png", 320, 58, banner(), False)
    for size in ICON_SIZES:
        png(f"{icons}/ondrix-{size}.png", size, size, icon(size), True)


if __name__ == "__main__":
    main()
