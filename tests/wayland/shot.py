# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
"""The host X server's screen, read from xwd's dump on standard input.

  shot.py save FILE.png [FILE.raw]   the whole screen as PNG, and as raw pixels for spark
  shot.py top BEFORE.raw AFTER.raw X   the first row where the two screens clearly differ in
                                     column X
  shot.py left BEFORE.raw AFTER.raw Y  the first column where the two screens clearly differ in
                                     row Y
  shot.py same ONE.raw TWO.raw L T R B whether the two screens are alike in that rectangle
                                     (the exit status)
  shot.py history RAW X Y W H        the History window at that place: not blank, the plot's
                                     lines, and the keyboard's keys green (no errors), grey
                                     (never typed) and red (the most missed)
  shot.py spark DURING.raw AFTER.raw where two screens differ: that place must be small, hold
                                     white pixels in DURING and few black ones (the spark
                                     drawn on the window's own pixels, not on a black box)
"""
import struct
import sys
import zlib


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        sys.exit("xwd: %d bits per pixel, expected 24 or 32" % bits_per_pixel)
    step = bits_per_pixel // 8
    start = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        if byte_order == 0:  # LSB first: blue, green, red (, unused)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::step], line[1::step], line[0::step]
        else:
            o = step - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = line[o::step], line[o + 1::step], line[o + 2::step]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def read_raw(path):
    with open(path, "rb") as f:
        width, height = struct.unpack(">II", f.read(8))
        body = f.read()
    return width, height, [body[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def spark(during_path, after_path):
    width, height, during = read_raw(during_path)
    _, _, after = read_raw(after_path)
    xs, ys = [], []
    for y in range(height):
        if during[y] == after[y]:
            continue
        a, b = during[y], after[y]
        for x in range(width):
            if a[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]:
                xs.append(x)
                ys.append(y)
    if not xs:
        sys.exit("spark: the two screens are the same")
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    print("spark: differs in %dx%d at %d,%d" % (right - left + 1, bottom - top + 1, left, top))
    if right - left + 1 > 20 or bottom - top + 1 > 28:
        sys.exit("spark: the screens differ in more than a 20 x 28 place")
    # The whole 20 x 28 place around the change, as the screen showed it during the effect.
    cx, cy = (left + right) // 2, (top + bottom) // 2
    white = black = total = 0
    for y in range(max(0, cy - 14), min(height, cy + 14)):
        for x in range(max(0, cx - 10), min(width, cx + 10)):
            px = during[y][x * 3:x * 3 + 3]
            total += 1
            white += px == b"\xff\xff\xff"
            black += px == b"\0\0\0"
    print("spark: %d pixels, %d white, %d black" % (total, white, black))
    if white == 0:
        sys.exit("spark: no white pixel")
    if black * 4 > total:
        sys.exit("spark: drawn on black")


def first_change(before_path, after_path, line, what):
    """Prints the index of the first point of line(width, height) where the screens differ."""
    width, height, before = read_raw(before_path)
    _, _, after = read_raw(after_path)
    for i, (x, y) in enumerate(line(width, height)):
        if clearly_different(before[y][x * 3:x * 3 + 3], after[y][x * 3:x * 3 + 3]):
            print(i)
            return
    sys.exit(what)


def top(before_path, after_path, x):
    first_change(before_path, after_path, lambda w, h: [(x, y) for y in range(h)],
                 "top: no change in column %d" % x)


def left(before_path, after_path, y):
    first_change(before_path, after_path, lambda w, h: [(x, y) for x in range(w)],
                 "left: no change in row %d" % y)


def same(one_path, two_path, box):
    _, _, one = read_raw(one_path)
    _, _, two = read_raw(two_path)
    l, t, r, b = box
    differ = sum(clearly_different(one[y][x * 3:x * 3 + 3], two[y][x * 3:x * 3 + 3])
                 for y in range(t, b) for x in range(l, r))
    print("same: %d of %d pixels differ" % (differ, (r - l) * (b - t)))
    if differ * 100 > (r - l) * (b - t):
        sys.exit("same: the screens differ in that place")


def history(path, box):
    _, _, rows = read_raw(path)
    x, y, w, h = box
    counts = {}
    for row in rows[y:y + h]:
        line = row[x * 3:(x + w) * 3]
        for i in range(0, len(line), 3):
            px = line[i:i + 3]
            counts[px] = counts.get(px, 0) + 1

    def near(colour):
        want = bytes.fromhex(colour)
        return sum(n for px, n in counts.items()
                   if sum(abs(p - q) for p, q in zip(px, want)) <= 60)

    found = {
        "colours": len(counts),
        # The keyboard's keys, filled with exactly these colours.
        "green keys": counts.get(bytes.fromhex("4caf50"), 0),
        "grey keys": counts.get(bytes.fromhex("d0d0d0"), 0),
        "red keys": counts.get(bytes.fromhex("e53935"), 0),
        # The plot's two lines, in the chart's first two series colours, antialiased.
        "speed line": near("209fdf"),
        "error line": near("99ca53"),
    }
    print("history: " + ", ".join("%s %d" % item for item in found.items()))
    least = {"colours": 50, "green keys": 2000, "grey keys": 2000, "red keys": 300,
             "speed line": 40, "error line": 40}
    short = [name for name, n in least.items() if found[name] < n]
    if short:
        sys.exit("history: too little of " + ", ".join(short))


def clearly_different(a, b):
    # The compositor's background varies by a few levels between shots.
    return sum(abs(p - q) for p, q in zip(a, b)) > 60


def main():
    if sys.argv[1] == "top":
        top(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    if sys.argv[1] == "left":
        left(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    if sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3], [int(v) for v in sys.argv[4:8]])
        return
    if sys.argv[1] == "history":
        history(sys.argv[2], [int(v) for v in sys.argv[3:7]])
        return
    if sys.argv[1] == "spark":
        spark(sys.argv[2], sys.argv[3])
        return
    width, height, rows = read_xwd(sys.stdin.buffer.read())
    if sys.argv[1] == "save":
        write_png(sys.argv[2], width, height, rows)
        if len(sys.argv) > 3:
            with open(sys.argv[3], "wb") as f:
                f.write(struct.pack(">II", width, height) + b"".join(rows))


main()
