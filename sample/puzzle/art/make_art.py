#!/usr/bin/env python3
"""Draws the puzzle mode's sample pictures (PNG, RGBA) into this folder.

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# A 5 x 7 pixel alphabet: each glyph is seven rows of five bits, the leftmost bit first.
GLYPHS = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    '0': ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '5': ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    '7': ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    '9': ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    '!': ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    ' ': ["00000"] * 7,
}


class Picture:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 4 and c[3] < 255:
                d = self.px[y * self.w + x]
                a = c[3] / 255.0
                da = d[3] / 255.0
                oa = a + da * (1 - a)
                if oa <= 0:
                    self.px[y * self.w + x] = [0, 0, 0, 0]
                    return
                self.px[y * self.w + x] = [
                    int((c[i] * a + d[i] * da * (1 - a)) / oa) for i in range(3)
                ] + [int(oa * 255)]
            else:
                self.px[y * self.w + x] = list(c[:3]) + [255]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.put(x, y, c)

    def border(self, x0, y0, x1, y1, t, c):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r and (ring is None or d >= r - ring):
                    self.put(x, y, c)

    def text(self, s, x, y, scale, c, outline=None):
        if outline:
            for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)):
                self._text(s, x + dx, y + dy, scale, outline)
        self._text(s, x, y, scale, c)

    def _text(self, s, x, y, scale, c):
        for ch in s:
            g = GLYPHS[ch]
            for row, bits in enumerate(g):
                for col, b in enumerate(bits):
                    if b == '1':
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                  y + (row + 1) * scale, c)
            x += 6 * scale

    def save(self, name):
        # The disc tools read PNG files whose image data is stored, not compressed; a picture
        # without transparency is kept as RGB.
        opaque = all(p[3] == 255 for p in self.px)
        n = 3 if opaque else 4
        raw = b''.join(b'\0' + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p[:n])
                       for y in range(self.h))

        def chunk(tag, data):
            return (struct.pack('>I', len(data)) + tag + data +
                    struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))

        png = (b'\x89PNG\r\n\x1a\n' +
               chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 2 if opaque else 6, 0, 0, 0)) +
               chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(png)


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def word(s, scale, c, outline=(40, 20, 0, 255), pad=2):
    p = Picture(text_width(s, scale) + 2 * pad, 7 * scale + 2 * pad)
    p.text(s, pad, pad, scale, c, outline)
    return p


GOLD = (250, 200, 60, 255)
COLOURS = [(235, 200, 40), (220, 50, 50), (60, 190, 70), (60, 110, 235)]


def pieces():
    p = Picture(128, 128)
    for i in range(15):
        x0, y0 = 27 * (i % 4), 27 * (i // 4)
        if i < 4:  # gems
            c = COLOURS[i]
            p.rect(x0 + 1, y0 + 1, x0 + 26, y0 + 26, c + (255,))
            p.rect(x0 + 3, y0 + 3, x0 + 12, y0 + 7, (255, 255, 255, 150))
            p.border(x0 + 1, y0 + 1, x0 + 26, y0 + 26, 2, tuple(v // 2 for v in c) + (255,))
        elif i < 8:  # breakers
            c = COLOURS[i - 4]
            p.rect(x0 + 1, y0 + 1, x0 + 26, y0 + 26, (30, 30, 40, 255))
            p.disc(x0 + 13.5, y0 + 13.5, 11, c + (255,))
            p.disc(x0 + 10, y0 + 10, 3, (255, 255, 255, 200))
        elif i == 8:
            p.rect(x0 + 1, y0 + 1, x0 + 26, y0 + 26, (150, 150, 160, 255))
            p.border(x0 + 1, y0 + 1, x0 + 26, y0 + 26, 2, (90, 90, 100, 255))
        elif i == 9:  # the special
            for y in range(27):
                for x in range(27):
                    if abs(x - 13) + abs(y - 13) <= 12:
                        k = (x + y) % 4
                        p.put(x0 + x, y0 + y, COLOURS[k] + (255,))
            p.disc(x0 + 13.5, y0 + 13.5, 4, (255, 255, 255, 255))
        else:  # ice, thicker each stage
            a = 60 + 35 * (i - 10)
            p.rect(x0 + 1, y0 + 1, x0 + 26, y0 + 26, (180, 230, 255, a))
            p.border(x0 + 1, y0 + 1, x0 + 26, y0 + 26, 2, (230, 250, 255, min(255, a + 40)))
    p.save('pz_pieces.png')


def clearings():
    tints = [(255, 230, 90), (255, 90, 80), (110, 240, 120), (110, 160, 255), (255, 255, 255)]
    for k, c in enumerate(tints):
        for s in range(6):
            # 52 pixels square, drawn 16 pixels left of and below the cell's corner.
            p = Picture(52, 52)
            r = 8 + 4 * s
            a = 255 - 40 * s
            p.disc(29, 29, r, c + (a,), ring=3)
            for n in range(8):
                ang = n * math.pi / 4 + s * 0.2
                d = 4 + 3.5 * s
                p.disc(29 + d * math.cos(ang), 29 + d * math.sin(ang), 3, c + (a,))
            p.save('pz_clear_%d_%d.png' % (k, s))


def frames():
    f = Picture(210, 320)
    f.rect(4, 0, 206, 316, (10, 14, 30, 150))
    f.border(0, 0, 210, 320, 4, (150, 170, 210, 255))
    for r in range(1, 12):
        f.rect(4, 315 - 5 - 25 * r, 206, 316 - 5 - 25 * r, (60, 70, 100, 120))
    f.save('pz_frame.png')
    w = Picture(35, 60, (10, 14, 30, 170))
    w.border(0, 0, 35, 60, 3, (150, 170, 210, 255))
    w.save('pz_window.png')
    for name, c in (('pz_warn_0.png', (200, 40, 30, 220)), ('pz_warn_1.png', (250, 150, 40, 220))):
        p = Picture(200, 22, c)
        p.border(0, 0, 200, 22, 2, (255, 240, 200, 255))
        p.save(name)
    band = Picture(202, 48, (20, 24, 50, 200))
    band.rect(0, 46, 202, 48, (150, 170, 210, 255))
    band.save('pz_band.png')
    box = Picture(60, 18, (10, 14, 30, 200))
    box.border(0, 0, 60, 18, 2, (150, 170, 210, 255))
    box.save('pz_scorebox.png')
    bar = Picture(16, 192)
    bar.border(0, 0, 16, 192, 3, (150, 170, 210, 255))
    bar.rect(3, 3, 13, 189, (10, 14, 30, 160))
    bar.save('pz_barframe.png')
    scale = Picture(4, 164)
    for k in range(0, 164, 16):
        scale.rect(0, k, 4, k + 1, (255, 255, 255, 110))
    scale.save('pz_barscale.png')
    Picture(8, 8, (250, 140, 30, 255)).save('pz_bar.png')
    Picture(8, 8, (255, 250, 170, 255)).save('pz_bar_lit.png')
    Picture(4, 4).save('pz_blank.png')
    empty = Picture(14, 14)
    empty.disc(7, 7, 6, (120, 120, 130, 255), ring=2)
    empty.save('pz_marker.png')
    lit = Picture(14, 14)
    lit.disc(7, 7, 6, GOLD)
    lit.disc(5, 5, 2, (255, 255, 220, 255))
    lit.save('pz_marker_lit.png')
    for name in ('pz_blood_0.png', 'pz_blood_1.png'):
        p = Picture(128, 128)
        seed = 3 if name.endswith('0.png') else 7
        p.disc(64, 64, 30, (150, 0, 0, 230))
        for n in range(12):
            ang = n * 2.4 + seed
            d = 30 + (n * seed) % 28
            p.disc(64 + d * math.cos(ang), 64 + d * math.sin(ang), 4 + n % 5, (170, 10, 10, 230))
        p.save(name)


def words():
    texts = {
        'pz_next.png': ('NEXT', 2, (220, 230, 255, 255)),
        'pz_player.png': ('PLAYER', 2, (220, 230, 255, 255)),
        'pz_special.png': ('SPECIAL!', 3, GOLD),
        'pz_clear.png': ('CLEAR!', 3, GOLD),
        'pz_perfect.png': ('PERFECT!', 3, GOLD),
        'pz_msg_0.png': ('PUZZLE BATTLE', 4, GOLD),
        'pz_msg_1.png': ('ROUND 1', 5, GOLD),
        'pz_msg_2.png': ('ROUND 2', 5, GOLD),
        'pz_msg_3.png': ('ROUND 3', 5, GOLD),
        'pz_msg_4.png': ('FIGHT', 6, (255, 90, 40, 255)),
        'pz_msg_6.png': ('WIN', 6, GOLD),
        'pz_msg_7.png': ('LOSE', 6, (170, 170, 190, 255)),
        'pz_msg_8.png': ('END HIM', 5, (230, 30, 30, 255)),
        'pz_msg_9.png': ('END HER', 5, (230, 30, 30, 255)),
        'pz_chain.png': ('CHAIN', 3, GOLD),
    }
    for name, (s, scale, c) in texts.items():
        word(s, scale, c).save(name)
    # The title stands above the next-pair windows: its lower rows are empty.
    title = Picture(168, 30)
    title.text('PUZZLE', (168 - text_width('PUZZLE', 3)) // 2, 2, 3, GOLD, (40, 20, 0, 255))
    title.save('pz_title.png')
    for n in range(2, 11):
        word(str(n), 3, GOLD).save('pz_chain_%d.png' % n)


def backgrounds():
    for k in range(2):
        p = Picture(256, 512)
        top = (40, 30, 80) if k == 0 else (80, 30, 40)
        low = (10, 10, 25)
        for y in range(512):
            t = y / 511.0
            c = tuple(int(top[i] * (1 - t) + low[i] * t) for i in range(3)) + (255,)
            for x in range(256):
                if (x // 32 + y // 32) % 2 == 0:
                    p.px[y * 256 + x] = [min(255, c[0] + 12), min(255, c[1] + 12),
                                         min(255, c[2] + 12), 255]
                else:
                    p.px[y * 256 + x] = list(c)
        p.save('pz_bgnd_%d.png' % k)


def super_moves():
    # The announcements of the sample characters' super moves, and the storm's cloud and bolt.
    word('CLEAR RED', 4, (235, 60, 50, 255)).save('pzsm_clear_red.png')
    word('STORM', 5, (150, 190, 255, 255)).save('pzsm_storm.png')
    cloud = Picture(128, 64)
    for n in range(9):
        cloud.disc(14 + n * 12.5, 34 + 8 * math.sin(n * 1.9), 15 + (n * 5) % 7, (110, 110, 130, 235))
    cloud.rect(8, 34, 120, 52, (90, 90, 110, 235))
    cloud.save('pzsm_cloud.png')
    bolt = Picture(24, 256)
    x = 12
    for y in range(0, 256, 16):
        nx = 12 + (7 if (y // 16) % 2 == 0 else -7)
        for k in range(16):
            px = int(x + (nx - x) * k / 16.0)
            bolt.rect(px - 2, y + k, px + 3, y + k + 1, (255, 250, 170, 255))
        x = nx
    bolt.save('pzsm_lightning.png')


if __name__ == '__main__':
    super_moves()
    pieces()
    clearings()
    frames()
    words()
    backgrounds()
