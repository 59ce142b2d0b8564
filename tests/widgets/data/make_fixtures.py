#!/usr/bin/env python3
"""Writes the small pictures the widget tests load as resources (standard library only)."""
import struct
import zlib


def png(path, width, height, rows, alpha=True):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(path, width, height, pixel):
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        data += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


# Premultiplication cases.
png("premultiply.png", 4, 1, [[(200, 100, 50, 128), (1, 1, 1, 128), (10, 20, 30, 0), (10, 20, 30, 255)]])

# A button face: a transparent one-pixel border around four 2x2 quadrants.
quadrants = [[(100, 150, 200, 255), (250, 10, 0, 255)], [(200, 100, 50, 128), (0, 0, 0, 255)]]
rows = []
for y in range(6):
    row = []
    for x in range(6):
        inside = 1 <= x <= 4 and 1 <= y <= 4
        row.append(quadrants[(y - 1) // 2][(x - 1) // 2] if inside else (0, 0, 0, 0))
    rows.append(row)
png("face.png", 6, 6, rows)

# An opaque picture without alpha.
png("opaque.png", 3, 2, [[(10, 20, 30)] * 3, [(40, 50, 60)] * 3], alpha=False)

# Bytes that are no picture.
with open("broken.png", "wb") as f:
    f.write(b"this is not a picture")

# Four 30x30 state frames in distinct colours, each with a black (masked) 5x5 top-left corner.
frame_colours = [(200, 0, 0), (0, 200, 0), (0, 0, 200), (200, 200, 0)]
bmp("frames.bmp", 120, 30, lambda x, y: (0, 0, 0) if x % 30 < 5 and y < 5 else frame_colours[x // 30])
