#!/usr/bin/env python3
"""What an X server shows, from its own picture of the screen (xwd -root), for the tests that
check where a window's controls are drawn.

  screen-picture.py XWD find RRGGBB...     for each colour, the rectangle of the screen's pixels
                                           of exactly that colour: "RRGGBB X Y W H", or
                                           "RRGGBB none"
  screen-picture.py XWD png OUT [X Y W H]  the screen, or that part of it, as a PNG
"""
import re
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask,
     green_mask, blue_mask, _bits_per_rgb, _cmap_entries, ncolors) = struct.unpack(
        ">20I", data[:80])
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit(f"{path}: an XWD of 24- or 32-bit pixels was expected "
                 f"(version {version}, format {pixmap_format}, {bits_per_pixel} bits)")
    if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
        sys.exit(f"{path}: an RGB visual was expected")
    start = header_size + 12 * ncolors
    pixels = data[start:start + bytes_per_line * height]
    return width, height, bytes_per_line, byte_order, bits_per_pixel // 8, pixels


def colour_bytes(rgb, byte_order):
    r, g, b = (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255
    # LSBFirst: a pixel's bytes are blue, green, red, unused.
    return bytes([b, g, r]) if byte_order == 0 else bytes([r, g, b])


def find(path, colours):
    width, height, stride, order, size, pixels = read_xwd(path)
    skip = 0 if order == 0 else size - 3
    for text in colours:
        pattern = re.escape(colour_bytes(int(text, 16), order))
        xs, ys = [], []
        for match in re.finditer(pattern, pixels):
            y, x = divmod(match.start() - skip, stride)
            if x % size or x // size >= width:
                continue
            xs.append(x // size)
            ys.append(y)
        if xs:
            left, top = min(xs), min(ys)
            print(f"{text} {left} {top} {max(xs) - left + 1} {max(ys) - top + 1}")
        else:
            print(f"{text} none")


def png(path, out, area):
    width, height, stride, order, size, pixels = read_xwd(path)
    x, y, w, h = area or (0, 0, width, height)
    rows = bytearray()
    for row in range(y, y + h):
        line = pixels[row * stride + size * x:row * stride + size * (x + w)]
        rows.append(0)
        for i in range(0, len(line), size):
            pixel = line[i:i + size]
            rows += bytes((pixel[2], pixel[1], pixel[0])) if order == 0 else pixel[-3:]

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, command = sys.argv[1], sys.argv[2]
    if command == "find":
        find(path, sys.argv[3:])
    elif command == "png":
        area = tuple(int(v) for v in sys.argv[4:8]) if len(sys.argv) >= 8 else None
        png(path, sys.argv[3], area)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
