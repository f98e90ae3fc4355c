#!/usr/bin/env python3
"""Draws the chain's link texture "ROPE" (rope.png) and the white flash's box (whitebox.png in
../sections) for the sample disc.

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def save(path, w, h, px):
    # The disc tools read PNG files whose image data is stored, not compressed.
    raw = b''.join(b'\0' + bytes(v for p in px[y * w:(y + 1) * w] for v in p) for y in range(h))

    def chunk(tag, data):
        return (struct.pack('>I', len(data)) + tag + data +
                struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))

    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(png)


def rope():
    # A round iron link: a dark grey ring, lighter on its upper left, clear outside and inside.
    n = 16
    px = []
    for y in range(n):
        for x in range(n):
            dx, dy = x + 0.5 - n / 2, y + 0.5 - n / 2
            r = math.hypot(dx, dy)
            if 3.0 <= r <= 7.5:
                light = 0.5 + 0.5 * max(0.0, -(dx + dy) / (r * math.sqrt(2)))
                g = int(70 + 110 * light)
                px.append((g, g, int(g * 0.95), 255))
            else:
                px.append((0, 0, 0, 0))
    save(os.path.join(HERE, 'rope.png'), n, n, px)


def whitebox():
    # Plain white, 16 texels square as the black box: the flash's scale spreads it over the screen.
    save(os.path.join(HERE, '..', 'sections', 'whitebox.png'), 16, 16, [(255, 255, 255, 255)] * 256)


rope()
whitebox()
