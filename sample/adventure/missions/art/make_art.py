#!/usr/bin/env python3
"""Draws the missions' sample pictures (PNG, RGBA) into this folder: the HUD box's fill and edge,
the three round-won signs, the award panel, the six currency pictures, the text window's nine
frame pieces and its four prompt buttons.

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
It draws with the puzzle mode's picture helpers.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'puzzle', 'art'))
import make_art as puzzle_art  # noqa: E402
from make_art import Picture, word  # noqa: E402

puzzle_art.HERE = HERE
# The prompts spell "OK": the helpers' alphabet lacks the K.
puzzle_art.GLYPHS.setdefault('K', ['10001', '10010', '10100', '11000', '10100', '10010', '10001'])

GOLD = (250, 200, 60, 255)
PANEL = (24, 22, 40, 230)
EDGE = (200, 160, 70, 255)
CURRENCIES = [(235, 200, 40), (200, 200, 210), (200, 120, 60), (80, 200, 120), (90, 140, 240),
              (200, 80, 200)]


def box():
    # The HUD's boxes stretch a white fill and a white edge; the game tints them.
    Picture(16, 16, (255, 255, 255, 255)).save('trial_box_fill.png')
    Picture(16, 16, (255, 255, 255, 255)).save('trial_box_edge.png')


def signs():
    for n, text in enumerate(('WELL DONE', 'GOOD', 'GREAT')):
        w = word(text, 4, GOLD)
        p = Picture(256, 64)
        for y in range(w.h):
            for x in range(w.w):
                p.put((256 - w.w) // 2 + x, (64 - w.h) // 2 + y, w.px[y * w.w + x])
        p.save('trial_sign_%d.png' % n)


def award():
    p = Picture(256, 160, PANEL)
    p.border(0, 0, 256, 160, 3, EDGE)
    p.save('trial_award_panel.png')
    for c, rgb in enumerate(CURRENCIES):
        p = Picture(64, 64)
        p.disc(32, 32, 28, rgb + (255,))
        p.disc(32, 32, 28, (60, 40, 20, 255), ring=3)
        p.disc(32, 32, 12, tuple(v // 2 for v in rgb) + (255,))
        p.save('trial_currency_%d.png' % c)


def frame():
    # Bottom-left, bottom edge, bottom-right, left edge, centre, right edge, top-left, top edge,
    # top-right: corners and edges 3 pixels of gold, the centre dark; each 16 x 16, stretched.
    for k in range(9):
        p = Picture(16, 16, PANEL)
        col, row = k % 3, k // 3
        if row == 0:
            p.rect(0, 13, 16, 16, EDGE)
        if row == 2:
            p.rect(0, 0, 16, 3, EDGE)
        if col == 0:
            p.rect(0, 0, 3, 16, EDGE)
        if col == 2:
            p.rect(13, 0, 16, 16, EDGE)
        p.save('jny_window_%d.png' % k)


def buttons():
    for name, letter, text, rgb in (('ok', 'A', 'OK', (60, 190, 70)),
                                    ('cancel', 'B', 'CANCEL', (220, 50, 50)),
                                    ('try_again', 'A', 'TRY AGAIN', (60, 190, 70)),
                                    ('return', 'B', 'RETURN', (220, 50, 50))):
        w = word(text, 2, (240, 240, 240, 255))
        p = Picture(32 + w.w + 4, 32)
        p.disc(15, 15, 14, rgb + (255,))
        p.text(letter, 11, 9, 2, (255, 255, 255, 255))
        for y in range(w.h):
            for x in range(w.w):
                p.put(32 + x, (32 - w.h) // 2 + y, w.px[y * w.w + x])
        p.save('trial_button_%s.png' % name)


if __name__ == '__main__':
    box()
    signs()
    award()
    frame()
    buttons()
