#!/usr/bin/env python3
"""Draws Velloquin's icon and writes every form the build and packaging take:
config/icons/32x32.png, 128x128.png, 128x128@2x.png, icon.ico (32, 16, 24, 48, 64 and
256 pixels, in that order) and src/config/default_window_icon_pixels.inc, the 32x32
RGBA bytes of the window icon built into the program. Run it after changing the art;
its output is committed."""

import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROUND = (16, 22, 32)
# Bottom to top: violet, pale mint, mint.
LAYERS = [((139, 108, 239), 0.66), ((190, 240, 228), 0.52), ((85, 214, 190), 0.38)]
HALF_WIDTH = 0.36
HALF_HEIGHT = 0.17
SAMPLES = 4


def inside(x, y, cy):
    return abs(x - 0.5) / HALF_WIDTH + abs(y - cy) / HALF_HEIGHT <= 1.0


def draw(size):
    """Opaque RGBA rows: each layer covers the ones below it; edges are supersampled."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = GROUND
                    for layer_colour, cy in LAYERS:
                        if inside(x, y, cy):
                            colour = layer_colour
                    for i in range(3):
                        total[i] += colour[i]
            count = SAMPLES * SAMPLES
            row += bytes(round(t / count) for t in total) + b"\xff"
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    """An icon file whose entries are PNG images, in the order given."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        edge = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def write(path, data):
    with open(os.path.join(ROOT, path), "wb") as f:
        f.write(data)


def main():
    drawn = {size: draw(size) for size in (16, 24, 32, 48, 64, 128, 256)}
    write("config/icons/32x32.png", png(drawn[32]))
    write("config/icons/128x128.png", png(drawn[128]))
    write("config/icons/128x128@2x.png", png(drawn[256]))
    write("config/icons/icon.ico", ico([(s, png(drawn[s])) for s in (32, 16, 24, 48, 64, 256)]))
    pixels = b"".join(drawn[32])
    lines = ["// Written by scripts/make_icons.py: the 32x32 RGBA pixels of the window icon.\n"]
    for at in range(0, len(pixels), 16):
        lines.append(" ".join(f"0x{b:02x}," for b in pixels[at:at + 16]) + "\n")
    write("src/config/default_window_icon_pixels.inc", "".join(lines).encode())


if __name__ == "__main__":
    main()
