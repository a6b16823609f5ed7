#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
"""Draws every picture of the About window and the eight sparkle frames.

Run from anywhere: python3 tools/make_pictures.py
Writes resources/sparks/SPARK_1.bmp .. SPARK_8.bmp and resources/about/*. Everything is drawn
here, pixel by pixel; the only outside help is ImageMagick's `convert`, which turns the drawn
banner into a JPEG. The outputs are committed, so building the program never runs this.
"""

import math
import os
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SPARKS_DIR = os.path.join(ROOT, "resources", "sparks")
ABOUT_DIR = os.path.join(ROOT, "resources", "about")

FACE = (236, 233, 216)  # the window's button-face colour (platform/desktop/Look.cpp)


# ---------------------------------------------------------------------------------------------
# File writers


def bmp_bytes(width, height, bpp, rows, palette=None):
    """rows: top-down list of rows; each row holds palette indexes (4/8 bpp) or RGB tuples."""
    row_bytes = ((width * bpp + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):  # BMP rows go bottom-up
        line = bytearray()
        if bpp == 4:
            for x in range(0, width, 2):
                hi = row[x]
                lo = row[x + 1] if x + 1 < width else 0
                line.append((hi << 4) | lo)
        elif bpp == 8:
            line.extend(row)
        elif bpp == 24:
            for r, g, b in row:
                line.extend((b, g, r))
        else:
            raise ValueError(bpp)
        line.extend(b"\0" * (row_bytes - len(line)))
        data.extend(line)
    colours = len(palette) if palette else 0
    table = bytearray()
    for r, g, b in palette or []:
        table.extend((b, g, r, 0))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(data), 2835, 2835,
                       colours, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + bytes(table) + bytes(data)


def png_bytes(width, height, rgba_rows):
    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)
        for px in row:
            raw.extend(px)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# Sparkle frames: 20 x 28, black and white only, the corner point at column 10, row 14.

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
GREY256 = [(i, i, i) for i in range(256)]

# Per frame: horizontal and vertical arm length, radius of the bright core, and whether the
# small diagonal rays show. The spark flares up to the third frame and fades to the eighth.
SPARK_SHAPES = [
    (2.0, 3.0, 0.0, False),
    (5.0, 8.0, 1.0, False),
    (9.0, 13.0, 1.8, True),
    (8.0, 11.5, 1.5, True),
    (6.5, 9.5, 1.2, False),
    (5.0, 7.0, 1.0, False),
    (3.0, 4.5, 0.0, False),
    (1.0, 1.5, 0.0, False),
]


def spark_pixels(shape):
    arm_x, arm_y, core, rays = shape
    cx, cy = 10, 14
    rows = []
    for y in range(28):
        row = []
        for x in range(20):
            dx, dy = abs(x - cx), abs(y - cy)
            # A four-pointed star with hollow sides (an astroid).
            lit = (dx / arm_x) ** 0.55 + (dy / arm_y) ** 0.55 <= 1.0 if (dx or dy) else True
            lit = lit or dx * dx + dy * dy <= core * core
            if rays and dx == dy and 2 <= dx <= arm_x * 0.6:
                lit = True
            row.append(1 if lit else 0)
        rows.append(row)
    return rows


def make_sparks():
    counts = []
    for n, shape in enumerate(SPARK_SHAPES, start=1):
        lit = spark_pixels(shape)
        counts.append(sum(map(sum, lit)))
        if n == 6:  # this one is kept at 8 bits per pixel
            rows = [[255 if v else 0 for v in row] for row in lit]
            data = bmp_bytes(20, 28, 8, rows, GREY256)
            assert len(data) == 14 + 1624
        else:
            rows = [[15 if v else 0 for v in row] for row in lit]
            data = bmp_bytes(20, 28, 4, rows, VGA16)
            assert len(data) == 14 + 440
        write(os.path.join(SPARKS_DIR, "SPARK_%d.bmp" % n), data)
    assert all(counts[i] < counts[i + 1] for i in range(2)), counts
    assert all(counts[i] > counts[i + 1] for i in range(2, 7)), counts
    return counts


# ---------------------------------------------------------------------------------------------
# A small anti-aliased canvas: coverage masks composited onto an RGB image.


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    def __init__(self, width, height, fill):
        self.w, self.h = width, height
        self.px = [[tuple(map(float, fill)) for _ in range(width)] for _ in range(height)]

    def paint(self, mask, colour, alpha=1.0):
        """colour: an RGB tuple or a function (x, y) -> RGB."""
        for y in range(self.h):
            mrow, prow = mask.cov[y], self.px[y]
            for x in range(self.w):
                a = mrow[x] * alpha
                if a > 0.0:
                    c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                    prow[x] = mix(prow[x], c, a)

    def rows(self):
        return [[tuple(int(round(max(0.0, min(255.0, v)))) for v in p) for p in row]
                for row in self.px]


class Mask:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.cov = [[0.0] * width for _ in range(height)]

    def _put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h and c > self.cov[y][x]:
            self.cov[y][x] = c

    def capsule(self, x0, y0, x1, y1, r):
        """A stroke with round ends; the coverage falls off over one pixel at the edge."""
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        for y in range(int(min(y0, y1) - r - 2), int(max(y0, y1) + r + 2)):
            for x in range(int(min(x0, x1) - r - 2), int(max(x0, x1) + r + 2)):
                px, py = x + 0.5, y + 0.5
                t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
                d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
                self._put(x, y, clamp01(r + 0.5 - d))

    def polyline(self, pts, r):
        if len(pts) == 1:
            self.capsule(pts[0][0], pts[0][1], pts[0][0], pts[0][1], r)
        for a, b in zip(pts, pts[1:]):
            self.capsule(a[0], a[1], b[0], b[1], r)

    def shape(self, inside, x0, y0, x1, y1, ss=4):
        """Fills the points where inside(x, y) holds, sampled ss x ss times per pixel."""
        for y in range(max(0, int(y0) - 1), min(self.h, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(x1) + 2)):
                hits = 0
                for sy in range(ss):
                    for sx in range(ss):
                        if inside(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss):
                            hits += 1
                self._put(x, y, hits / (ss * ss))

    def ellipse(self, cx, cy, rx, ry):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                   cx - rx, cy - ry, cx + rx, cy + ry)

    def round_rect(self, x0, y0, x1, y1, r):
        def inside(x, y):
            qx = max(x0 + r - x, 0.0, x - (x1 - r))
            qy = max(y0 + r - y, 0.0, y - (y1 - r))
            return x0 <= x <= x1 and y0 <= y <= y1 and qx * qx + qy * qy <= r * r

        self.shape(inside, x0, y0, x1, y1)

    def polygon(self, pts):
        def inside(x, y):
            c = False
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    c = not c
            return c

        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.shape(inside, min(xs), min(ys), max(xs), max(ys))

    def shifted(self, dx, dy):
        out = Mask(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                sx, sy = x - dx, y - dy
                if 0 <= sx < self.w and 0 <= sy < self.h:
                    out.cov[y][x] = self.cov[sy][sx]
        return out


# ---------------------------------------------------------------------------------------------
# A stroke font: glyphs as polylines in units of the cap height, y upwards from the baseline.

XH = 0.62  # x-height


def arc(cx, cy, rx, ry, a0, a1, steps=None):
    steps = steps or max(6, int(abs(a1 - a0) / 12))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def _bowl(x0=0.0):
    return arc(x0 + 0.27, XH / 2, 0.27, XH / 2, 0, 360, 36)


GLYPHS = {
    " ": (0.30, []),
    "!": (0.20, [[(0.05, 1.0), (0.05, 0.28)], [(0.05, 0.0)]]),
    "T": (0.62, [[(0.0, 1.0), (0.6, 1.0)], [(0.3, 1.0), (0.3, 0.0)]]),
    "V": (0.70, [[(0.0, 1.0), (0.33, 0.0), (0.66, 1.0)]]),
    "a": (0.62, [_bowl(), [(0.54, XH), (0.54, 0.0)]]),
    "à": (0.62, [_bowl(), [(0.54, XH), (0.54, 0.0)], [(0.16, XH + 0.3), (0.32, XH + 0.14)]]),
    "c": (0.56, [arc(0.27, XH / 2, 0.27, XH / 2, 45, 315)]),
    "d": (0.62, [_bowl(), [(0.54, 1.0), (0.54, 0.0)]]),
    "e": (0.60, [[(0.0, XH / 2), (0.54, XH / 2)] + arc(0.27, XH / 2, 0.27, XH / 2, 0, 320)[1:]]),
    "i": (0.20, [[(0.05, XH), (0.05, 0.0)], [(0.05, XH + 0.2)]]),
    "l": (0.20, [[(0.05, 1.0), (0.05, 0.0)]]),
    "o": (0.60, [_bowl()]),
    "p": (0.62, [_bowl(), [(0.0, XH), (0.0, -0.32)]]),
    "r": (0.40, [[(0.0, XH), (0.0, 0.0)], arc(0.34, 0.0, 0.34, XH, 180, 75, 10)]),
    "s": (0.52, [arc(0.22, XH * 0.75, 0.22, XH * 0.25, 20, 270, 14)
                 + arc(0.22, XH * 0.25, 0.22, XH * 0.25, 90, -160, 14)[1:]]),
    "t": (0.40, [[(0.1, 0.92), (0.1, 0.12)] + arc(0.28, 0.12, 0.18, 0.12, 180, 290, 6)[1:],
                 [(0.0, XH), (0.32, XH)]]),
    "u": (0.60, [[(0.0, XH), (0.0, XH * 0.4)] + arc(0.25, XH * 0.4, 0.25, XH * 0.4, 180, 360, 14)
                 [1:], [(0.5, XH), (0.5, 0.0)]]),
    "v": (0.58, [[(0.0, XH), (0.27, 0.0), (0.54, XH)]]),
}


def text_width(text, size, tracking):
    return sum(GLYPHS[ch][0] * size + tracking for ch in text) - tracking


def draw_text(mask, text, x, baseline, size, radius, tracking=0.0, slant=0.0):
    for ch in text:
        advance, strokes = GLYPHS[ch]
        for stroke in strokes:
            pts = [(x + (gx + gy * slant) * size, baseline - gy * size) for gx, gy in stroke]
            mask.polyline(pts, radius)
        x += advance * size + tracking
    return x


# ---------------------------------------------------------------------------------------------
# The banner `immagine`, 300 x 40: the program's name and what it does.


def make_banner():
    w, h = 300, 40
    dark, light = (14, 40, 96), (44, 112, 196)
    cv = Canvas(w, h, dark)
    back = Mask(w, h)
    for row in back.cov:
        row[:] = [1.0] * w
    cv.paint(back, lambda x, y: mix(mix(dark, light, x / w), (10, 30, 80), (y / h) ** 2 * 0.6))

    # A faint band of diagonal stripes, the road under the title.
    stripes = Mask(w, h)
    for i in range(-4, 40):
        x0 = i * 9
        stripes.polygon([(x0, h), (x0 + 3, h), (x0 + 3 + 14, 0), (x0 + 14, 0)])
    cv.paint(stripes, (255, 255, 255), 0.05)

    # Speed lines running into the title.
    lines = Mask(w, h)
    for y, x0, x1 in ((12, 22, 46), (19, 14, 42), (26, 26, 44)):
        lines.capsule(x0, y, x1, y, 1.3)
    cv.paint(lines, (255, 210, 40), 0.9)

    title = Mask(w, h)
    end = draw_text(title, "Velotip", 50, 29, 24, 2.4, tracking=1.6, slant=0.22)
    cv.paint(title.shifted(1, 2), (0, 10, 40), 0.65)
    cv.paint(title, lambda x, y: mix((255, 255, 255), (200, 225, 255), clamp01((y - 6) / 26)))

    tag = Mask(w, h)
    tag_x = end + 14
    draw_text(tag, "Testa la tua velocità", tag_x, 17, 8.5, 0.62, tracking=0.9)
    draw_text(tag, "di scrittura!", tag_x, 31, 8.5, 0.62, tracking=0.9)
    cv.paint(tag, (255, 236, 150))

    # A thin golden rule at the bottom edge.
    rule = Mask(w, h)
    for x in range(w):
        rule.cov[h - 1][x] = 1.0
    cv.paint(rule, lambda x, y: mix((255, 200, 40), (255, 240, 160), x / w))
    assert tag_x + text_width("Testa la tua velocità", 8.5, 0.9) < w - 4
    return cv


def save_jpeg(canvas, path):
    rows = canvas.rows()
    ppm = b"P6\n%d %d\n255\n" % (canvas.w, canvas.h) + bytes(v for row in rows for p in row for v in p)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "banner.ppm")
        with open(src, "wb") as f:
            f.write(ppm)
        subprocess.run(["convert", src, "-strip", "-quality", "92", "-sampling-factor", "1x1", path],
                       check=True)


# ---------------------------------------------------------------------------------------------
# `Image2`, 74 x 74: a speedometer; its corners are the window colour, shown through.


def make_logo():
    n = 74
    c = n / 2
    cv = Canvas(n, n, FACE)

    rim = Mask(n, n)
    rim.ellipse(c, c, 36, 36)
    cv.paint(rim, lambda x, y: mix((90, 110, 140), (20, 36, 70), clamp01((x + y) / (2 * n))))

    dial = Mask(n, n)
    dial.ellipse(c, c, 31, 31)
    cv.paint(dial, lambda x, y: mix((255, 255, 255), (214, 226, 242), clamp01(y / n)))

    # The scale: green, yellow, red, from 225 degrees clockwise round to -45.
    def band_colour(x, y):
        a = math.degrees(math.atan2(c - y, x - c))
        t = clamp01((225 - (a if a > -90 else a + 360)) / 270)
        return mix((40, 170, 60), (250, 210, 30), t * 2) if t < 0.5 else \
            mix((250, 210, 30), (220, 40, 30), (t - 0.5) * 2)

    band = Mask(n, n)
    band.polyline(arc(c, c, 25, 25, 225, -45, 60), 2.6)
    cv.paint(band, band_colour)

    ticks = Mask(n, n)
    for i in range(11):
        a = math.radians(225 - 27 * i)
        r0 = 17.5 if i % 2 == 0 else 19.5
        ticks.capsule(c + r0 * math.cos(a), c - r0 * math.sin(a), c + 21.5 * math.cos(a),
                      c - 21.5 * math.sin(a), 0.9 if i % 2 == 0 else 0.6)
    cv.paint(ticks, (40, 50, 70))

    needle = Mask(n, n)
    a = math.radians(30)
    needle.polygon([(c + 26 * math.cos(a), c - 26 * math.sin(a)),
                    (c + 3 * math.cos(a + math.pi / 2), c - 3 * math.sin(a + math.pi / 2)),
                    (c - 6 * math.cos(a), c + 6 * math.sin(a)),
                    (c + 3 * math.cos(a - math.pi / 2), c - 3 * math.sin(a - math.pi / 2))])
    cv.paint(needle.shifted(1, 1), (0, 0, 0), 0.25)
    cv.paint(needle, (210, 30, 30))
    hub = Mask(n, n)
    hub.ellipse(c, c, 5, 5)
    cv.paint(hub, lambda x, y: mix((90, 100, 120), (30, 36, 50), clamp01((y - c + 5) / 10)))

    label = Mask(n, n)
    draw_text(label, "V", c - 4.6, c + 20, 13, 1.2, slant=0.2)
    cv.paint(label, (20, 50, 120))
    return cv


# ---------------------------------------------------------------------------------------------
# `Image3`, 81 x 41: a gift and a pile of coins, on the yellow of the contribution box.


def make_gift():
    w, h = 81, 41
    yellow = (255, 255, 0)
    cv = Canvas(w, h, yellow)

    shadow = Mask(w, h)
    shadow.ellipse(22, 37.5, 19, 2.5)
    shadow.ellipse(59, 37.5, 17, 2.5)
    cv.paint(shadow, (150, 130, 0), 0.45)

    box = Mask(w, h)
    box.round_rect(6, 17, 38, 37, 1.5)
    cv.paint(box, lambda x, y: mix((230, 50, 50), (160, 20, 30), clamp01((x - 6) / 32)))
    lid = Mask(w, h)
    lid.round_rect(4, 12, 40, 18, 1.5)
    cv.paint(lid, lambda x, y: mix((245, 70, 70), (180, 30, 40), clamp01((x - 4) / 36)))

    ribbon = Mask(w, h)
    ribbon.shape(lambda x, y: 19 <= x <= 25 and 12 <= y <= 37, 19, 12, 25, 37)
    cv.paint(ribbon, (30, 90, 200))
    bow = Mask(w, h)
    bow.polyline(arc(16, 8.5, 5.5, 3.5, 0, 360, 28), 1.4)
    bow.polyline(arc(28, 8.5, 5.5, 3.5, 0, 360, 28), 1.4)
    bow.ellipse(22, 11, 2.8, 2.4)
    cv.paint(bow, (30, 90, 200))
    gloss = Mask(w, h)
    gloss.capsule(9, 20, 9, 33, 0.8)
    cv.paint(gloss, (255, 255, 255), 0.35)

    # Coins: a stack and one standing in front, gold with brown rims.
    coins = [(60, 34), (60, 30), (60, 26), (60, 22)]
    for cx, cy in coins:
        edge = Mask(w, h)
        edge.ellipse(cx, cy + 1.5, 12, 4.5)
        cv.paint(edge, (150, 90, 10))
        face = Mask(w, h)
        face.ellipse(cx, cy, 12, 4.5)
        cv.paint(face, lambda x, y: mix((255, 215, 70), (225, 150, 20), clamp01((x - 48) / 24)))
        ring = Mask(w, h)
        ring.polyline(arc(cx, cy, 8.5, 3, 0, 360, 30), 0.45)
        cv.paint(ring, (170, 110, 10), 0.8)

    front = Mask(w, h)
    front.ellipse(70, 27, 9, 9)
    cv.paint(front, (150, 90, 10))
    disc = Mask(w, h)
    disc.ellipse(69.3, 26.5, 8.2, 8.2)
    cv.paint(disc, lambda x, y: mix((255, 225, 90), (220, 140, 15), clamp01((x + y - 80) / 24)))
    euro = Mask(w, h)
    euro.polyline(arc(70, 26.5, 4, 4.6, 50, 310, 20), 0.75)
    euro.capsule(64.2, 25.2, 69.5, 25.2, 0.55)
    euro.capsule(64.2, 27.8, 69.5, 27.8, 0.55)
    cv.paint(euro, (140, 80, 0))
    return cv


# ---------------------------------------------------------------------------------------------
# The window icon: the banner's slanted V with its speed lines, on a blue rounded square.


def make_icon(n):
    s = n / 32.0
    cv = Canvas(n, n, (0, 0, 0))
    alpha = Mask(n, n)
    alpha.round_rect(1 * s, 1 * s, 31 * s, 31 * s, 6 * s)
    body = lambda x, y: mix((60, 130, 215), (16, 44, 110), clamp01((x + y) / (2 * n)))
    cv.paint(alpha, body)
    lines = Mask(n, n)
    for y, x0, x1 in ((11, 4, 10), (16, 3, 9), (21, 5, 10)):
        lines.capsule(x0 * s, y * s, x1 * s, y * s, 1.1 * s)
    cv.paint(lines, (255, 210, 40))
    glyph = Mask(n, n)
    draw_text(glyph, "V", 10.5 * s, 26 * s, 20 * s, 2.4 * s, slant=0.22)
    cv.paint(glyph, (255, 255, 255))
    rows = cv.rows()
    return [[rows[y][x] + (int(round(alpha.cov[y][x] * 255)),) for x in range(n)]
            for y in range(n)]


def main():
    counts = make_sparks()
    save_jpeg(make_banner(), os.path.join(ABOUT_DIR, "immagine.jpg"))
    write(os.path.join(ABOUT_DIR, "Image2.bmp"), bmp_bytes(74, 74, 24, make_logo().rows()))
    write(os.path.join(ABOUT_DIR, "Image3.bmp"), bmp_bytes(81, 41, 24, make_gift().rows()))
    for n in (16, 32, 48):
        write(os.path.join(ABOUT_DIR, "about_%d.png" % n), png_bytes(n, n, make_icon(n)))
    print("sparks (white pixels per frame):", counts)


if __name__ == "__main__":
    main()
