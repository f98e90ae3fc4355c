#!/usr/bin/env python3
"""Draws the ladder tower's sample pictures (PNG) into this folder: a picture per arena row that a
rung's panel shows ("LADDER_A<row>": the arena's colour band, its row number), and the puzzle
tower's arena and opponent panels ("PZ_LADDER_A<row>", "PZ_LADDER_C<character>").

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
The drawing helpers and the pixel alphabet are the puzzle art's (sample/puzzle/art/make_art.py).
"""
import colorsys
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'puzzle', 'art'))
import make_art as puzzle_art  # noqa: E402

DARK = (20, 20, 28, 255)
GOLD = (250, 200, 60, 255)


def save(picture, name):
    picture.save(name)
    # Picture.save writes beside the puzzle's module: move it here.
    os.replace(os.path.join(puzzle_art.HERE, name), os.path.join(HERE, name))


def mirrored(p):
    # The towers' panels are boxes seen from the front, whose face shows its picture mirrored:
    # the pictures are drawn mirrored so that they read the right way round.
    for y in range(p.h):
        row = p.px[y * p.w:(y + 1) * p.w]
        p.px[y * p.w:(y + 1) * p.w] = row[::-1]
    return p


def panel(label, hue):
    # 64 x 32: a sky-to-ground band in the arena's own hue, a dark frame, the label in gold.
    p = puzzle_art.Picture(64, 32)
    for y in range(32):
        r, g, b = colorsys.hsv_to_rgb(hue, 0.55, 0.95 - 0.5 * y / 31)
        p.rect(0, y, 64, y + 1, (int(r * 255), int(g * 255), int(b * 255), 255))
    p.border(0, 0, 64, 32, 2, DARK)
    width = puzzle_art.text_width(label, 2)
    p.text(label, (64 - width) // 2, 9, 2, GOLD, DARK)
    return mirrored(p)


def main():
    for row in range(22):
        save(panel('A%d' % row, row / 22.0), 'LADDER_A%d.png' % row)
    for row in (0, 8, 9, 18, 19, 21):
        save(panel('A%d' % row, row / 22.0), 'PZ_LADDER_A%d.png' % row)
    for character in (0, 1, 5, 6, 8, 3, 10, 12, 4, 21, 19, 23):
        save(panel('C%d' % character, (character * 7 % 24) / 24.0), 'PZ_LADDER_C%d.png' % character)


if __name__ == '__main__':
    main()
