#!/usr/bin/env python3
"""Writes orvalt16.ico: one 32 x 32 image in 4 bits per pixel with the
standard 16-colour Windows palette, so the picture looks the same on every
display depth; and the same picture as orvalt16.png, which the desktop's icon
theme (hicolor) takes. Run it again after changing the drawing below."""
import struct
import sys
import zlib

PALETTE = [  # (r, g, b) in the order of the 16-colour VGA palette
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, BLUE, YELLOW, WHITE, TEAL = 0, 4, 7, 8, 12, 11, 15, 6
SIZE = 32


def draw():
    """A sheet of paper with a folded corner and a formatted statement on
    it: key words in blue at the left, their items indented in grey, and a
    sub-select pushed further in."""
    transparent = [[True] * SIZE for _ in range(SIZE)]
    px = [[BLACK] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        px[y][x] = c
        transparent[y][x] = False

    left, top, right, bottom, fold = 4, 1, 27, 30, 7
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:  # cut-off corner
                continue
            edge = x in (left, right) or y in (top, bottom)
            put(x, y, BLACK if edge else YELLOW)
    for i in range(fold + 1):  # the fold's diagonal and flap
        put(right - fold + i, top + i, BLACK)
        for x in range(right - fold, right - fold + i):
            put(x, top + i, SILVER)
        put(right - fold, top + i, BLACK)
    for x in range(right - fold, right + 1):
        put(x, top + fold, BLACK)

    rows = [  # (y, key-word bar length, indent of the item, item length)
        (5, 4, 0, 0), (7, 0, 6, 6), (9, 0, 6, 11),
        (12, 3, 0, 0), (14, 0, 6, 8),
        (17, 4, 0, 0), (19, 0, 6, 7), (21, 0, 10, 9), (23, 0, 10, 7),
        (26, 5, 0, 0),
    ]
    for y, kw, indent, length in rows:
        for x in range(kw):
            put(left + 3 + x, y, BLUE)
        for x in range(length):
            put(left + 3 + indent + x, y, NAVY if indent > 6 else GREY)
    return px, transparent


def encode(px, transparent):
    xor = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        for x in range(0, SIZE, 2):
            xor.append((px[y][x] << 4) | px[y][x + 1])
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if transparent[y][x] else 0)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0,
                         16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return icondir + entry + image


def encode_png(px, transparent):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            rows += bytes(PALETTE[px[y][x]]) + bytes([0 if transparent[y][x] else 255])
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "orvalt16.ico"
    png = sys.argv[2] if len(sys.argv) > 2 else "orvalt16.png"
    picture = draw()
    with open(out, "wb") as f:
        f.write(encode(*picture))
    with open(png, "wb") as f:
        f.write(encode_png(*picture))
