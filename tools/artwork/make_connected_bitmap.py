#!/usr/bin/env python3
"""Writes connected.bmp: the USB trident in black on silver, 41x22, 24 bits.

A disc at the left end of a horizontal shaft that ends in an arrowhead at the
right; one branch rises to a small disc, one falls to a small square. The
silver background (lower-left pixel) is what the window leaves out when drawing.
Deterministic. Usage: make_connected_bitmap.py [output]
"""
import math
import struct
import sys

WIDTH, HEIGHT = 41, 22
BLACK, SILVER = (0, 0, 0), (192, 192, 192)


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


def inside_triangle(x, y, p, q, r):
    def side(a, b):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
    s1, s2, s3 = side(p, q), side(q, r), side(r, p)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def is_symbol(x, y):
    cx, cy = x + 0.5, y + 0.5  # pixel centre
    axis = 11.0
    if math.hypot(cx - 4.5, cy - axis) <= 3.6:  # disc at the left end
        return True
    if near_segment(cx, cy, (5, axis), (33, axis), 1.0):  # shaft
        return True
    if inside_triangle(cx, cy, (32, axis - 5), (32, axis + 5), (40.5, axis)):  # arrowhead
        return True
    # Rising branch to a small disc.
    if near_segment(cx, cy, (11, axis), (16, 4.5), 1.0) or \
       near_segment(cx, cy, (16, 4.5), (22, 4.5), 1.0):
        return True
    if math.hypot(cx - 23.5, cy - 4.5) <= 2.6:
        return True
    # Falling branch to a small square.
    if near_segment(cx, cy, (17, axis), (22, 17.5), 1.0) or \
       near_segment(cx, cy, (22, 17.5), (26, 17.5), 1.0):
        return True
    return 26 <= x <= 29 and 16 <= y <= 19


def bitmap_bytes():
    stride = (WIDTH * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(HEIGHT)):  # bottom-up
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = BLACK if is_symbol(x, y) else SILVER
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + pixels


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "connected.bmp"
    with open(out, "wb") as f:
        f.write(bitmap_bytes())
