#!/usr/bin/env python3
"""Draws KANDEL's icon (DFICON) and its two splash pictures (VSPLASH for VGA
and larger screens, ESPLASH for EGA-sized ones) as 16-colour Windows files.

The outputs are committed; run this again only to change the pictures:
    scripts/gen_desktop_art.py resources/
"""
import math
import struct
import sys

# The 16 colours of the standard VGA palette, in palette order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]

# A 5x7 face for the letters the pictures write.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "a": [".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"],
    "n": [".....", ".....", "X.XX.", "XX..X", "X...X", "X...X", "X...X"],
    "d": ["....X", "....X", ".XX.X", "X..XX", "X...X", "X...X", ".XXXX"],
    "e": [".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX."],
    "l": [".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "w": [".....", ".....", "X...X", "X...X", "X.X.X", "X.X.X", ".X.X."],
    "i": ["..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."],
    "c": [".....", ".....", ".XXX.", "X....", "X....", "X...X", ".XXX."],
    "k": ["X....", "X....", "X..X.", "X.X..", "XX...", "X.X..", "X..X."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


class Canvas:
    def __init__(self, w, h, rgb=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(rgb) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, rgb, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            a = min(a, 1.0)
            p = self.px[y][x]
            for i in range(3):
                p[i] = p[i] * (1 - a) + rgb[i] * a

    def vgradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            for x in range(self.w):
                self.px[y][x] = list(c)

    def rect(self, x0, y0, x1, y1, rgb, a=1.0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, rgb, a)

    def flame(self, cx, base, height, width, rgb, a=1.0):
        # A teardrop: round at the bottom, pointed at the top.
        for y in range(int(base - height), int(base) + 1):
            t = (base - y) / height  # 0 at the base, 1 at the tip
            half = width / 2 * (math.sin(math.pi * min(1.0, t * 1.6)) if t < 0.31 else (1 - t) / 0.69)
            half = max(half, 0)
            for x in range(int(cx - half), int(cx + half) + 1):
                self.blend(x, y, rgb, a)

    def text(self, s, x, y, scale, rgb, shadow=None):
        for pass_rgb, dx in ((shadow, max(1, scale // 2)), (rgb, 0)):
            if pass_rgb is None:
                continue
            cx = x + dx
            for ch in s:
                g = GLYPHS[ch]
                for gy, row in enumerate(g):
                    for gx, bit in enumerate(row):
                        if bit == "X":
                            self.rect(cx + gx * scale, y + dx + gy * scale,
                                      cx + (gx + 1) * scale, y + dx + (gy + 1) * scale, pass_rgb)
                cx += 6 * scale

    def frame(self, rgb_light, rgb_dark):
        for x in range(self.w):
            self.px[0][x] = list(rgb_light)
            self.px[self.h - 1][x] = list(rgb_dark)
        for y in range(self.h):
            self.px[y][0] = list(rgb_light)
            self.px[y][self.w - 1] = list(rgb_dark)

    def quantize(self):
        """Palette indices, ordered-dithered between the two nearest colours."""
        out = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                p = self.px[y][x]
                ranked = sorted(range(16), key=lambda i: sum((p[k] - PALETTE[i][k]) ** 2 for k in range(3)))
                a, b = ranked[0], ranked[1]
                da = math.dist(p, PALETTE[a])
                db = math.dist(p, PALETTE[b])
                t = da / (da + db) if da + db else 0
                threshold = (BAYER4[y % 4][x % 4] + 0.5) / 16
                row.append(b if t > threshold else a)
            out.append(row)
        return out


def pack4(indices, w):
    """One 4-bit DIB row, padded to 4 bytes."""
    row = bytearray()
    for x in range(0, w, 2):
        hi = indices[x]
        lo = indices[x + 1] if x + 1 < w else 0
        row.append(hi << 4 | lo)
    while len(row) % 4:
        row.append(0)
    return bytes(row)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def dib(indices, w, h, mask=None):
    """BITMAPINFOHEADER + palette + bottom-up pixels (+ the AND mask of an icon)."""
    height = h * 2 if mask is not None else h
    rows = b"".join(pack4(indices[y], w) for y in range(h - 1, -1, -1))
    header = struct.pack("<IiiHHIIiiII", 40, w, height, 1, 4, 0, len(rows), 0, 0, 16, 0)
    data = header + palette_bytes() + rows
    if mask is not None:
        stride = ((w + 31) // 32) * 4
        for y in range(h - 1, -1, -1):
            bits = bytearray(stride)
            for x in range(w):
                if mask[y][x]:
                    bits[x // 8] |= 0x80 >> (x % 8)
            data += bytes(bits)
    return data


def write_bmp(path, canvas):
    body = dib(canvas.quantize(), canvas.w, canvas.h)
    off = 14 + 40 + 64
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, off) + body)


def splash(w, h, scale):
    c = Canvas(w, h)
    band = h - max(64, h // 3)  # the lower band carries the program's own lines
    c.vgradient((0, 0, 96), (0, 64, 112), 0, band)
    c.vgradient((96, 112, 144), (160, 168, 184), band, h)
    c.rect(0, band, w, band + 2, (255, 255, 160))
    # The candle at the left, its flame lighting the sky.
    cw = max(12, w // 18)
    cx = w // 7
    top = band - (band * 2) // 5
    # A few stars in the evening sky.
    seed = 7
    for _ in range(w * band // 900):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        sx, sy = seed % w, (seed >> 12) % max(1, band - 8)
        if abs(sx - cx) > cw * 2:
            c.rect(sx, sy, sx + 1, sy + 1, (255, 255, 255) if seed & 0x100 else (192, 192, 192))
    c.rect(cx - cw // 2, top, cx + cw // 2, band, (240, 232, 200))
    c.rect(cx + cw // 6, top, cx + cw // 2, band, (192, 176, 128))
    c.rect(cx - cw // 2, top, cx + cw // 2, top + 2, (255, 255, 255))
    c.rect(cx, top - 4, cx + 1, top, (32, 32, 32))
    fh = band // 4
    c.flame(cx + 0.5, top - 3, fh, cw * 0.9, (255, 96, 0))
    c.flame(cx + 0.5, top - 3, fh * 0.75, cw * 0.55, (255, 255, 0))
    c.flame(cx + 0.5, top - 3, fh * 0.4, cw * 0.25, (255, 255, 255))
    # The name, right of the candle.
    name = "Kandelwick"
    tw = len(name) * 6 * scale
    tx = max(cx + cw * 2, (w - tw) // 2 + cw)
    ty = band // 2 - (7 * scale) // 2
    c.text(name, tx, ty, scale, (255, 255, 0), shadow=(0, 0, 0))
    c.rect(tx, ty + 8 * scale + 2, tx + tw - scale, ty + 8 * scale + 4, (0, 255, 255))
    c.frame((255, 255, 255), (64, 64, 64))
    return c


def icon(size):
    c = Canvas(size, size, (0, 0, 0))
    mask = [[1] * size for _ in range(size)]  # 1 = transparent
    s = size / 32

    def solid(x0, y0, x1, y1, rgb):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                c.px[y][x] = list(rgb)
                mask[y][x] = 0

    # A form sheet behind the candle.
    solid(9, 4, 30, 30, (255, 255, 255))
    solid(9, 4, 30, 8, (0, 0, 128))
    for row in (12, 17, 22):
        solid(17, row, 28, row + 2, (128, 128, 128))
    # The candle and its flame.
    solid(3, 16, 12, 31, (255, 255, 0))
    solid(9, 16, 12, 31, (128, 128, 0))
    solid(7, 13, 8, 16, (0, 0, 0))
    for y in range(int(3 * s), int(13 * s)):
        t = (13 * s - y) / (10 * s)
        half = (3.2 * s) * (math.sin(math.pi * min(1.0, t * 1.6)) if t < 0.31 else (1 - t) / 0.69)
        for x in range(int(7.5 * s - half), int(7.5 * s + half) + 1):
            if 0 <= x < size:
                inner = abs(x - 7.5 * s) < half * 0.45 and t < 0.6
                c.px[y][x] = list((255, 255, 255) if inner else (255, 0, 0))
                mask[y][x] = 0
    return c, mask


def write_ico(path, sizes):
    images = []
    for size in sizes:
        c, mask = icon(size)
        images.append((size, dib(c.quantize(), size, size, mask)))
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(head + entries + b"".join(d for _, d in images))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources"
    write_bmp(f"{out}/vsplash.bmp", splash(432, 256, 5))
    write_bmp(f"{out}/esplash.bmp", splash(360, 168, 4))
    write_ico(f"{out}/dficon.ico", [32, 16])


if __name__ == "__main__":
    main()
