#!/usr/bin/env python3
# make_blood.py -- draws the sample fighter's blood textures (run in this folder; the PNGs are
# kept beside it): "BLOOD5", sixteen 16-pixel drops and streaks over 4 x 4 cells that the
# trickles running down the body pick from; "blood", a soft round drop for sprays, drips and
# glops; "blsplat", a splash with spatters for the decals on the floor; "blfoot", a sole's print.
import math
import random
import struct
import zlib

RED = (150, 8, 6)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    raw = b''.join(b'\x00' + bytes(r) for r in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 0)) +
            chunk(b'IEND', b''))


def canvas(width, height):
    return [[0.0] * width for _ in range(height)]


def blob(c, cx, cy, rx, ry, soft=1.0):
    # An ellipse of coverage, its edge softened over `soft` pixels; coverages add up to 1.
    for y in range(len(c)):
        for x in range(len(c[0])):
            d = math.hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry)
            edge = (1.0 - d) * min(rx, ry) / soft
            if edge > 0:
                c[y][x] = min(1.0, c[y][x] + min(1.0, edge))


def rows_of(c, colour=RED, shade=True):
    rows = []
    h = len(c)
    for y, line in enumerate(c):
        row = []
        for a in line:
            # A little lighter toward the top, as if lit from above.
            k = 1.0 + (0.25 * (1.0 - y / h) if shade else 0.0)
            row += [min(255, int(colour[0] * k)), int(colour[1] * k), int(colour[2] * k),
                    int(round(255 * a))]
        rows.append(row)
    return rows


def write(name, c, **kw):
    with open(name, 'wb') as out:
        out.write(png(len(c[0]), len(c), rows_of(c, **kw)))


random.seed(5)

# BLOOD5: each cell a drop; the lower rows longer streaks, as a trickle stretches.
cells = canvas(64, 64)
for j in range(4):
    for i in range(4):
        cell = canvas(16, 16)
        length = 3.0 + j * 1.4 + random.random()
        width = 2.2 + random.random() * 1.2
        blob(cell, 8.0, 11.0 - length * 0.5, width * 0.7, length)
        blob(cell, 8.0 + random.uniform(-0.6, 0.6), 11.0, width, width)
        for y in range(16):
            for x in range(16):
                cells[j * 16 + y][i * 16 + x] = cell[y][x]
write('blood5.png', cells)

drop = canvas(16, 16)
blob(drop, 8.0, 8.0, 6.5, 6.5, soft=3.0)
write('blood.png', drop)

splat = canvas(64, 64)
blob(splat, 32.0, 32.0, 15.0, 13.0, soft=1.5)
for _ in range(14):
    a = random.uniform(0, 2 * math.pi)
    r = random.uniform(14.0, 27.0)
    s = random.uniform(1.5, 4.5) * (1.3 - r / 30.0)
    blob(splat, 32 + math.cos(a) * r, 32 + math.sin(a) * r, s, s)
    blob(splat, 32 + math.cos(a) * r * 0.6, 32 + math.sin(a) * r * 0.6, s * 0.9, s * 0.9)
write('blsplat.png', splat, shade=False)

foot = canvas(32, 32)
blob(foot, 16.0, 10.0, 6.0, 8.0, soft=1.5)   # the ball of the foot
blob(foot, 16.5, 24.0, 4.5, 5.0, soft=1.5)   # the heel
write('blfoot.png', foot, shade=False)
