#!/usr/bin/env bash
# Makes the installer's two pictures from the package's SVG icon: the welcome and finish pages'
# side picture (164x314) and the other pages' header picture (150x57), as 24-bit BMP, the only
# kind NSIS's pages take. Run it again after the SVG changes and commit the result.
# Needs rsvg-convert (librsvg2-bin) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=$here/../virerora-updater.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rsvg-convert --width 112 --height 112 --keep-aspect-ratio "$svg" -o "$work/side.png"
rsvg-convert --width 49 --height 49 --keep-aspect-ratio "$svg" -o "$work/header.png"

python3 - "$work" "$here" <<'PY'
import struct, sys, zlib

work, out = sys.argv[1], sys.argv[2]

def read_png(path):
    # 8-bit RGBA, not interlaced: what rsvg-convert writes.
    data = open(path, 'rb').read()
    pos, chunks = 8, {}
    idat = b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'expected 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows

def picture(width, height, background, icon, left, top, name):
    pixels = [[background] * width for _ in range(height)]
    iw, ih, rows = icon
    for y in range(ih):
        for x in range(iw):
            r, g, b, a = rows[y][x * 4:x * 4 + 4]
            br, bg, bb = pixels[top + y][left + x]
            pixels[top + y][left + x] = tuple((v * a + w * (255 - a)) // 255
                                              for v, w in ((r, br), (g, bg), (b, bb)))
    row_size = (width * 3 + 3) & ~3
    body = b''.join(bytes(c for px in pixels[y] for c in (px[2], px[1], px[0]))
                    .ljust(row_size, b'\0') for y in reversed(range(height)))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(body), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    open(f'{out}/{name}', 'wb').write(header + info + body)

side = read_png(f'{work}/side.png')
# The welcome page's text stands on white beside it: the icon on a pale band of its own.
picture(164, 314, (0xe3, 0xe8, 0xee), side, (164 - side[0]) // 2, 56, 'installer-side.bmp')
head = read_png(f'{work}/header.png')
picture(150, 57, (0xff, 0xff, 0xff), head, 150 - head[0] - 4, (57 - head[1]) // 2,
        'installer-header.bmp')
PY
ls -l "$here"/installer-*.bmp
