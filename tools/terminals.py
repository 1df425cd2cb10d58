#!/usr/bin/env python3
"""Helpers of tools/terminals: the screenshot check and the run's figures.

  terminals.py picture SHOT.xwd X Y WIDTH HEIGHT ROWS [PNG]
      Samples known cells of KOVA's picture in the terminal window at X,Y of
      WIDTH x HEIGHT pixels showing ROWS rows of 80 columns (50: the full
      picture, fewer: the compact one) and prints "right" or what is wrong.
      With PNG, also writes the window's part of the screenshot there.
  terminals.py start OUT TIMING
      The milliseconds from the game's first byte to its first picture, from
      script(1)'s output and timing logs.
  terminals.py held RECORDING KEY
      The frames of each stretch that holds KEY in a recording, space-separated.
"""
import re
import struct
import sys
import zlib

# Cells of the 80 x 50 picture (column, picture row) and what they show at
# the start of a game: the background's shade, the empty well, its frame, the
# preview's piece.
CELLS = [
    ("background left", 0, 20, "background"),
    ("well 1, empty", 8, 14, "well"),
    ("well 1, empty, low", 17, 30, "well"),
    ("well 1's left wall", 2, 25, "frame"),
    ("well 1's right wall", 23, 25, "frame"),
    ("preview", 12, 3, "piece"),
]
# The full picture has the second well and the background around it; the
# compact one gives the second well's room (from column 25) to the side
# panel, whose lower rows are empty and dark.
FULL_CELLS = [
    ("background between the wells", 33, 30, "background"),
    ("background right", 72, 10, "background"),
    ("well 2, empty", 50, 20, "well"),
    ("well 2's right wall", 63, 25, "frame"),
]
COMPACT_CELLS = [
    ("background right of well 1", 24, 30, "background"),
    ("the panel's room, empty", 40, 40, "well"),
    ("the panel's room, empty, right", 72, 44, "well"),
]
COMPACT_FIRST_ROW = 1  # the picture row the compact picture starts at


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height, order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    masks = (h[14], h[15], h[16])
    return {"pixels": data[header_size + ncolors * 12:], "width": width, "height": height, "bpl": bpl,
            "bpp": bpp, "order": "little" if order == 0 else "big", "masks": masks}


def pixel(img, x, y):
    x = min(max(x, 0), img["width"] - 1)
    y = min(max(y, 0), img["height"] - 1)
    size = img["bpp"] // 8
    i = y * img["bpl"] + x * size
    value = int.from_bytes(img["pixels"][i:i + size], img["order"])
    return tuple((value & m) >> ((m & -m).bit_length() - 1) for m in img["masks"])


def average(img, x0, y0, x1, y1):
    total, count = [0, 0, 0], 0
    for y in range(int(y0), max(int(y1), int(y0) + 1)):
        for x in range(int(x0), max(int(x1), int(x0) + 1)):
            for k, v in enumerate(pixel(img, x, y)):
                total[k] += v
            count += 1
    return tuple(v // count for v in total)


def kind_of(rgb):
    """What a cell's average colour is, in the terms the picture is checked in:
    the background is cyan (a shade of it over black in the full picture, solid
    in the compact one), the empty well dark or grey, the frame light grey or
    white, a piece a strong colour other than cyan. A light grey with a tinge
    of blue (Konsole's #7f8c8d) is a grey, not the background."""
    r, g, b = rgb
    hi, lo = max(rgb), min(rgb)
    grey = hi - lo < 20 and hi >= 100
    if g > r + 12 and b > r + 12 and abs(g - b) < 60 and not grey:
        return "background"
    if hi - lo >= 70 and hi >= 110:
        return "piece"
    if hi - lo < 40 and lo >= 170:
        return "frame"
    if hi - lo < 40 and hi <= 160:
        return "well"
    return "other"


def light(rgb):
    return min(rgb) >= 150 and max(rgb) - min(rgb) < 50


def runs(values):
    """(start, length) of each run of true values."""
    out, start = [], None
    for i, v in enumerate(values + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            out.append((start, i - start))
            start = None
    return out


def merged(found, gap):
    """Runs closer than `gap` pixels joined: a wall drawn as a line glyph is light with thin dark lines."""
    out = []
    for start, length in found:
        if out and start - (out[-1][0] + out[-1][1]) <= gap:
            out[-1] = (out[-1][0], start + length - out[-1][0])
        else:
            out.append((start, length))
    return out


def grid(img, x, y, width, height, rows):
    """The picture's place in the window, from the wells' walls (so borders,
    scrollbars and menus do not matter): the left edge of column 0, the width
    of a column, the top of picture row FIRST and the height of a picture row."""
    first = 0 if rows >= 50 else COMPACT_FIRST_ROW
    line = y + int(height * 0.6)
    # A wall is a whole cell wide; a terminal's own border (xterm's is white) touches the window's edge.
    # Thin runs are letters (READY, GO) crossed by the line, not walls.
    walls = [r for r in merged([r for r in runs([light(pixel(img, x + i, line)) for i in range(width)]) if r[1] >= 2], 4)
             if r[1] >= 3 and r[0] > 0 and r[0] + r[1] < width]
    # Well 1's walls (columns 2 and 23), both a cell wide: the only walls in
    # the compact picture, whose panel takes the second well's room.
    right = [r for r in walls[1:] if abs(r[1] - walls[0][1]) <= 2] if walls else []
    if not right:
        return None
    left = x + walls[0][0]  # the left edge of column 2, well 1's left wall
    cell_w = (right[0][0] - walls[0][0]) / 21
    down = [r for r in merged(runs([light(pixel(img, int(left + cell_w / 2), y + j)) for j in range(height)]), 4)
            if r[0] > 0 and r[0] + r[1] < height]
    if not down:
        return None
    top, length = max(down, key=lambda r: r[1])
    row_h = length / 42  # the wall: picture rows 6 to 47
    return left - 2 * cell_w, cell_w, y + top - (6 - first) * row_h, row_h, first


def check_picture(args):
    shot, x, y, width, height, rows = args[0], *map(int, args[1:6])
    img = read_xwd(shot)
    found = grid(img, x, y, width, height, rows)
    if len(args) > 6:
        write_png(img, args[6], x, y, width, height)
    if found is None:
        print("wrong: no well walls found")
        return
    x0, cell_w, y0, row_h, first = found
    wrong = []
    for name, col, row, want in CELLS + (FULL_CELLS if rows >= 50 else COMPACT_CELLS):
        top = y0 + (row - first) * row_h
        inset_x, inset_y = cell_w / 4, row_h / 4
        rgb = average(img, x0 + col * cell_w + inset_x, top + inset_y, x0 + (col + 1) * cell_w - inset_x,
                      top + row_h - inset_y)
        got = kind_of(rgb)
        if got != want:
            wrong.append("%s (column %d, row %d) is %s #%02x%02x%02x, not %s" % (name, col, row, got, *rgb, want))
    print("right" if not wrong else "wrong: " + "; ".join(wrong))


def write_png(img, path, x0, y0, width, height):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(img, x, y)) for x in range(x0, x0 + width))
                    for y in range(y0, y0 + height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def start_ms(args):
    out = open(args[0], "rb").read()
    lines = [line.split() for line in open(args[1]).read().splitlines() if line.strip()]
    # Skip script's own header line in the output log.
    offset = out.find(b"\n") + 1 if out.startswith(b"Script started") else 0
    picture = out.find("\u2591".encode(), offset)  # the background's shade: the first picture
    if picture < 0:
        picture = out.find(b"\x1b[>11u", offset)
    if picture < 0:
        print("none")
        return
    at, clock, first = offset, 0.0, None
    for fields in lines:
        if fields[0] in ("I", "S", "H"):  # input, signals, header: no output bytes
            continue
        delay, count = float(fields[-2]), int(fields[-1])
        clock += delay
        if first is None and count > 0:
            first = clock
        at += count
        if at > picture:
            print(int(round((clock - first) * 1000)))
            return
    print("none")


def held(args):
    stretches, current = [], 0
    for line in open(args[0]):
        m = re.match(r"^(\d+)\s+(\S+)", line)
        if not m:
            continue
        frames, keys = int(m.group(1)), m.group(2)
        if args[1] in keys.split("+"):
            current += frames
        elif current:
            stretches.append(current)
            current = 0
    if current:
        stretches.append(current)
    print(" ".join(map(str, stretches)))


if __name__ == "__main__":
    {"picture": check_picture, "start": start_ms, "held": held}[sys.argv[1]](sys.argv[2:])
