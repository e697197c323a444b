#!/usr/bin/env python3
"""Writes a 32x32 16-colour icon (4 bits per pixel plus a transparency mask)
from an XPM whose colours are all in the 16-colour VGA palette.

    xpm_to_ico.py boxferry.xpm boxferry.ico
"""
import re
import struct
import sys

VGA = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
       0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]


def read_xpm(path):
    strings = re.findall(r'"([^"]*)"', open(path).read())
    width, height, ncolors, cpp = map(int, strings[0].split())
    if (width, height, cpp) != (32, 32, 1):
        sys.exit("expected a 32x32 XPM with one character per pixel")
    colours = {}
    for entry in strings[1:1 + ncolors]:
        key, _, value = entry[0], entry[2], entry.split()[-1]
        colours[key] = None if value == "None" else VGA.index(int(value[1:], 16))
    rows = strings[1 + ncolors:1 + ncolors + height]
    if any(len(r) != width for r in rows):
        sys.exit("every row must be 32 pixels wide")
    return [[colours[ch] for ch in row] for row in rows]


def ico(pixels):
    size = 32
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):  # bottom-up rows
        for x in range(0, size, 2):
            a = row[x] or 0
            b = row[x + 1] or 0
            xor.append((a << 4) | b)
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)  # 32 pixels: 4 bytes, already 4-aligned
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in VGA)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4,
                                                           len(image), 6 + 16)
    return directory + image


if __name__ == "__main__":
    open(sys.argv[2], "wb").write(ico(read_xpm(sys.argv[1])))
