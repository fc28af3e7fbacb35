#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the panel's icon: the Windows .ico, and the SVG and PNGs that Linux desktops show.

    python3 assets/make_icon.py            # writes the files below, beside this script

    vorlane.ico                  the Win32 window's icon: N = 16, 20, 24, 32, 40, 48, 64, 96,
                                 128 and 256 pixels, 32 bits a pixel (with alpha)
    org.vorlane.Vorlane.svg      the scalable icon
    hicolor/NxN/org.vorlane.Vorlane.png   N = 16, 22, 24, 32, 48, 64, 128, 256

The picture is a receiver's spectrum display: a dark screen, a green noise floor with one
signal peak, the red tuning marker on the peak and a grey bezel. Every file is drawn from the
same shapes (spectrum_height and the proportions below), so every size shows the same thing.
Pure Python, no packages, and the same bytes on every run. Each pixel is the average of 4 x 4
samples of the shapes, 8-bit RGBA. The PNGs hold those pixels as they are; the .ico holds them
as BMP images of 32 bits a pixel with their masks, and the 256-pixel image as a PNG, as Windows
keeps its large icons.
"""

import math
import pathlib
import struct
import zlib

def spectrum_height(u):
    """Height of the trace (0 bottom, 1 top) at u in [0, 1] across the screen."""
    peak = math.exp(-((u - 0.5) / 0.07) ** 2)
    ripple = 0.06 * math.sin(u * 37.0) + 0.04 * math.sin(u * 91.0 + 1.0)
    return 0.18 + ripple + 0.62 * peak


def bmp_image(image):
    """A 32-bit BMP image as an .ico entry holds it: header, colour rows (blue, green, red,
    alpha), mask rows (a set bit for a transparent pixel), each from the bottom up."""
    size = len(image)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour_rows, mask_rows = [], []
    for row in reversed(image):
        colour_rows.append(b"".join(bytes((b, g, r, a)) for (r, g, b, a) in row))
        mask_bits = 0
        for (_, _, _, a) in row:
            mask_bits = (mask_bits << 1) | (1 if a == 0 else 0)
        mask = mask_bits.to_bytes((size + 7) // 8, "big")
        mask_rows.append(mask.ljust((len(mask) + 3) // 4 * 4, b"\0"))
    return header + b"".join(colour_rows) + b"".join(mask_rows)


def ico(images):
    """One .ico file of the given square images, each as (size, BMP bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        side = size % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return directory + entries + data


# The shapes in full colour, on a square of side 1 with y pointing down.
ICON_ID = "org.vorlane.Vorlane"
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# The sizes Windows asks for: the small and the large icon at 100 % to 200 % and 300 %, and the
# Explorer's large views.
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
BEZEL = 1 / 16
CORNER = 0.12  # radius of the bezel's corners
SCREEN_CORNER = 0.05
TRACE_WIDTH = 0.035
MARKER_WIDTH = 0.03
TICK = (0.09, 0.05)  # width and height of the yellow tick at the marker's top
COLOURS = {
    "bezel": (0xA8, 0xA8, 0xA8), "bezel_light": (0xE8, 0xE8, 0xE8), "screen": (0x0A, 0x16, 0x50),
    "fill": (0x14, 0x2C, 0x80), "trace": (0x30, 0xFF, 0x30), "marker": (0xFF, 0x20, 0x20),
    "tick": (0xFF, 0xFF, 0x00),
}
SCREEN_LOW, SCREEN_HIGH = BEZEL, 1 - BEZEL


def trace_y(x):
    """The trace's y on the unit square at x inside the screen."""
    u = (x - SCREEN_LOW) / (SCREEN_HIGH - SCREEN_LOW)
    return SCREEN_HIGH - spectrum_height(u) * (SCREEN_HIGH - SCREEN_LOW)


def in_rounded_square(x, y, low, high, radius):
    if not (low <= x <= high and low <= y <= high):
        return False
    cx = min(max(x, low + radius), high - radius)
    cy = min(max(y, low + radius), high - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def colour_at(x, y):
    """The colour of the shapes at (x, y), painted back to front; None outside the icon."""
    if not in_rounded_square(x, y, 0, 1, CORNER):
        return None
    if not in_rounded_square(x, y, SCREEN_LOW, SCREEN_HIGH, SCREEN_CORNER):
        # Light from the top left.
        return COLOURS["bezel_light" if x + y < 1 else "bezel"]
    ty = trace_y(x)
    slope = (trace_y(x + 1e-4) - trace_y(x - 1e-4)) / 2e-4
    if abs(y - ty) <= TRACE_WIDTH / 2 * math.sqrt(1 + slope * slope):
        return COLOURS["trace"]
    if abs(x - 0.5) <= TICK[0] / 2 and y <= SCREEN_LOW + TICK[1]:
        return COLOURS["tick"]
    if abs(x - 0.5) <= MARKER_WIDTH / 2:
        return COLOURS["marker"]
    return COLOURS["fill" if y > ty else "screen"]


def pixels(size):
    """The icon at size x size pixels: rows of (r, g, b, a), top row first."""
    samples = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = colour_at((px + (sx + 0.5) / samples) / size,
                                       (py + (sy + 0.5) / samples) / size)
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = samples * samples
            row.append((r // a, g // a, b // a, round(255 * a / n)) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png(image):
    """An RGBA PNG of the image's pixels."""
    size = len(image)
    rows = [b"\0" + b"".join(bytes(pixel) for pixel in row) for row in image]  # filter: none

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg():
    """The icon as SVG, on a 256 x 256 canvas."""
    side = 256

    def p(value):
        return f"{value * side:.2f}".rstrip("0").rstrip(".")

    def hex_colour(name):
        return "#%02x%02x%02x" % COLOURS[name]

    steps = 96
    xs = [SCREEN_LOW + (SCREEN_HIGH - SCREEN_LOW) * i / steps for i in range(steps + 1)]
    trace = " ".join(f"{p(x)},{p(trace_y(x))}" for x in xs)
    fill = f"{p(SCREEN_LOW)},{p(SCREEN_HIGH)} {trace} {p(SCREEN_HIGH)},{p(SCREEN_HIGH)}"
    screen = SCREEN_HIGH - SCREEN_LOW
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{side}" height="{side}" viewBox="0 0 {side} {side}">
  <title>Vorlane</title>
  <defs>
    <clipPath id="screen">
      <rect x="{p(SCREEN_LOW)}" y="{p(SCREEN_LOW)}" width="{p(screen)}" height="{p(screen)}" rx="{p(SCREEN_CORNER)}"/>
    </clipPath>
    <clipPath id="light">
      <polygon points="0,0 {side},0 0,{side}"/>
    </clipPath>
  </defs>
  <rect width="{side}" height="{side}" rx="{p(CORNER)}" fill="{hex_colour("bezel")}"/>
  <rect width="{side}" height="{side}" rx="{p(CORNER)}" fill="{hex_colour("bezel_light")}" clip-path="url(#light)"/>
  <g clip-path="url(#screen)">
    <rect x="{p(SCREEN_LOW)}" y="{p(SCREEN_LOW)}" width="{p(screen)}" height="{p(screen)}" fill="{hex_colour("screen")}"/>
    <polygon points="{fill}" fill="{hex_colour("fill")}"/>
    <rect x="{p(0.5 - MARKER_WIDTH / 2)}" y="0" width="{p(MARKER_WIDTH)}" height="{side}" fill="{hex_colour("marker")}"/>
    <rect x="{p(0.5 - TICK[0] / 2)}" y="{p(SCREEN_LOW)}" width="{p(TICK[0])}" height="{p(TICK[1])}" fill="{hex_colour("tick")}"/>
    <polyline points="{trace}" fill="none" stroke="{hex_colour("trace")}" stroke-width="{p(TRACE_WIDTH)}" stroke-linejoin="round"/>
  </g>
</svg>
"""


def main():
    here = pathlib.Path(__file__).resolve().parent
    drawn = {size: pixels(size) for size in sorted(set(PNG_SIZES) | set(ICO_SIZES))}
    written = {here / "vorlane.ico": ico([(size, png(drawn[size]) if size == 256 else
                                           bmp_image(drawn[size])) for size in ICO_SIZES]),
               here / f"{ICON_ID}.svg": svg().encode()}
    for size in PNG_SIZES:
        written[here / "hicolor" / f"{size}x{size}" / f"{ICON_ID}.png"] = png(drawn[size])
    for path, data in written.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        print(path)


if __name__ == "__main__":
    main()
