#!/usr/bin/env python3
"""Draws the panel's icon and writes it as one .ico file with two 16-colour images.

    python3 assets/make_icon.py            # writes assets/vorlane.ico beside this script

The picture is a receiver's spectrum display: a dark screen, a green noise floor with one
signal peak, the red tuning marker on the peak and a grey bezel. It is drawn from the same
shapes at 32 x 32 and at 16 x 16, so both sizes show the same thing. Pure Python, no packages:
the file is a plain ICO of two BMP images, 4 bits a pixel, with their transparency masks.
"""

import math
import pathlib
import struct

# The 16-colour palette (the classic one, which every display shows the same), as (r, g, b).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GREY, RED, LIME, YELLOW, WHITE = 0, 4, 7, 8, 9, 10, 11, 15
TRANSPARENT = None


def spectrum_height(u):
    """Height of the trace (0 bottom, 1 top) at u in [0, 1] across the screen."""
    peak = math.exp(-((u - 0.5) / 0.07) ** 2)
    ripple = 0.06 * math.sin(u * 37.0) + 0.04 * math.sin(u * 91.0 + 1.0)
    return 0.18 + ripple + 0.62 * peak


def draw(size):
    """Rows of palette indices (None for a transparent pixel), top row first."""
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    bezel = max(1, size // 16)  # 2 pixels at 32, 1 at 16
    inner = size - 2 * bezel
    for y in range(size):
        for x in range(size):
            corner = (x in (0, size - 1)) and (y in (0, size - 1))
            if corner:
                continue  # rounded corners
            on_bezel = x < bezel or y < bezel or x >= size - bezel or y >= size - bezel
            pixels[y][x] = (WHITE if (x < bezel or y < bezel) else GREY) if on_bezel else NAVY
    # The trace, one column at a time: the line itself and a dim fill below it.
    previous = None
    for column in range(inner):
        u = (column + 0.5) / inner
        top = bezel + inner - 1 - round(spectrum_height(u) * (inner - 1))
        x = bezel + column
        for y in range(top + 1, size - bezel):
            pixels[y][x] = BLACK if (y - top) % 2 == 0 else NAVY
        span = range(min(top, previous), max(top, previous) + 1) if previous is not None else [top]
        for y in span:
            pixels[y][x] = LIME
        previous = top
    # The tuning marker: a red line through the peak, a yellow tick at the top.
    marker = bezel + inner // 2
    for y in range(bezel, size - bezel):
        if pixels[y][marker] != LIME:
            pixels[y][marker] = RED
    pixels[bezel][marker] = YELLOW
    if size >= 32:
        pixels[bezel][marker - 1] = pixels[bezel][marker + 1] = YELLOW
    return pixels


def bmp_image(pixels):
    """A BMP image as an .ico entry holds it: header, palette, colour bits, mask bits."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # BMP rows go from the bottom up
        nibbles = [0 if p is None else p for p in row]
        colour = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows.append(colour.ljust((len(colour) + 3) // 4 * 4, b"\0"))
        mask_bits = 0
        for p in row:
            mask_bits = (mask_bits << 1) | (1 if p is None else 0)
        mask = mask_bits.to_bytes((size + 7) // 8, "big")
        mask_rows.append(mask.ljust((len(mask) + 3) // 4 * 4, b"\0"))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def ico(images):
    """One .ico file of the given square images, each as (size, BMP bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
        data += image
    return directory + entries + data


def main():
    target = pathlib.Path(__file__).resolve().parent / "vorlane.ico"
    target.write_bytes(ico([(size, bmp_image(draw(size))) for size in (32, 16)]))
    print(target)


if __name__ == "__main__":
    main()
