#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the Windows installer's own pictures from the panel's icon (assets/make_icon.py):

    python3 make_bitmaps.py FOLDER

    welcome.bmp   164 x 314, the welcome and finish pages' side picture: the icon on the
                  colour of its screen
    header.bmp    150 x 57, the other pages' header: the icon on white

24-bit BMPs, as the installer's pages show them; each icon pixel the average of 4 x 4 samples of
the icon's shapes over the background, so that the same bytes come out on every run.
"""

import importlib.util
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location("make_icon", HERE.parents[1] / "assets/make_icon.py")
icon = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(icon)

SAMPLES = 4
WHITE = (0xFF, 0xFF, 0xFF)


def picture(width, height, background, size, left, top):
    """Rows of (r, g, b), top row first: the icon at size pixels, its corner at (left, top)."""
    rows = [[background] * width for _ in range(height)]
    for py in range(size):
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = icon.colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                            (py + (sy + 0.5) / SAMPLES) / size) or background
                    for i in range(3):
                        total[i] += colour[i]
            rows[top + py][left + px] = tuple(round(c / SAMPLES ** 2) for c in total)
    return rows


def bmp(rows):
    """A 24-bit BMP of the rows, bottom row first as the format has it, each padded to 4 bytes."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) & ~3
    data = b"".join(bytes(c for r, g, b in row for c in (b, g, r)).ljust(stride, b"\0")
                    for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data


PICTURES = {
    "welcome.bmp": lambda: picture(164, 314, icon.COLOURS["screen"], 128, 18, 40),
    "header.bmp": lambda: picture(150, 57, WHITE, 48, 96, 4),
}


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, draw in PICTURES.items():
        (folder / name).write_bytes(bmp(draw()))


if __name__ == "__main__":
    main()
