#!/usr/bin/env python3
"""tools/terminals.py's screenshot check on drawn pictures: the full one with
both wells, the compact one whose second well's room holds the side panel,
each with a border and a scrollbar around it as real terminals draw."""
import contextlib
import importlib.util
import io
import os
import struct
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("terminals", os.path.join(HERE, "..", "..", "tools", "terminals.py"))
terminals = importlib.util.module_from_spec(spec)
spec.loader.exec_module(terminals)

CYAN, WELL, WHITE, RED, BLACK, GREY = (0, 170, 170), (40, 40, 40), (230, 230, 230), (220, 30, 30), (0, 0, 0), (60, 60, 60)
CELL_W, CELL_H = 10, 20
BORDER = 16  # a scrollbar left of the text


def picture(rows, spoil):
    """The start of a game as (column, picture row) -> colour, and the picture row the window starts at."""
    full = rows >= 50
    first = 0 if full else terminals.COMPACT_FIRST_ROW
    cells = {}
    wells = (2, 42) if full else (2,)
    for col in range(80):
        for row in range(50):
            colour = CYAN if full or col < 25 else BLACK  # the panel's room: dark
            for left in wells:
                if left <= col <= left + 21 and 6 <= row <= 47:
                    wall = col in (left, left + 21) or row in (6, 47)
                    colour = WHITE if wall else WELL
            if 11 <= col <= 14 and 2 <= row <= 4:
                colour = RED
            cells[col, row] = spoil(col, row, colour)
    return cells, first


def xwd(rows, path, spoil):
    cells, first = picture(rows, spoil)
    row_h = CELL_H if rows >= 50 else CELL_H // 2
    width, height = BORDER + 80 * CELL_W + 4, rows * CELL_H + 4
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            col, row = (x - BORDER) // CELL_W, (y - 2) // row_h + first
            colour = cells.get((col, row), GREY) if x >= BORDER and 2 <= y < height - 2 else GREY
            pixels += bytes((colour[2], colour[1], colour[0], 0))  # little-endian 0x00RRGGBB
    header = [100, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32, width * 4, 4, 0xFF0000, 0xFF00, 0xFF, 8, 256, 0,
              width, height, 0, 0, 0]
    with open(path, "wb") as out:
        out.write(struct.pack(">25I", *header) + bytes(pixels))
    return width, height


def check(rows, spoil=lambda col, row, colour: colour):
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, "shot.xwd")
        width, height = xwd(rows, shot, spoil)
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            terminals.check_picture([shot, "0", "0", str(width), str(height), str(rows)])
        return said.getvalue().strip()


class PictureCheck(unittest.TestCase):
    def test_right_pictures_are_right(self):
        for rows in (50, 24, 30):
            with self.subTest(rows=rows):
                self.assertEqual(check(rows), "right")

    def test_wrong_pictures_name_the_cell(self):
        no_preview = lambda col, row, colour: CYAN if colour == RED else colour
        black_background = lambda col, row, colour: BLACK if colour == CYAN else colour
        well_2_unwalled = lambda col, row, colour: WELL if 42 <= col <= 63 and 7 <= row <= 46 else colour
        for rows, spoil, said in [(50, no_preview, "preview (column 12, row 3) is background"),
                                  (24, no_preview, "preview (column 12, row 3) is background"),
                                  (50, black_background, "background left (column 0, row 20) is well"),
                                  (24, black_background, "background right of well 1 (column 24, row 30) is well"),
                                  (50, well_2_unwalled, "well 2's right wall"),
                                  (24, lambda col, row, colour: CYAN if col >= 25 else colour,
                                   "the panel's room, empty (column 40, row 40) is background")]:
            with self.subTest(rows=rows, said=said):
                got = check(rows, spoil)
                self.assertTrue(got.startswith("wrong: "), got)
                self.assertIn(said, got)

    def test_colours_are_classed(self):
        for rgb, kind in [((0, 170, 170), "background"), ((0x21, 0x4B, 0x44), "background"),
                          ((0x1A, 0xBC, 0x9C), "background"), ((0x7F, 0x8C, 0x8D), "well"),
                          ((0x55, 0x55, 0x55), "well"), ((0, 0, 0), "well"), ((230, 230, 230), "frame"),
                          ((220, 30, 30), "piece"), ((255, 255, 85), "piece")]:
            with self.subTest(rgb=rgb):
                self.assertEqual(terminals.kind_of(rgb), kind)


if __name__ == "__main__":
    unittest.main()
