#!/usr/bin/env python3
"""Draws the program icon, a letter on a ferry, at every size it is shown in,
from one drawing in a 32 x 32 grid: the Windows icon (16, 24, 32 and 48 px as
32-bit bitmaps with alpha, 256 px as PNG) and the PNG files of the desktop's
icon theme (16, 32, 48 and 256 px). Edges are anti-aliased by their covered
area (exact across a pixel row, 16 sub-rows down it); the 16 and 32 px images
land on whole pixels. The output depends on nothing but this file, so running
it again writes the same bytes.

    draw_icon.py OUTPUT_FOLDER     boxferry.ico and boxferry-<size>.png there
"""
import math
import os
import struct
import sys
import zlib

ICO_SIZES = (16, 24, 32, 48, 256)
PNG_SIZES = (16, 32, 48, 256)
SUB_ROWS = 16

OUTLINE = (0x20, 0x20, 0x28)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def vertical(top_colour, bottom_colour, top, bottom):
    """A fill that runs from one colour at grid row top to another at bottom."""
    def colour(_x, y):
        t = min(1.0, max(0.0, (y - top) / (bottom - top)))
        return lerp(top_colour, bottom_colour, t)
    return colour


def flat(rgb):
    return lambda _x, _y: rgb


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def inset(polygon, d):
    """A convex polygon (clockwise on screen) moved inwards by d along each edge."""
    lines = []
    n = len(polygon)
    for i in range(n):
        (ax, ay), (bx, by) = polygon[i], polygon[(i + 1) % n]
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length, (bx - ax) / length  # inward normal
        lines.append(((ax + nx * d, ay + ny * d), (bx - ax, by - ay)))
    points = []
    for i in range(n):
        (p, r), (q, s) = lines[i - 1], lines[i]
        cross = r[0] * s[1] - r[1] * s[0]
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        points.append((p[0] + r[0] * t, p[1] + r[1] * t))
    return points


def stroke(points, width):
    """The outline of a polyline drawn width wide, with mitred corners."""
    half = width / 2
    left, right = [], []
    n = len(points)
    for i in range(n):
        normals = []
        for a, b in ((i - 1, i), (i, i + 1)):
            if 0 <= a and b < n:
                (ax, ay), (bx, by) = points[a], points[b]
                length = math.hypot(bx - ax, by - ay)
                normals.append((-(by - ay) / length, (bx - ax) / length))
        nx = sum(v[0] for v in normals)
        ny = sum(v[1] for v in normals)
        length = math.hypot(nx, ny)
        nx, ny = nx / length, ny / length
        scale = half / (nx * normals[0][0] + ny * normals[0][1])
        x, y = points[i]
        left.append((x + nx * scale, y + ny * scale))
        right.append((x - nx * scale, y - ny * scale))
    return left + right[::-1]


def at_row(a, b, y):
    """The point of the line through a and b at grid row y."""
    t = (y - a[1]) / (b[1] - a[1])
    return (a[0] + (b[0] - a[0]) * t, y)


def circle(cx, cy, r, steps=32):
    return [(cx + r * math.cos(2 * math.pi * k / steps), cy + r * math.sin(2 * math.pi * k / steps))
            for k in range(steps)]


def drawing(size):
    """The shapes, back to front, in grid units: (polygon, fill)."""
    unit = size / 32  # pixels per grid unit
    # Lines one pixel wide up to 48 px, a 48th of the icon above.
    line = max(1.0, size / 48) / unit
    shapes = []
    # Water, with two lighter waves across it.
    shapes.append((rect(0, 22, 32, 30), vertical((0x2E, 0x74, 0xE6), (0x0E, 0x38, 0x9C), 22, 30)))
    # At 16 px a wave blurs into a chequer: the water is plain there.
    for base, phase in ((24.5, 0.0), (27.5, math.pi)) if size >= 24 else ():
        wave = [(x / 4, base + 0.7 * math.sin(x / 4 * math.pi / 4 + phase)) for x in range(0, 129)]
        shapes.append((stroke(wave, max(line, 1.2)), flat((0x9C, 0xE4, 0xFF))))
    # Hull: outlined, red above a darker waterline band.
    hull = [(2, 16), (30, 16), (26, 22), (6, 22)]
    shapes.append((hull, flat(OUTLINE)))
    inner = inset(hull, line)
    shapes.append((inner, vertical((0xE8, 0x3A, 0x30), (0xB0, 0x16, 0x16), 16, 22)))
    top_left, top_right, bottom_right, bottom_left = inner
    band = [at_row(top_left, bottom_left, 20), at_row(top_right, bottom_right, 20), bottom_right,
            bottom_left]
    shapes.append((band, flat((0x7A, 0x0C, 0x0C))))
    if size >= 24:
        for x in (8, 12, 16, 20, 24):
            shapes.append((circle(x, 18, 0.9), flat((0xFF, 0xFF, 0xFF))))
    # Deck.
    shapes.append((rect(6, 14, 26, 16), flat(OUTLINE)))
    shapes.append((inset(rect(6, 14, 26, 16), line), flat((0xC8, 0xCC, 0xD4))))
    # The letter: an outlined envelope with its flap.
    letter = rect(8, 2, 24, 14)
    shapes.append((letter, flat(OUTLINE)))
    body = inset(letter, line)
    shapes.append((body, vertical((0xFF, 0xE8, 0x6A), (0xF2, 0xB8, 0x10), 2, 14)))
    (x0, y0), (x1, _), _, _ = body
    # The flap's lines thinner at 16 px, where a whole pixel fills the letter.
    flap = line if size > 16 else 0.7 * line
    shapes.append((stroke([(x0, y0), (16, 9), (x1, y0)], flap), flat(OUTLINE)))
    return shapes


def coverage(polygon, size):
    """Per pixel, the share of it that the polygon (in grid units) covers."""
    unit = size / 32
    points = [(x * unit, y * unit) for x, y in polygon]
    cover = [[0.0] * size for _ in range(size)]
    top = max(0, int(math.floor(min(y for _, y in points))))
    bottom = min(size, int(math.ceil(max(y for _, y in points))))
    edges = list(zip(points, points[1:] + points[:1]))
    weight = 1.0 / SUB_ROWS
    for row in range(top, bottom):
        line = cover[row]
        for k in range(SUB_ROWS):
            y = row + (k + 0.5) / SUB_ROWS
            crossings = sorted(ax + (y - ay) * (bx - ax) / (by - ay)
                               for (ax, ay), (bx, by) in edges
                               if (ay <= y < by) or (by <= y < ay))
            for a, b in zip(crossings[0::2], crossings[1::2]):
                a, b = max(0.0, a), min(float(size), b)
                if a >= b:
                    continue
                first, last = int(a), min(size - 1, int(b))
                if first == last:
                    line[first] += (b - a) * weight
                    continue
                line[first] += (first + 1 - a) * weight
                for x in range(first + 1, last):
                    line[x] += weight
                if last < size:
                    line[last] += (b - last) * weight
    return cover


def render(size):
    """Straight (not premultiplied) RGBA rows, 8 bits a channel."""
    canvas = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    unit = size / 32
    for polygon, fill in drawing(size):
        cover = coverage(polygon, size)
        for y in range(size):
            for x in range(size):
                a = min(1.0, cover[y][x])
                if a <= 0.0:
                    continue
                r, g, b = fill((x + 0.5) / unit, (y + 0.5) / unit)
                cr, cg, cb, ca = canvas[y][x]
                out = a + ca * (1 - a)
                mix = lambda s, d: (s * a + d * ca * (1 - a)) / out
                canvas[y][x] = (mix(r, cr), mix(g, cg), mix(b, cb), out)
    return [[(round(r), round(g), round(b), round(a * 255)) for r, g, b, a in row] for row in canvas]


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(pixels):
    """An icon image as Windows keeps it: a 32-bit BGRA bitmap, rows bottom up,
    and the mask of the pixels that are transparent for those who ignore alpha."""
    size = len(pixels)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + colour + bytes(mask)


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                                 offset + len(data))
        data += image
    return directory + data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    drawn = {size: render(size) for size in sorted(set(ICO_SIZES) | set(PNG_SIZES))}
    images = [(size, png(drawn[size]) if size == 256 else bitmap(drawn[size])) for size in ICO_SIZES]
    with open(os.path.join(folder, "boxferry.ico"), "wb") as out:
        out.write(ico(images))
    for size in PNG_SIZES:
        with open(os.path.join(folder, "boxferry-%d.png" % size), "wb") as out:
            out.write(png(drawn[size]))


if __name__ == "__main__":
    main()
