#!/usr/bin/env python3
"""Writes app.ico: one 32x32 image in 16 colours (a chip with a download arrow).

Deterministic: the same bytes on every run. Usage: make_icon.py [output]
"""
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
NAVY, SILVER, GRAY, YELLOW, WHITE = 4, 7, 8, 11, 15
SIZE = 32


def draw():
    """Returns rows top to bottom; None is a transparent pixel."""
    px = [[None] * SIZE for _ in range(SIZE)]
    # Pins on both sides of the chip.
    for y0 in range(7, 26, 4):
        for y in (y0, y0 + 1):
            for x in list(range(2, 6)) + list(range(26, 30)):
                px[y][x] = SILVER
    # The chip body with a darker rim.
    for y in range(3, 29):
        for x in range(6, 26):
            rim = y in (3, 28) or x in (6, 25)
            px[y][x] = GRAY if rim else NAVY
    # A downward arrow: new firmware going in.
    for y in range(7, 18):
        for x in range(14, 18):
            px[y][x] = YELLOW
    for i, y in enumerate(range(17, 25)):
        for x in range(9 + i, 23 - i):
            px[y][x] = YELLOW
    # A white bar the arrow points at.
    for x in range(10, 22):
        px[25][x] = WHITE
    return px


def icon_bytes():
    px = draw()
    xor_rows, and_rows = [], []
    for row in reversed(px):  # bottom-up
        nibbles = [0 if p is None else p for p in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is None else 0)
        and_rows.append(bits.to_bytes(SIZE // 8, "big"))
    xor_data, and_data = b"".join(xor_rows), b"".join(and_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor_data) + len(and_data), 0, 0, 16, 0)
    image = header + palette + xor_data + and_data
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "app.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes())
